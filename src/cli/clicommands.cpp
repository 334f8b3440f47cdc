#include "clicommands.h"

#include "commandhelp.h"
#include "completion.h"
#include "commandoptions.h"
#include "commands.h"
#include "standardoutput.h"

#include <QTextStream>

using namespace cli;

namespace {

struct TCommand
{
    const char* name;
    int (*run)(const TOptions&);
};

// Every command with its help in commandhelp.cpp, in the help's order.
constexpr TCommand kCommands[] = {
    {"info", Info},
    {"create", Create},
    {"ls", List},
    {"show", Show},
    {"search", Search},
    {"clip", Clip},
    {"add", Add},
    {"edit", Edit},
    {"rm", Remove},
    {"mkgroup", MakeGroup},
    {"rmgroup", RemoveGroup},
    {"mv", Move},
    {"analyze", Analyze},
    {"estimate", Estimate},
    {"export", Export},
    {"import", Import},
    {"passwd", Passwd},
    {"generate", Generate},
    {"attach", Attach},
    {"attachments", Attachments},
    {"restore", Restore},
    {"attachment-rm", RemoveAttachment},
    {"ssh-add", SshAdd},
    {"ssh-remove", SshRemove},
    {"history", History},
    {"deleted", Deleted},
    {"undelete", Undelete},
};

int RunOneCommand(const QList<QByteArray>& givenArguments)
{
    QString command; // once it is known, for the pointer to its help
    try {
        QStringList arguments;
        for (const QByteArray& argument : givenArguments)
            arguments << ArgumentText(argument);
        if (arguments.isEmpty())
            Fail(exUsage, QString());
        const QString& first = arguments[0];
        if (first == QLatin1String("help") || first == QLatin1String("--help") ||
            first == QLatin1String("-h")) {
            // `help COMMAND` as `COMMAND --help`.
            const QString help = arguments.size() == 2 ? CommandHelp(arguments[1]) : GeneralHelp();
            if (help.isEmpty())
                Fail(exUsage, QStringLiteral("unknown command ") + arguments[1]);
            Output().write(help.toUtf8());
            return exDone;
        }
        // For the shells' completions (see packaging/): what to offer.
        if (first == QLatin1String("--complete")) {
            for (const QString& candidate : Completions(arguments.mid(1)))
                Output().write(candidate.toUtf8() + '\n');
            return exDone;
        }
        if (first == QLatin1String("--version") || first == QLatin1String("-V")) {
            Output().write("strova-cli " STROVA_VERSION "\n");
            return exDone;
        }
        if (CommandHelp(first).isEmpty())
            Fail(exUsage, QStringLiteral("unknown command ") + first);
        command = first;
        const TOptions options = ParseOptions(arguments.mid(1));
        if (options.help) {
            Output().write(CommandHelp(command).toUtf8());
            return exDone;
        }
        for (const TCommand& known : kCommands)
            if (command == QLatin1String(known.name))
                return known.run(options);
        Fail(exUsage, QStringLiteral("unknown command ") + command);
    } catch (const TCommandError& e) {
        QTextStream err(stderr);
        if (e.message.isEmpty()) { // nothing asked
            err << GeneralHelp();
            return e.code;
        }
        err << "strova-cli: " << e.message << '\n';
        // One line, and where to read more.
        if (e.code == exUsage && e.showUsage)
            err << "Try 'strova-cli "
                << (command.isEmpty() ? QString() : command + QLatin1Char(' ')) << "--help'.\n";
        return e.code;
    } catch (const std::exception& e) {
        QTextStream(stderr) << "strova-cli: " << e.what() << '\n';
        return exIoError;
    }
}

} // namespace

int RunCommand(const QList<QByteArray>& givenArguments)
{
    const int code = RunOneCommand(givenArguments);
    // What was written must have reached its file: a full disk is no success.
    const QString failure = Output().Finish();
    // A command that failed has said why already.
    if (failure.isEmpty() || code != exDone)
        return code;
    QTextStream(stderr) << "strova-cli: cannot write the output: " << failure << '\n';
    return code == exDone ? int(exIoError) : code;
}

/*
 * Works out the words a shell may offer at the cursor of a half-typed command line. Completions
 * narrows down what the last word can be, in a fixed order: a command name, the value of the
 * option before it, an option name, and last an argument, whose kind comes from the command's own
 * list of arguments. For kinds that live in a database it has NamesIn open the file and read the
 * names. Starting then filters the candidates by what is typed. A database that cannot be read
 * ends in an empty list, not in an error message.
 */
#include "completion.h"

#include "commandhelp.h"
#include "commandsupport.h"
#include "fieldroles.h"
#include "shellfolders.h"

#include <QCoreApplication>

#include <optional>

namespace {

// A marker for the shell, not a word to insert, which is why Starting lets it through whatever has
// been typed.
const QString kFiles = QStringLiteral("@files");

// The names of a database's groups, or of its items, or of one item's
// fields or attached files; nothing for a protected one (no prompt while
// completing) or anything that cannot be read.
QStringList NamesIn(const QString& database, const QString& kind, const QString& itemName)
{
    using namespace cli;
    // The options are made up as if typed. Naming a password file keeps LoadForLooking from asking
    // on the terminal, where the prompt would land in the line being edited.
    TOptions options;
    options.positional << database;
    options.passwordFile = QStringLiteral("/dev/null");
    QStringList names;
    try {
        const auto repository = LoadForLooking(options);
        const QStringList secretWords = SecretWords();
        if (kind == QLatin1String("GROUP")) {
            for (const auto& group : *repository->Groups())
                names << FromStored(group->Name);
        } else if (kind == QLatin1String("ITEM")) {
            // An item is offered by its first value, the same one FindItem accepts. Items whose
            // first field is secret are left out, since the candidates are printed on the screen.
            for (const auto& group : *repository->Groups())
                for (const auto& item : group->Items)
                    if (item->Values.Count() > 0 && !IsSecretField(*item, 0, secretWords))
                        names << item->Values[0]->GetAsText();
        } else {
            const TItemObject& item = FindItem(*repository, itemName);
            if (kind == QLatin1String("FIELD")) {
                for (const auto& field : item.Group->Fields)
                    names << FromStored(field->Name);
            } else if (const QString data = DataHome(QCoreApplication::applicationDirPath());
                       !data.isEmpty()) {
                names = TAttachedFiles(data + kFilesFolder, TFolderOwner::Of(*repository))
                            .Names(item.Key);
            }
        }
    } catch (const TCommandError&) {
        // A refusal at any step lands here, also one from FindItem about the item's name, and
        // drops whatever was gathered.
        return {};
    }
    names.removeDuplicates();
    return names;
}

QStringList Starting(const QStringList& candidates, const QString& typed)
{
    QStringList offered;
    for (const QString& candidate : candidates)
        if (candidate.startsWith(typed) || candidate == kFiles)
            offered << candidate;
    return offered;
}

} // namespace

QStringList Completions(const QStringList& words)
{
    // With no words at all the index is -1, for which value() gives an empty text, so every
    // command is offered.
    const QString typed = words.value(words.size() - 1);
    if (words.size() <= 1)
        return Starting(CommandNames() + QStringList{"help", "--help", "--version"}, typed);
    const QString command = words[0];
    if (command == QLatin1String("help"))
        return words.size() == 2 ? Starting(CommandNames(), typed) : QStringList();
    QList<QPair<QString, QString>> options = CommandOptions(command);
    // add and edit take the generator's options for --generate.
    if (command == QLatin1String("add") || command == QLatin1String("edit"))
        options += CommandOptions(QStringLiteral("generate"));
    auto valueOf = [&](const QString& option) -> std::optional<QString> {
        for (const auto& [name, value] : options)
            if (name == option)
                return value.trimmed();
        return std::nullopt;
    };
    // The value of the option before it.
    if (const auto value = valueOf(words[words.size() - 2]); value && !value->isEmpty()) {
        // A value described as choices is split into them: for "csv|json" and a typed "c" only
        // "csv" is offered.
        if (value->contains(QLatin1Char('|')))
            return Starting(value->split(QLatin1Char('|')), typed);
        if (*value == QLatin1String("F") || *value == QLatin1String("OLD") ||
            *value == QLatin1String("NEW"))
            return {kFiles};
        return {}; // a number, a title, a field's name
    }
    if (typed.startsWith(QLatin1Char('-'))) {
        QStringList names;
        for (const auto& [name, value] : options)
            names << name;
        names << QStringLiteral("--help");
        names.removeDuplicates();
        return Starting(names, typed);
    }
    // The arguments given so far, options and their values aside.
    QStringList given;
    // The last word is left out, as it is still being typed. A lone "-" counts as an argument.
    // After an option that takes a value the next word is skipped, unless the value is joined by
    // "=": both "--opt v a.db" and "--opt=v a.db" leave just a.db.
    for (qsizetype i = 1; i + 1 < words.size(); ++i) {
        if (!words[i].startsWith(QLatin1Char('-')) || words[i] == QLatin1String("-"))
            given << words[i];
        else if (const auto value = valueOf(words[i]); value && !value->isEmpty() &&
                                                       !words[i].contains(QLatin1Char('=')))
            ++i;
    }
    const QStringList arguments = CommandArguments(command);
    // The number of arguments given is the index of the one being typed. Past the end the last
    // kind is taken again, which stands only if it ends in "..." and so may repeat.
    QString kind = given.size() < arguments.size() ? arguments[given.size()] : arguments.value(arguments.size() - 1);
    if (!kind.endsWith(QLatin1String("...")) && given.size() >= arguments.size())
        return {};
    kind.remove(QStringLiteral("..."));
    // DB need not come first, so its place in the command's list finds the word given for it. It
    // is empty while that word is still to be typed.
    const QString database =
        arguments.indexOf(QStringLiteral("DB")) >= 0 ? given.value(arguments.indexOf("DB")) : QString();
    if ((kind == QLatin1String("GROUP") || kind == QLatin1String("ITEM")) && !database.isEmpty())
        return Starting(NamesIn(database, kind, QString()), typed);
    // For mkgroup these kinds are not looked up in the database, and the word falls through to the
    // empty list at the end.
    if ((kind == QLatin1String("FIELD") || kind == QLatin1String("NAME")) && !database.isEmpty() &&
        command != QLatin1String("mkgroup"))
        return Starting(NamesIn(database, kind, given.value(arguments.indexOf("ITEM"))), typed);
    if (kind == QLatin1String("DB") || kind == QLatin1String("FILE") || kind == QLatin1String("OUT"))
        return {kFiles};
    return {};
}

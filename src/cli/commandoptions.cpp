/*
 * Turns a command line into TOptions and checks it. ArgumentText makes text of an argument's
 * bytes; ParseOptions sorts such texts into options and positional arguments without knowing which
 * command they are for. Whether the count of arguments is right or a number is in range is
 * therefore asked later, through RequirePositional and Number, as numbers are kept as typed. Each
 * mistake ends in Fail with exUsage, and the code counts on Fail not returning.
 */
#include "commandoptions.h"

#include <QFile>

namespace cli {

namespace {

// The length of the printable UTF-8 character at `i`; 0 when there is none.
qsizetype CharacterAt(const QByteArray& bytes, qsizetype i)
{
    // Without the cast, bytes from 0x80 up would be negative where char is signed and would pass
    // for control characters.
    if (uchar(bytes[i]) < 0x20 || bytes[i] == 0x7f)
        return 0;
    // The beginning of a UTF-8 character is not valid by itself, so the first length that passes
    // is the whole character: E2 82 AC passes at 3. The index must lie inside the bytes.
    for (qsizetype length = 1; length <= 4 && i + length <= bytes.size(); ++length) {
        if (QUtf8StringView(bytes.constData() + i, length).isValidUtf8())
            return length;
    }
    return 0;
}

// The bytes, those that are no printable character written as \xNN.
QString Shown(const QByteArray& bytes)
{
    QString shown;
    for (qsizetype i = 0; i < bytes.size();) {
        if (const qsizetype length = CharacterAt(bytes, i)) {
            shown += QString::fromUtf8(bytes.constData() + i, length);
            i += length;
        } else {
            // Goes on by one byte, so that the next good character is found again: 63 E9 64 shows
            // as c\xe9d, and a newline as \x0a.
            shown += QStringLiteral("\\x%1").arg(uchar(bytes[i]), 2, 16, QLatin1Char('0'));
            ++i;
        }
    }
    return shown;
}

} // namespace

// An argument as text. Bytes that are not UTF-8 would read as U+FFFD and so
// name another file than the one meant (or make one with that name): refused.
QString ArgumentText(const QByteArray& bytes)
{
    const QString text = QFile::decodeName(bytes);
    // A lone byte E9 decodes to U+FFFD, which encodes to EF BF BD, so the two differ.
    if (QFile::encodeName(text) != bytes)
        Fail(exUsage,
             QStringLiteral("the argument '%1' is not UTF-8: Strova cannot name a file with it")
                 .arg(Shown(bytes)),
             false);
    return text;
}

TOptions ParseOptions(const QStringList& arguments)
{
    TOptions options;
    bool optionsEnded = false;
    for (int i = 0; i < arguments.size(); ++i) {
        QString argument = arguments[i];
        if (optionsEnded) {
            options.positional << argument;
            continue;
        }
        if (argument == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        // --option=value as well as --option value.
        std::optional<QString> given;
        // Splits at the first '=' and only after a name: "a=b" stays a whole positional argument,
        // and "--=x" ends as an unknown option.
        if (const qsizetype equals = argument.indexOf(QLatin1Char('='));
            argument.startsWith(QLatin1String("--")) && equals > 2) {
            given = argument.mid(equals + 1);
            argument.truncate(equals);
        }
        // Gives the part after '=', else the next argument, which the loop then passes over. That
        // one is taken whatever it looks like: "--title --force" makes "--force" the title.
        // Emptying the optional tells the check at the loop's end that the value was used.
        auto valueOf = [&]() {
            if (given)
                return *std::exchange(given, std::nullopt);
            if (i + 1 >= arguments.size())
                Fail(exUsage, argument + QStringLiteral(" needs a value"));
            return arguments[++i];
        };
        if (argument == QLatin1String("-h") || argument == QLatin1String("--help"))
            options.help = true;
        else if (argument == QLatin1String("--password-file"))
            options.passwordFile = valueOf();
        else if (argument == QLatin1String("--new-password-file"))
            options.newPasswordFile = valueOf();
        else if (argument == QLatin1String("--file-password-file"))
            options.filePasswordFile = valueOf();
        else if (argument == QLatin1String("--title"))
            options.title = valueOf();
        else if (argument == QLatin1String("--timeout"))
            options.timeout = valueOf();
        else if (argument == QLatin1String("--format"))
            options.format = valueOf();
        else if (argument == QLatin1String("--from"))
            options.from = valueOf();
        else if (argument == QLatin1String("--source-password-file"))
            options.sourcePasswordFile = valueOf();
        else if (argument == QLatin1String("--key-file"))
            options.keyFile = valueOf();
        else if (argument == QLatin1String("--no-password"))
            options.noPassword = true;
        else if (argument == QLatin1String("--force"))
            options.force = true;
        else if (argument == QLatin1String("--length"))
            options.length = valueOf();
        else if (argument == QLatin1String("--count"))
            options.count = valueOf();
        else if (argument == QLatin1String("--template"))
            options.templateText = valueOf();
        else if (argument == QLatin1String("--exclude"))
            options.exclude = valueOf();
        else if (argument == QLatin1String("--no-upper"))
            options.noUpper = true;
        else if (argument == QLatin1String("--no-lower"))
            options.noLower = true;
        else if (argument == QLatin1String("--no-digits"))
            options.noDigits = true;
        else if (argument == QLatin1String("--words"))
            options.words = true;
        else if (argument == QLatin1String("--symbols"))
            options.symbols = true;
        else if (argument == QLatin1String("--passphrase"))
            options.passphrase = valueOf();
        else if (argument == QLatin1String("--separator"))
            options.separator = valueOf();
        else if (argument == QLatin1String("--capitals"))
            options.capitals = true;
        else if (argument == QLatin1String("--all"))
            options.all = true;
        else if (argument == QLatin1String("--keys"))
            options.keys = true;
        else if (argument == QLatin1String("--show-secrets"))
            options.showSecrets = true;
        else if (argument == QLatin1String("--secrets"))
            options.secrets = true;
        else if (argument == QLatin1String("--field")) {
            // Kept twice: field holds the last one given, fields all of them in order.
            options.field = valueOf();
            options.fields << *options.field;
        } else if (argument == QLatin1String("--set")) {
            // Only the first '=' parts the two, so "Address=a?b=c" gives Address and "a?b=c". A
            // missing '=' (-1) or an empty name (0) is refused, an empty value is not.
            const QString pair = valueOf();
            const qsizetype equals = pair.indexOf(QLatin1Char('='));
            if (equals <= 0)
                Fail(exUsage, QStringLiteral("--set needs FIELD=VALUE"));
            options.assignments.append(
                {TOptions::TAssignment::Given, pair.left(equals), pair.mid(equals + 1)});
        } else if (argument == QLatin1String("--prompt"))
            options.assignments.append({TOptions::TAssignment::Prompted, valueOf(), QString()});
        else if (argument == QLatin1String("--generate"))
            options.assignments.append({TOptions::TAssignment::Generated, valueOf(), QString()});
        else if (argument == QLatin1String("--multiline"))
            options.multiline = true;
        else if (argument == QLatin1String("--allow-duplicate"))
            options.allowDuplicate = true;
        else if (argument == QLatin1String("--yes"))
            options.yes = true;
        else if (argument == QLatin1String("--totp"))
            options.totp = true;
        else if (argument == QLatin1String("--lifetime"))
            options.lifetime = valueOf();
        else if (argument == QLatin1String("--confirm"))
            options.confirm = true;
        else if (argument.startsWith(QLatin1Char('-')) && argument.size() > 1)
            Fail(exUsage, QStringLiteral("unknown option ") + argument);
        else
            options.positional << argument;
        // Still set when the option never called valueOf, so "--force=yes" fails, and "--force="
        // too, as an empty text counts as given.
        if (given)
            Fail(exUsage, argument + QStringLiteral(" takes no value"));
    }
    return options;
}

void RequirePositional(const TOptions& options, int count, bool orMore)
{
    const qsizetype given = options.positional.size();
    // The command's name is not counted: "show DB ITEM" has 2.
    if (orMore ? given < count : given != count)
        Fail(exUsage, QStringLiteral("wrong number of arguments"));
}

int Number(const std::optional<QString>& text, const char* name, int low, int high, int fallback)
{
    if (!text)
        return fallback;
    bool ok = false;
    const int value = text->toInt(&ok);
    // toInt gives 0 for text that is no number or too big for an int, and 0 may lie in the range,
    // so ok is tested as well. Both bounds are allowed values; the fallback is not checked against
    // them.
    if (!ok || value < low || value > high)
        Fail(exUsage, QStringLiteral("--%1 must be a whole number from %2 to %3")
                          .arg(QLatin1String(name))
                          .arg(low)
                          .arg(high));
    return value;
}

} // namespace cli

/*
 * Builds the help texts of strova-cli from one constant string and reads that string back as data
 * about the commands. GeneralHelp adds a list of the options found in the usage lines; CommandHelp
 * cuts one command's part out of that result and adds option texts and an example. CommandOptions
 * and CommandArguments then take apart the first line of CommandHelp. The string's layout is
 * therefore a format, and a change of its indents, brackets or blank lines reaches all of them.
 */
#include "commandhelp.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QRegularExpression>
#include <QStringList>

namespace {

// The layout is read by code: a usage line starts with exactly two spaces and stays on one line,
// however long, and the description follows with eight spaces. The first blank line after the
// "Commands:" heading ends the list for CommandNames. Below the list no line may start with
// exactly two spaces, or GeneralHelp would look for options in it.
const char kGeneral[] =
    "Usage: strova-cli COMMAND [ARGUMENT]... [OPTION]...\n"
    "Reads and changes Strova databases; no password ever goes on the command line.\n"
    "\n"
    "Commands:\n"
    "  info DB [--format text|json]\n"
    "        the title, the creation date and whether a password protects it\n"
    "  ls DB [GROUP] [--keys] [--all] [--format text|json] [--password-file F]\n"
    "        the group names, or the first values of a group's items (--all: of every group)\n"
    "  show DB ITEM [--field NAME]... [--show-secrets] [--format text|json] [--totp] "
    "[--password-file F]\n"
    "        an item's fields, secret ones as PROTECTED; --totp: its one-time code now\n"
    "  search DB TERM [--field NAME] [--secrets] [--format text|json] [--password-file F]\n"
    "        the key, group and first value of each item holding TERM (exit 1: none)\n"
    "  clip DB ITEM [FIELD] [--timeout S] [--totp] [--password-file F]\n"
    "        puts a value (the first secret one) on the clipboard for S seconds (30; 0 keeps it)\n"
    "  add DB GROUP [--set FIELD=VALUE]... [--prompt FIELD]... [--multiline] [--generate FIELD] "
    "[--allow-duplicate] [--password-file F]\n"
    "        makes an item and prints its key (--generate takes the generate options)\n"
    "  edit DB ITEM [--set FIELD=VALUE]... [--prompt FIELD]... [--multiline] [--generate FIELD] "
    "[--allow-duplicate] [--password-file F]\n"
    "        changes the fields named\n"
    "  rm DB ITEM [--yes] [--password-file F]\n"
    "        removes an item; it is kept with its files for 'undelete' (30 days)\n"
    "  mkgroup DB NAME --field NAME[:text|memo|date]... [--password-file F]\n"
    "        makes a group of these fields and prints its Id\n"
    "  rmgroup DB GROUP [--yes] [--password-file F]\n"
    "        removes a group with its items, then their attached files\n"
    "  mv DB ITEM GROUP [--allow-duplicate] [--password-file F]\n"
    "        moves an item to GROUP, each value into the field of its name there\n"
    "  analyze DB [--format text|json] [--password-file F]\n"
    "        weak, reused and old secrets, never their values\n"
    "  estimate\n"
    "        the strength of a password read from standard input\n"
    "  create DB --title T [--password-file F] [--no-password] [--force]\n"
    "        a new, empty database\n"
    "  export DB [--format json|csv|keepass-xml|csv-flat] [--password-file F]\n"
    "        the whole database as stored, or for another manager; every value in clear\n"
    "  import FILE DB [--from KIND] [--source-password-file F] [--key-file F] "
    "[--format json|csv] [--password-file F] [--no-password] [--force]\n"
    "        adds another manager's file into DB (made when missing, else copied first), or "
    "writes DB from Strova's own export\n"
    "  passwd DB [--password-file OLD] [--new-password-file NEW] [--no-password]\n"
    "        changes the password (asked twice on the terminal); --no-password removes it\n"
    "  generate [--length N] [--count N] [--template T] [--exclude CHARS] [--no-upper] "
    "[--no-lower] [--no-digits] [--symbols] [--words] [--passphrase N] [--separator S] "
    "[--capitals]\n"
    "        passwords as the program's generator makes them, one a line\n"
    "  attach DB ITEM FILE... [--password-file F] [--force]\n"
    "        packs files into an item's folder\n"
    "  attachments DB ITEM [--password-file F]\n"
    "        the names of an item's files\n"
    "  restore DB ITEM NAME OUT [--password-file F] [--file-password-file F] [--force]\n"
    "        writes an item's file to OUT, a regular file ('-': standard output)\n"
    "  attachment-rm DB ITEM NAME [--yes] [--force] [--password-file F]\n"
    "        moves an item's file to the trash (or removes it where there is none)\n"
    "  ssh-add DB ITEM [--lifetime S] [--confirm] [--password-file F]\n"
    "        hands the item's SSH key to the running agent (SSH_AUTH_SOCK)\n"
    "  ssh-remove DB ITEM [--password-file F]\n"
    "        takes the item's SSH key out of the agent\n"
    "  history DB ITEM [--show-secrets] [--password-file F]\n"
    "        an item's former versions, the newest first, secret fields as PROTECTED\n"
    "  deleted DB [--password-file F]\n"
    "        deleted items and groups still kept: KEY, group, name, date deleted\n"
    "  undelete DB KEY [--password-file F]\n"
    "        brings a deleted item (or group) back with its files; prints the keys\n"
    "\n"
    "A password file's first line is the password; '-' reads it from standard input.\n"
    "Without it a protected database asks for its password on the terminal, and a\n"
    "new password is asked twice; a database without one needs --no-password.\n"
    "GROUP is a group's name (any case) or its Id; ITEM is an item's key or its\n"
    "first value (any case). 'show' prints secret fields\n"
    "(Password, PIN, CVV...) as PROTECTED unless --show-secrets; --field prints\n"
    "that one value alone. --set is not for secrets (the command line is seen by\n"
    "others): --prompt reads a value from the terminal without echo, or the next\n"
    "line of standard input (typed visibly unless the field is secret); with\n"
    "--multiline, lines up to one that is a single '.'. --generate makes one with\n"
    "the generate options. --format json prints what docs/strova-cli-output.schema.json\n"
    "describes: secret values null unless --show-secrets, dates in ISO 8601.\n"
    "--symbols adds ASCII punctuation to the characters; --passphrase N makes N\n"
    "words from the EFF large word list, parted by --separator (a space) and with\n"
    "--capitals starting each with a capital.\n"
    "Dates are written yyyy-mm-dd. Attached files live in the program's data\n"
    "folder, one folder per item KEY (see 'export'); a file written under another\n"
    "password asks for it, or takes --file-password-file.\n"
    "ssh-add takes an item's OpenSSH private key from a field named SSH key or\n"
    "Private key, or from an attached file; a passphrase it has is the item's\n"
    "first secret field. Neither reaches a file or a command line.\n"
    "'strova-cli COMMAND --help' shows one command with its options and an example.\n"
    "Options take their value as the next argument or after '=' (--title=T); '--'\n"
    "ends the options, so that a name may start with a dash.\n";

// What an option does, by option; "command option" where a command's
// differs.
const QHash<QString, QString>& OptionTexts()
{
    // GeneralHelp looks up the bare option alone, so each option needs such an entry even if all
    // its commands have their own. An option missing here still gets its line, but with no text,
    // as QHash::value gives an empty string for an unknown key.
    static const QHash<QString, QString> texts{
        {"--password-file", "the database's password: the first line of F ('-': standard input)"},
        {"--new-password-file",
         "the new password, read as --password-file reads (else asked twice); empty removes it"},
        {"--file-password-file", "the password of a file attached under another password"},
        {"--title", "the database's title"},
        {"--format", "info, ls, show, search, analyze: text (the default) or json; export, import: "
                     "json (the default) or csv"},
        {"export --format", "json (the default) or csv as Strova keeps it; keepass-xml (with "
                            "the attached files) or csv-flat for another manager"},
        {"import --format", "json (the default) or csv: Strova's own export"},
        {"--from", "the layout of another manager's file (told from the file when not given): "
                   "kdbx, keepass-xml, keepassxc-csv, bitwarden-json..."},
        {"--source-password-file",
         "the KeePass file's password, read as --password-file reads (else asked)"},
        {"--key-file", "the KeePass file's key file"},
        {"info --format", "text (the default) or json"},
        {"ls --format", "text (the default) or json"},
        {"show --format", "text (the default) or json"},
        {"search --format", "text (the default) or json"},
        {"analyze --format", "text (the default) or json"},
        {"--no-password", "a database without a password (else one is asked for)"},
        {"passwd --no-password", "removes the password"},
        {"--all", "every item of every group: GROUP, KEY and name"},
        {"--multiline", "--prompt reads lines up to a single '.' (or the end)"},
        {"--allow-duplicate", "allows a name another item of the group has"},
        {"mv --allow-duplicate", "allows a name another item of GROUP has"},
        {"attachment-rm --force", "claims a folder no database has claimed yet"},
        {"--timeout", "seconds until it is cleared (0 keeps it; default the window's, else 30)"},
        {"--force", "replaces what is there already"},
        {"--keys", "the items' keys, or the groups' Ids"},
        {"--show-secrets", "the secret fields' values instead of PROTECTED"},
        {"--secrets", "looks in the secret fields' values too"},
        {"--field", "show: that field's value alone; search: only there; mkgroup: a field"},
        {"show --field", "that field's value alone, exactly; again for more, in order"},
        {"search --field", "looks in that field only"},
        {"mkgroup --field", "a field of the group, in order: NAME, NAME:memo or NAME:date"},
        {"--set", "gives FIELD the VALUE (not for secrets: others see a command line)"},
        {"--generate", "gives FIELD a generated password (takes the generate options)"},
        {"--yes", "removes without asking"},
        {"--totp", "show: the current one-time code alone; clip: copies it, never the seed"},
        {"show --totp", "the current one-time code alone (of --field, else the first TOTP field)"},
        {"clip --totp", "copies the current one-time code (of FIELD, else the first TOTP field)"},
        {"--prompt", "reads FIELD's value from the terminal (no echo for a secret field), else a "
                     "line of input"},
        {"--length", "characters in a password (10)"},
        {"--count", "how many (1)"},
        {"--template", "a template, as the window's generator takes it (AAA09: letters, digits)"},
        {"--exclude", "characters never used (0OlI1)"},
        {"--no-upper", "no capital letters"},
        {"--no-lower", "no small letters"},
        {"--no-digits", "no digits"},
        {"--symbols", "ASCII punctuation too"},
        {"--words", "pronounceable words instead of random characters"},
        {"--passphrase", "N words of the EFF large word list"},
        {"--separator", "between the words (a space)"},
        {"--capitals", "each word starts with a capital"},
        {"--lifetime", "seconds until the agent drops the key (else it keeps it)"},
        {"--confirm", "the agent asks before each use of the key"},
    };
    return texts;
}

// One command line for each command, by its name as the usage line has it. CommandHelp prints the
// "Example:" heading in any case, so a new command without an entry would show nothing under it.
const QHash<QString, QString>& Examples()
{
    static const QHash<QString, QString> examples{
        {"info", "strova-cli info family.svd"},
        {"ls", "strova-cli ls family.svd --all --format json | jq -r '.items[].name'"},
        {"show", "strova-cli show family.svd Mail --field 'User name' --field Address"},
        {"search", "strova-cli search family.svd mail --field Address"},
        {"clip", "strova-cli clip family.svd Mail --timeout 20"},
        {"add", "strova-cli add family.svd 'Web sites' --set Name=Shop --prompt Password"},
        {"edit", "strova-cli edit family.svd Shop --generate Password --length 20"},
        {"rm", "strova-cli rm family.svd Shop --yes"},
        {"history", "strova-cli history family.svd Shop"},
        {"deleted", "strova-cli deleted family.svd"},
        {"undelete", "strova-cli undelete family.svd 060315140709.3"},
        {"mkgroup", "strova-cli mkgroup family.svd Wi-Fi --field Network --field Password"},
        {"rmgroup", "strova-cli rmgroup family.svd Wi-Fi"},
        {"mv", "strova-cli mv family.svd Shop 'Old accounts'"},
        {"attachment-rm", "strova-cli attachment-rm family.svd Mail scan.pdf"},
        {"analyze", "strova-cli analyze family.svd"},
        {"estimate", "strova-cli estimate < password.txt"},
        {"create", "strova-cli create family.svd --title 'Our family'"},
        {"export", "strova-cli export family.svd --format csv > family.csv"},
        {"import", "strova-cli import family.json family.svd"},
        {"passwd", "strova-cli passwd family.svd"},
        {"generate", "strova-cli generate --passphrase 6 --capitals"},
        {"attach", "strova-cli attach family.svd Mail scan.pdf"},
        {"attachments", "strova-cli attachments family.svd Mail"},
        {"restore", "strova-cli restore family.svd Mail scan.pdf - > scan.pdf"},
        {"ssh-add", "strova-cli ssh-add family.svd 'Home server' --lifetime 3600 --confirm"},
        {"ssh-remove", "strova-cli ssh-remove family.svd 'Home server'"},
    };
    return examples;
}

// The options a command's usage names, with the value each takes, in order.
QList<QPair<QString, QString>> OptionsOf(const QString& synopsis)
{
    // The first alternative takes a whole bracket, whose value may hold anything but a closing
    // bracket: "[--format text|json]" gives "--format" and " text|json". The second takes an
    // option outside brackets, with a value in capitals: "--field NAME[:text|memo|date]..." gives
    // "--field" and " NAME". An argument in brackets, such as "[GROUP]", matches neither, as both
    // need the two dashes.
    static const QRegularExpression option(
        QStringLiteral("\\[(--[a-z-]+)( [^\\]]+)?\\]|(--[a-z-]+)( [A-Z]+)?"));
    QList<QPair<QString, QString>> options;
    for (auto match = option.globalMatch(synopsis); match.hasNext();) {
        const QRegularExpressionMatch found = match.next();
        // Tells which alternative matched, and so which pair of captures is filled. The value
        // keeps its leading space, so that name and value can be joined as they are; for a flag
        // such as "[--yes]" it is empty.
        const bool bracketed = !found.captured(1).isEmpty();
        options.append({bracketed ? found.captured(1) : found.captured(3),
                        bracketed ? found.captured(2) : found.captured(4)});
    }
    return options;
}

// Pads the option to 24 characters, so that the texts line up. "--source-password-file F" has
// exactly 24; a longer one, such as export's --format with its four kinds, is not cut but pushes
// its own text to the right.
QString OptionLine(const QString& shown, const QString& text)
{
    return QStringLiteral("  %1  %2").arg(shown.leftJustified(24), text);
}

} // namespace

QString GeneralHelp()
{
    // Then every option once, as the commands first name it.
    QString help = QString::fromUtf8(kGeneral);
    QStringList seen, lines;
    for (const QString& line : help.split(QLatin1Char('\n'))) {
        // Two spaces but not three mark a usage line. Descriptions are passed over, so an option
        // one of them mentions, as "(--generate takes the generate options)", is not collected
        // from there.
        if (!line.startsWith(QLatin1String("  ")) || line.startsWith(QLatin1String("   ")))
            continue;
        for (const auto& [name, value] : OptionsOf(line)) {
            // The first usage line with the option decides how its value is shown: info gives
            // "--format text|json", although export takes four kinds, and ls gives
            // "--password-file F", not the "OLD" of passwd.
            if (seen.contains(name))
                continue;
            seen << name;
            lines << OptionLine(name + value, OptionTexts().value(name));
        }
    }
    // No usage line names these two, so the loop cannot find them.
    lines << OptionLine(QStringLiteral("-h, --help"),
                        QStringLiteral("this text; after a command, that command's"))
          << OptionLine(QStringLiteral("-V, --version"), QStringLiteral("the version"));
    return help + QStringLiteral("\nOptions:\n") + lines.join(QLatin1Char('\n')) +
           QLatin1Char('\n');
}

// Works on the finished general help and takes the first line that fits; the usage lines come
// before the option list there. The result for an unknown command is a null string, which the
// functions below turn into empty results.
QString CommandHelp(const QString& command)
{
    // The command's lines of the whole help: its usage, then what it does.
    const QStringList lines = GeneralHelp().split(QLatin1Char('\n'));
    qsizetype at = -1;
    for (qsizetype i = 0; i < lines.size() && at < 0; ++i) {
        // The space after the name keeps "rm" from finding "rmgroup" if that came first, and
        // "attach" from finding "attachments". The comparison with the whole line is for a usage
        // that is the name alone, as with estimate.
        if (lines[i] == QStringLiteral("  ") + command ||
            lines[i].startsWith(QStringLiteral("  ") + command + QLatin1Char(' ')))
            at = i;
    }
    // These would find lines that are no usage: an empty name fits the first description, which
    // starts with three spaces, and "--field" fits its own line in the option list.
    if (at < 0 || command.isEmpty() || command.startsWith(QLatin1Char('-')))
        return QString();
    const QString synopsis = lines[at].mid(2);
    QString help = QStringLiteral("Usage: strova-cli ") + synopsis + QLatin1Char('\n');
    // Ends at the next usage line or, after the last command, at the blank line. Each line becomes
    // a sentence: "        changes the fields named" turns into "Changes the fields named." A
    // description broken over two lines would get a capital and a full stop in each.
    for (qsizetype i = at + 1; i < lines.size() && lines[i].startsWith(QLatin1String("        "));
         ++i)
        help += lines[i].mid(8).left(1).toUpper() + lines[i].mid(9) + QStringLiteral(".\n");
    // Its options, as the usage names them.
    QStringList options;
    // The text for this command goes first and the common one is the fallback: passwd finds
    // "passwd --no-password", while create has no such key and gets the text of "--no-password".
    // The value is shown as this usage has it, so passwd lists "--password-file OLD".
    for (const auto& [name, value] : OptionsOf(synopsis))
        options << OptionLine(name + value, OptionTexts().value(command + QLatin1Char(' ') + name,
                                                                OptionTexts().value(name)));
    options << OptionLine(QStringLiteral("-h, --help"), QStringLiteral("this text"));
    help += QStringLiteral("\nOptions:\n") + options.join(QLatin1Char('\n')) +
            QStringLiteral("\n\nExample:\n  ") + Examples().value(command) + QLatin1Char('\n');
    return help;
}

QStringList CommandNames()
{
    QStringList names;
    const QString help = QString::fromUtf8(kGeneral);
    // 10 is the length of "Commands:" with its newline, so the rest begins at the first usage
    // line. Cutting at the next blank line keeps the notes below out.
    const QString commands = help.mid(help.indexOf(QLatin1String("Commands:\n")) + 10);
    for (const QString& line : commands.left(commands.indexOf(QLatin1String("\n\n"))).split('\n'))
        if (line.startsWith(QLatin1String("  ")) && !line.startsWith(QLatin1String("   ")))
            names << line.mid(2).section(QLatin1Char(' '), 0, 0);
    return names;
}

namespace {

// Gives the usage line without indent or program name, as "info DB [--format text|json]". For an
// unknown command the help is empty, and section and mid make an empty string of it. Each call
// builds the general help anew.
QString Synopsis(const QString& command)
{
    const QString help = CommandHelp(command);
    return help.section(QLatin1Char('\n'), 0, 0).mid(QStringLiteral("Usage: strova-cli ").size());
}

} // namespace

// Each value comes with the leading space that OptionsOf leaves, as " json|csv" for import's
// --format. An unknown command gives an empty list.
QList<QPair<QString, QString>> CommandOptions(const QString& command)
{
    return OptionsOf(Synopsis(command));
}

QStringList CommandArguments(const QString& command)
{
    // The words of the usage outside brackets and options, after the command.
    QStringList arguments;
    QString synopsis = Synopsis(command);
    // Takes out each bracket with the dots right after it, but leaves those of "FILE...", which
    // follow no bracket. The usage of mkgroup shrinks to "mkgroup DB NAME --field NAME".
    synopsis.remove(QRegularExpression(QStringLiteral("\\[[^\\]]*\\](\\.\\.\\.)?")));
    const QStringList words = synopsis.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // Starts at 1 to pass over the command's name; an unknown command has no words, and the loop
    // does not run.
    for (qsizetype i = 1; i < words.size(); ++i) {
        // What is left with a dash is an option outside brackets, taken to have a value: "create
        // DB --title T" gives DB alone. A flag written without brackets would swallow the argument
        // after it.
        if (words[i].startsWith(QLatin1Char('-')))
            ++i; // and its value
        else
            arguments << words[i];
    }
    // "ls DB [GROUP]", "clip DB ITEM [FIELD]": the optional ones too.
    static const QRegularExpression optional(QStringLiteral("\\[([A-Z]+)\\]"));
    // Needs the usage afresh, as the brackets are gone from the local copy. The optional arguments
    // go behind the required ones, which is the order only while usages put them last, as ls and
    // clip do.
    for (auto match = optional.globalMatch(Synopsis(command)); match.hasNext();)
        arguments << match.next().captured(1);
    return arguments;
}

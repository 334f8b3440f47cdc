#include "clicommands.h"

#include "attachedfiles.h"
#include "attachment.h"
#include "backupcopy.h"
#include "commandhelp.h"
#include "csvformat.h"
#include "daycount.h"
#include "dbfile.h"
#include "errors.h"
#include "fieldroles.h"
#include "filesettling.h"
#include "filesystem.h"
#include "formatlimits.h"
#include "itemfilter.h"
#include "jsonformat.h"
#include "linuxfilesystem.h"
#include "model.h"
#include "passphrase.h"
#include "pswgen.h"
#include "securebuffer.h"
#include "shellfolders.h"
#include "standardoutput.h"
#include "strength.h"
#include "terminal.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QSet>
#include <QSettings>
#include <QStringList>
#include <QTextStream>
#include <QUtf8StringView>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <optional>
#include <sys/stat.h>

namespace {

// Where the program keeps the items' files, under the data folder.
const QString kFilesFolder = QStringLiteral("Strova Files/");

// A failure that ends the command with its exit code and message.
struct TCommandError
{
    int code;
    QString message;
    bool showUsage;
};

// `showUsage`: a usage error shows how the commands are written.
[[noreturn]] void Fail(int code, const QString& message, bool showUsage = true)
{
    throw TCommandError{code, message, showUsage};
}

struct TOptions
{
    QStringList positional;
    std::optional<QString> passwordFile;
    std::optional<QString> newPasswordFile;
    std::optional<QString> filePasswordFile;
    std::optional<QString> title;
    std::optional<QString> format; // export, import: json (the default) or csv
    std::optional<QString> timeout; // clip
    bool force = false;
    // generate
    std::optional<QString> length, count, templateText, exclude;
    bool noUpper = false, noLower = false, noDigits = false, words = false;
    bool symbols = false, capitals = false;
    std::optional<QString> passphrase, separator;
    // ls, show, search
    bool keys = false, showSecrets = false, secrets = false;
    std::optional<QString> field;
    QStringList fields; // mkgroup: every --field given
    // add, edit, rm: the fields in the order given
    struct TAssignment
    {
        enum TFrom
        {
            Given,
            Prompted,
            Generated
        } from;
        QString field;
        QString value;
    };
    QList<TAssignment> assignments;
    bool yes = false;
    bool help = false; // -h, --help: the command's help instead
};

// The length of the printable UTF-8 character at `i`; 0 when there is none.
qsizetype CharacterAt(const QByteArray& bytes, qsizetype i)
{
    if (uchar(bytes[i]) < 0x20 || bytes[i] == 0x7f)
        return 0;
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
            shown += QStringLiteral("\\x%1").arg(uchar(bytes[i]), 2, 16, QLatin1Char('0'));
            ++i;
        }
    }
    return shown;
}

// An argument as text. Bytes that are not UTF-8 would read as U+FFFD and so
// name another file than the one meant (or make one with that name): refused.
QString ArgumentText(const QByteArray& bytes)
{
    const QString text = QFile::decodeName(bytes);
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
        if (const qsizetype equals = argument.indexOf(QLatin1Char('='));
            argument.startsWith(QLatin1String("--")) && equals > 2) {
            given = argument.mid(equals + 1);
            argument.truncate(equals);
        }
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
        else if (argument == QLatin1String("--keys"))
            options.keys = true;
        else if (argument == QLatin1String("--show-secrets"))
            options.showSecrets = true;
        else if (argument == QLatin1String("--secrets"))
            options.secrets = true;
        else if (argument == QLatin1String("--field")) {
            options.field = valueOf();
            options.fields << *options.field;
        }
        else if (argument == QLatin1String("--set")) {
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
        else if (argument == QLatin1String("--yes"))
            options.yes = true;
        else if (argument.startsWith(QLatin1Char('-')) && argument.size() > 1)
            Fail(exUsage, QStringLiteral("unknown option ") + argument);
        else
            options.positional << argument;
        if (given)
            Fail(exUsage, argument + QStringLiteral(" takes no value"));
    }
    return options;
}

void RequirePositional(const TOptions& options, int count, bool orMore = false)
{
    const qsizetype given = options.positional.size();
    if (orMore ? given < count : given != count)
        Fail(exUsage, QStringLiteral("wrong number of arguments"));
}

// The next line of standard input without its line break; none at its end.
// Read a byte at a time through the C stream, so that the next line (a
// prompted value after the password) is still there for the next reader.
std::optional<QByteArray> ReadStandardInputLine()
{
    QByteArray line;
    int c = 0;
    while ((c = std::fgetc(stdin)) != EOF && c != '\n')
        line += char(c);
    if (c == EOF && line.isEmpty())
        return std::nullopt;
    while (line.endsWith('\r'))
        line.chop(1);
    return line;
}

// The first line's bytes, exactly as they are (a leading U+FEFF included).
QByteArray ReadPasswordFile(const QString& path)
{
    if (path == QLatin1String("-"))
        return ReadStandardInputLine().value_or(QByteArray());
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        Fail(
            exIoError,
            QStringLiteral("cannot read the password file '%1': %2").arg(path, file.errorString()));
    QByteArray line = file.readLine();
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    return line;
}

// The password of a new database: from the file, else none.
QByteArray NewPassword(const TOptions& options)
{
    return options.passwordFile ? ReadPasswordFile(*options.passwordFile) : QByteArray();
}

enum class TAccess
{
    Look,   // reads a whole version, even of a file the window holds
    Change, // only a file nobody holds
};

// Refuses a missing file, one that is no database, and for a change one
// another process holds, each with its own exit code. Whether another
// process holds it.
bool RequireDatabase(const QString& path, TAccess access)
{
    if (!QFileInfo::exists(path))
        Fail(exIoError, QStringLiteral("cannot open '%1': No such file or directory").arg(path));
    // Never opened in a way that waits: a FIFO there would hang the command.
    QString error;
    if (!FileSystem().OpenToRead(path, error))
        Fail(exIoError, QStringLiteral("cannot open '%1': %2").arg(path, error));
    const bool held = FileSystem().IsInUse(path);
    if (held && access == TAccess::Change)
        Fail(
            exIoError,
            QStringLiteral("'%1' is open in Strova: change it there, or close it first").arg(path));
    // A program writing it in place (a sync tool) is waited for, and what
    // is no database yet is looked at again once it has been quiet a while.
    if (!WaitWhileWritten(path, false, SleepFor) ||
        (!HasSignature(path) && !WaitWhileWritten(path, true, SleepFor)))
        Fail(exIoError, QStringLiteral("cannot open '%1': another program is still writing it; "
                                       "try again once that is done")
                            .arg(path));
    if (!HasSignature(path))
        Fail(exBroken, QStringLiteral("'%1' is not a Strova database").arg(path));
    return held;
}

// What a half-written header reads as waits until the writer is done.
bool ReadSettledPasswordDigest(const QString& path, bool& isProtected, TDigest& digest)
{
    return ReadPasswordDigest(path, isProtected, digest) ||
           (WaitWhileWritten(path, true, SleepFor) &&
            ReadPasswordDigest(path, isProtected, digest));
}

// The password of an existing database, checked against its stored digest.
QByteArray ExistingPassword(const QString& path, const TOptions& options)
{
    bool isProtected = false;
    TDigest digest{};
    if (!ReadSettledPasswordDigest(path, isProtected, digest))
        Fail(exBroken,
             QStringLiteral("'%1' is broken: its header is cut short or damaged").arg(path));
    if (!isProtected)
        return {};
    QByteArray password;
    if (options.passwordFile) {
        password = ReadPasswordFile(*options.passwordFile);
    } else {
        QString typed;
        if (!ReadSecretFromTerminal(QStringLiteral("Password for %1: ").arg(path), typed))
            Fail(exUsage,
                 QStringLiteral("'%1' is protected: give --password-file or run on a terminal")
                     .arg(path));
        password = ToStored(typed);
    }
    if (!SameDigest(digest, DigestOfText(password))) {
        if (MadeWithAnotherHeaderKey(path, password))
            Fail(exBroken, QStringLiteral("'%1' was made by a Strova built with another header key "
                                          "(header passphrase): its header cannot be read here, "
                                          "though the password is right")
                               .arg(path));
        Fail(exWrongPassword, QStringLiteral("wrong password for '%1'").arg(path));
    }
    return password;
}

// Opens the database for looking only, or for changing it the way the
// program opens it (with its companion copy and its lock).
std::unique_ptr<TRepository> LoadDatabase(const QString& path, const QByteArray& password,
                                          bool forChanging)
{
    auto repository = std::make_unique<TRepository>(path, password, QByteArray());
    repository->OnError = [](const QString& message) {
        QTextStream(stderr) << "strova-cli: "
                            << QString(message).replace(QLatin1Char('\r'), QLatin1Char('\n'))
                            << '\n';
    };
    const bool opened = forChanging ? repository->Open() : repository->OpenForReading();
    // Held elsewhere (or no access) is no broken file.
    if (!opened && repository->OpenRefused)
        Fail(exIoError,
             QStringLiteral("cannot open '%1': %2").arg(path, repository->LastErrorText));
    // Saved with another password since it was checked (the window, a
    // moment ago): no broken file, only one to read again.
    bool isProtected = false;
    TDigest now{};
    if (!opened && ReadPasswordDigest(path, isProtected, now) &&
        !SameDigest(now, DigestOfText(password)))
        Fail(exIoError,
             QStringLiteral("'%1' was saved with another password while it was read; try again")
                 .arg(path));
    if (!opened)
        Fail(exBroken, QStringLiteral("'%1' is broken: %2").arg(path, repository->LastErrorText));
    return repository;
}

// Refuses, before anything is written, what the reader would then refuse.
void RequireReadableBack(const TRepository& repository)
{
    const QString broken = BrokenFormatLimit(*repository.Groups());
    if (!broken.isEmpty())
        Fail(exBroken,
             QStringLiteral("'%1' is not written: it would hold %2, which Strova cannot read")
                 .arg(repository.FileName, broken),
             false);
}

void WriteNewDatabase(TRepository& repository, bool force)
{
    RequireReadableBack(repository);
    // A link there, even one leading nowhere, is something to replace.
    const QFileInfo there(repository.FileName);
    if ((there.exists() || there.isSymLink()) && !force)
        Fail(exIoError, QStringLiteral("'%1' exists already; give --force to replace it")
                            .arg(repository.FileName));
    if (!repository.Save())
        Fail(exIoError, QStringLiteral("cannot write '%1': %2")
                            .arg(repository.FileName, repository.LastErrorText));
}

// A title from a file received from anyone reaches a terminal: its control
// characters (escape sequences, line breaks) are shown, not obeyed.
QString Printable(const QString& text)
{
    QString shown;
    for (const QChar c : text) {
        if (c.category() == QChar::Other_Control)
            shown += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            shown += c;
    }
    return shown;
}

// Keys an imported database brings along may already name folders of
// attached files that another database's items use: the two would share
// those files. Said, not changed: the keys are the description's.
void WarnOfSharedFolders(const TRepository& repository)
{
    const QString data = DataHome(QCoreApplication::applicationDirPath());
    if (data.isEmpty())
        return;
    const TAttachedFiles files(data + kFilesFolder);
    QStringList shared;
    for (const QByteArray& key : repository.Groups()->ItemKeys()) {
        const QString folder = files.FolderOf(key);
        if (!folder.isEmpty() && QFileInfo::exists(folder))
            shared << QString::fromUtf8(key);
    }
    if (!shared.isEmpty())
        QTextStream(stderr) << "strova-cli: warning: the attached files of these keys exist "
                               "already and are shared with the items of another database: "
                            << Printable(shared.join(QStringLiteral(", "))) << '\n';
}

int Info(const TOptions& options)
{
    RequirePositional(options, 1);
    const QString path = options.positional[0];
    RequireDatabase(path, TAccess::Look);
    bool isProtected = false;
    TDigest digest{};
    if (!ReadSettledPasswordDigest(path, isProtected, digest))
        Fail(exBroken,
             QStringLiteral("'%1' is broken: its header is cut short or damaged").arg(path));
    TRepository repository(path, QByteArray(), QByteArray());
    QString error;
    const auto file = FileSystem().OpenToLook(path, error);
    if (!file)
        Fail(exIoError, QStringLiteral("cannot open '%1': %2").arg(path, error));
    TPasswordHeader header; // a damaged block of an unprotected file names the file
    try {
        ReadHeader(repository, *file, &header);
    } catch (const TStorageError& e) {
        Fail(exBroken,
             QStringLiteral("'%1' is broken: %2").arg(path, QString::fromStdString(e.what())));
    }
    const QDateTime created = daycount::ToDateTime(repository.Created);
    QTextStream out(&Output());
    // Title and flag from the one version just read, whatever was saved
    // since the first look.
    out << "Title: " << Printable(FromStored(repository.Title)) << '\n'
        << "Created: "
        << (created.isValid() ? created.date().toString(Qt::ISODate) : QStringLiteral("unknown"))
        << '\n'
        << "Protected: " << (header.isProtected ? "yes" : "no") << '\n';
    return exDone;
}

int Create(const TOptions& options)
{
    RequirePositional(options, 1);
    if (!options.title)
        Fail(exUsage, QStringLiteral("create needs --title"));
    // The backup copy's header holds no longer title.
    const QByteArray title = ToStored(*options.title);
    if (title.size() > kMaxBackupText)
        Fail(exUsage, QStringLiteral("--title is longer than %1 bytes").arg(kMaxBackupText), false);
    TRepository repository(options.positional[0], NewPassword(options), title);
    WriteNewDatabase(repository, options.force);
    return exDone;
}

// True for CSV, false for JSON; anything else is a usage error.
bool WantsCsv(const TOptions& options)
{
    const QString format = options.format.value_or(QStringLiteral("json"));
    if (format != QLatin1String("json") && format != QLatin1String("csv"))
        Fail(exUsage, QStringLiteral("--format is json or csv"));
    return format == QLatin1String("csv");
}

int Export(const TOptions& options)
{
    RequirePositional(options, 1);
    const bool csv = WantsCsv(options);
    const QString path = options.positional[0];
    RequireDatabase(path, TAccess::Look);
    const auto repository = LoadDatabase(path, ExistingPassword(path, options), false);
    QByteArray text;
    QString error;
    if (!csv)
        text = DatabaseToJson(*repository);
    else if (!DatabaseToCsv(*repository, text, error))
        Fail(exBroken, error, false);
    Output().write(text);
    return exDone;
}

// ---- looking at the items ----

// A group by its Id, else by its name in any case.
TGroupObject* FindGroup(const TRepository& repository, const QString& wanted)
{
    bool isNumber = false;
    const int id = wanted.toInt(&isNumber);
    TGroupObject* byId = isNumber ? repository.Groups()->FindById(id) : nullptr;
    TGroupObject* byName = nullptr;
    for (const auto& group : *repository.Groups()) {
        if (!byName && SameName(wanted, group->Name))
            byName = group.get();
    }
    // "1" may be one group's Id and another's name: which is meant is not said.
    if (byId && byName && byId != byName)
        Fail(exBroken,
             QStringLiteral("'%1' is the Id of '%2' and the name of the group with the Id %3")
                 .arg(Printable(wanted), Printable(FromStored(byId->Name)))
                 .arg(byName->Id),
             false);
    if (TGroupObject* group = byId ? byId : byName)
        return group;
    Fail(exBroken, QStringLiteral("no group '%1'").arg(Printable(wanted)), false);
}

// A setting of the window's (Tools > Options), or `otherwise` where it has
// none. Only a regular file is read: a FIFO planted there would hang.
QVariant WindowSetting(const QString& key, const QVariant& otherwise)
{
    const QString data = DataHome(QCoreApplication::applicationDirPath());
    const QString file = data + kFilesFolder + QStringLiteral("strova.ini");
    if (data.isEmpty() || !QFileInfo(file).isFile())
        return otherwise;
    const QSettings settings(file, QSettings::IniFormat);
    return settings.value(key, otherwise);
}

// The words that make a field secret, as the window's Options set them. A
// list written by hand without quotes reads as a list, as in the window.
QStringList SecretWords()
{
    static const QStringList words = [] {
        const QVariant set = WindowSetting(QStringLiteral("SecSettings/SecretFields"), QVariant());
        if (!set.isValid())
            return DefaultSecretWords();
        return SecretWordsFromText(set.typeId() == QMetaType::QStringList
                                       ? set.toStringList().join(QStringLiteral(", "))
                                       : set.toString());
    }();
    return words;
}

QString FirstValue(const TItemObject& item)
{
    if (item.Values.Count() == 0)
        return QString();
    return IsSecretField(item, 0, SecretWords()) ? QStringLiteral("PROTECTED")
                                                 : item.Values[0]->GetAsText();
}

// An item by its key, else by its first value; a name two items share is
// refused with their keys.
TItemObject& FindItem(const TRepository& repository, const QString& wanted)
{
    QList<TItemObject*> keyed, named;
    for (const auto& group : *repository.Groups()) {
        for (const auto& item : group->Items) {
            if (QString::fromUtf8(item->Key) == wanted)
                keyed << item.get();
            else if (item->Values.Count() > 0 && item->Values[0]->GetAsText() == wanted)
                named << item.get();
        }
    }
    // A key two items share (an imported file may hold one) names neither.
    if (keyed.size() == 1)
        return *keyed.first();
    if (keyed.size() > 1)
        Fail(exBroken,
             QStringLiteral("%1 items have the key '%2'").arg(keyed.size()).arg(Printable(wanted)),
             false);
    if (named.isEmpty())
        Fail(exBroken, QStringLiteral("no item '%1'").arg(Printable(wanted)), false);
    if (named.size() > 1) {
        QStringList keys;
        for (const TItemObject* item : std::as_const(named))
            keys << Printable(QString::fromUtf8(item->Key));
        Fail(exBroken,
             QStringLiteral("'%1' names %2 items; give one of their keys: %3")
                 .arg(Printable(wanted))
                 .arg(named.size())
                 .arg(keys.join(QStringLiteral(", "))),
             false);
    }
    return *named.first();
}

// A value as 'show' prints it: a date in ISO 8601, text as it is.
QString ValueText(const TValue& value)
{
    if (!value.IsDate())
        return value.GetAsText();
    const QDateTime moment = daycount::ToDateTime(value.Date());
    return value.Date() != 0 && moment.isValid() ? moment.date().toString(Qt::ISODate) : QString();
}

std::unique_ptr<TRepository> LoadForLooking(const TOptions& options)
{
    const QString path = options.positional[0];
    RequireDatabase(path, TAccess::Look);
    return LoadDatabase(path, ExistingPassword(path, options), false);
}

int List(const TOptions& options)
{
    if (options.positional.size() < 1 || options.positional.size() > 2)
        Fail(exUsage, QStringLiteral("wrong number of arguments"));
    const auto repository = LoadForLooking(options);
    QTextStream out(&Output());
    if (options.positional.size() == 1) {
        for (const auto& group : *repository->Groups())
            out << Printable(FromStored(group->Name)) << '\n';
        return exDone;
    }
    const TGroupObject* group = FindGroup(*repository, options.positional[1]);
    for (const auto& item : group->Items) {
        if (options.keys)
            out << Printable(QString::fromUtf8(item->Key)) << '\t';
        out << Printable(FirstValue(*item)) << '\n';
    }
    return exDone;
}

int Show(const TOptions& options)
{
    RequirePositional(options, 2);
    const auto repository = LoadForLooking(options);
    const TItemObject& item = FindItem(*repository, options.positional[1]);
    const TGroupObject& group = *item.Group;
    const QStringList secretWords = SecretWords();
    if (options.field) {
        // For scripts: the value alone, exactly, and one line break.
        for (int i = 0; i < group.Fields.Count() && i < item.Values.Count(); ++i) {
            if (SameName(*options.field, group.Fields[i]->Name)) {
                Output().write(ToStored(ValueText(*item.Values[i])) + '\n');
                return exDone;
            }
        }
        Fail(exBroken, QStringLiteral("the group '%1' has no field '%2'")
                           .arg(Printable(FromStored(group.Name)), Printable(*options.field)),
             false);
    }
    QTextStream out(&Output());
    for (int i = 0; i < group.Fields.Count() && i < item.Values.Count(); ++i) {
        const bool hidden = IsSecretField(item, i, secretWords) && !options.showSecrets;
        const QString value = hidden ? QStringLiteral("PROTECTED") : ValueText(*item.Values[i]);
        // Lines after the first are indented, so that every field starts a line.
        QStringList lines = value.split(QLatin1Char('\n'));
        for (QString& line : lines) {
            if (line.endsWith(QLatin1Char('\r')))
                line.chop(1);
            line = Printable(line);
        }
        out << Printable(FromStored(group.Fields[i]->Name)) << ": "
            << lines.join(QStringLiteral("\n  ")) << '\n';
    }
    // Its attached files' names, where it has any.
    if (const QString data = DataHome(QCoreApplication::applicationDirPath()); !data.isEmpty()) {
        const QStringList names =
            TAttachedFiles(data + kFilesFolder, TFolderOwner::Of(*repository)).Names(item.Key);
        if (!names.isEmpty())
            out << "Attached files:\n";
        for (const QString& name : names)
            out << "  " << Printable(name) << '\n';
    }
    return exDone;
}

// The clipboard belongs to the desktop session: a helper beside the tool
// holds the value there, so that strova-cli itself needs no display.
int Clip(const TOptions& options)
{
    RequirePositional(options, 2, true);
    if (options.positional.size() > 3)
        Fail(exUsage, QStringLiteral("clip takes DB, ITEM and at most one FIELD"));
    int seconds = 0;
    if (options.timeout) {
        bool ok = false;
        seconds = options.timeout->toInt(&ok);
        // 0 keeps it, as the window's clearing time 0 does.
        if (!ok || seconds < 0 || seconds > 24 * 3600)
            Fail(exUsage, QStringLiteral("--timeout is a number of seconds from 0 to 86400"));
    } else {
        // The window's clipboard time, when it has one.
        seconds = WindowSetting(QStringLiteral("SecSettings/ClearClipboardAfter"), 30).toInt();
        if (seconds < 1)
            seconds = 30;
    }
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        Fail(exIoError,
             QStringLiteral("no desktop session here (neither DISPLAY nor WAYLAND_DISPLAY is set)"),
             false);
    const QString helper = QCoreApplication::applicationDirPath() + QStringLiteral("/strova-clip");
    if (!QFileInfo(helper).isExecutable())
        Fail(exIoError, QStringLiteral("'%1' is missing: it holds the clipboard").arg(helper), false);

    const auto repository = LoadForLooking(options);
    const TItemObject& item = FindItem(*repository, options.positional[1]);
    const TGroupObject& group = *item.Group;
    int field = -1;
    if (options.positional.size() == 3) {
        for (int i = 0; i < group.Fields.Count() && i < item.Values.Count() && field < 0; ++i)
            if (SameName(options.positional[2], group.Fields[i]->Name))
                field = i;
        if (field < 0)
            Fail(exBroken, QStringLiteral("the group '%1' has no field '%2'")
                               .arg(Printable(FromStored(group.Name)), Printable(options.positional[2])),
                 false);
    } else {
        field = FindQuickValues(item, SecretWords()).secret;
        if (field < 0)
            Fail(exBroken, QStringLiteral("the item has no secret field: name the field to copy"),
                 false);
    }
    QByteArray value = ToStored(ValueText(*item.Values[field]));
    const TWipeOnExit wipe(value);
    if (value.isEmpty())
        Fail(exBroken, QStringLiteral("the field '%1' is empty")
                           .arg(Printable(FromStored(group.Fields[field]->Name))),
             false);

    QProcess holder;
    holder.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    holder.setReadChannel(QProcess::StandardOutput);
    holder.start(helper, {QStringLiteral("--timeout"), QString::number(seconds)});
    if (!holder.waitForStarted())
        Fail(exIoError, QStringLiteral("'%1' did not start: %2").arg(helper, holder.errorString()),
             false);
    holder.write(value);
    holder.closeWriteChannel();
    // The helper says when the desktop holds the value; it ends at once when
    // it cannot reach the desktop.
    while (!holder.canReadLine() && holder.state() == QProcess::Running)
        holder.waitForReadyRead(1000);
    if (holder.readLine().trimmed() != "ready") {
        holder.waitForFinished(5000);
        return holder.exitStatus() == QProcess::NormalExit && holder.exitCode() != 0
                   ? holder.exitCode()
                   : exIoError;
    }
    QTextStream said(stderr);
    said << "Copied " << Printable(FromStored(group.Fields[field]->Name));
    if (seconds > 0)
        said << "; it is cleared in " << seconds << " s (Ctrl+C clears it now).\n";
    else
        said << "; it stays until something else is copied (Ctrl+C clears it now).\n";
    said.flush();
    // Ctrl+C reaches the helper too: this waits while it clears.
    std::signal(SIGINT, SIG_IGN);
    holder.waitForFinished(-1);
    std::signal(SIGINT, SIG_DFL);
    if (holder.exitStatus() != QProcess::NormalExit || holder.exitCode() != 0)
        return holder.exitStatus() == QProcess::NormalExit ? holder.exitCode() : exIoError;
    return exDone;
}

int Search(const TOptions& options)
{
    RequirePositional(options, 2);
    const auto repository = LoadForLooking(options);
    const QString& term = options.positional[1];
    const TItemMatcher matcher(term, false);
    const QStringList secretWords = SecretWords();
    // A value found where it is looked for: secret ones only when asked,
    // dates also as show prints them (ISO 8601).
    auto holds = [&](const TItemObject& item, const TGroupObject& group) {
        for (int i = 0; i < group.Fields.Count() && i < item.Values.Count(); ++i) {
            if (options.field && !SameName(*options.field, group.Fields[i]->Name))
                continue;
            if (!options.secrets && IsSecretField(item, i, secretWords))
                continue;
            const TValue& value = *item.Values[i];
            if (matcher.Matches(value) ||
                (value.IsDate() && ValueText(value).contains(term, Qt::CaseInsensitive)))
                return true;
        }
        return false;
    };
    QTextStream out(&Output());
    bool found = false;
    for (const auto& group : *repository->Groups()) {
        for (const auto& item : group->Items) {
            if (!holds(*item, *group))
                continue;
            found = true;
            out << Printable(QString::fromUtf8(item->Key)) << '\t'
                << Printable(FromStored(group->Name)) << '\t' << Printable(FirstValue(*item))
                << '\n';
        }
    }
    return found ? exDone : exNothingFound;
}

// ---- changing the items ----

QString GeneratedPasswords(const TOptions& options, int count);

// The values the options give, by field position, checked against the
// group's fields and the editors' limits before anything is changed.
QList<QPair<int, TValue>> AssignedValues(const TOptions& options, const TGroupObject& group)
{
    QList<QPair<int, TValue>> values;
    for (const TOptions::TAssignment& assignment : options.assignments) {
        int field = -1;
        for (int i = 0; i < group.Fields.Count() && field < 0; ++i) {
            if (SameName(assignment.field, group.Fields[i]->Name))
                field = i;
        }
        if (field < 0)
            Fail(exBroken, QStringLiteral("the group '%1' has no field '%2'")
                               .arg(Printable(FromStored(group.Name)), Printable(assignment.field)),
                 false);
        QString text = assignment.value;
        if (assignment.from == TOptions::TAssignment::Prompted) {
            if (!ReadSecretFromTerminal(FromStored(group.Fields[field]->Name) + QStringLiteral(": "),
                                        text)) {
                const std::optional<QByteArray> line = ReadStandardInputLine();
                if (!line)
                    Fail(exUsage, QStringLiteral("no value for '%1' on standard input")
                                      .arg(Printable(assignment.field)),
                         false);
                text = QString::fromUtf8(*line);
            }
        } else if (assignment.from == TOptions::TAssignment::Generated) {
            text = GeneratedPasswords(options, 1).section(QLatin1Char('\n'), 0, 0).trimmed();
        }
        TValue value(group.Fields[field]->FieldType);
        if (value.IsDate()) {
            const QDate date = QDate::fromString(text.trimmed(), Qt::ISODate);
            // A value typed at a prompt may be a secret: it is not repeated.
            if (!text.trimmed().isEmpty() && !date.isValid())
                Fail(exBroken,
                     assignment.from == TOptions::TAssignment::Given
                         ? QStringLiteral("'%1' is no date (yyyy-mm-dd) for '%2'")
                               .arg(Printable(text), Printable(assignment.field))
                         : QStringLiteral("the value for '%1' is no date (yyyy-mm-dd)")
                               .arg(Printable(assignment.field)),
                     false);
            value.SetDate(date.isValid() ? daycount::FromDateTime(QDateTime(date, QTime(0, 0)))
                                         : 0);
        } else {
            value.SetText(ToStored(text));
            if (value.TextView().size() > kMaxValueLength)
                Fail(exBroken, QStringLiteral("the value for '%1' is longer than %2 bytes")
                                   .arg(Printable(assignment.field))
                                   .arg(kMaxValueLength),
                     false);
        }
        values.append({field, value});
    }
    return values;
}

std::unique_ptr<TRepository> LoadForChanging(const TOptions& options)
{
    const QString path = options.positional[0];
    RequireDatabase(path, TAccess::Change);
    auto repository = LoadDatabase(path, ExistingPassword(path, options), true);
    if (repository->ReadOnly)
        Fail(exIoError, QStringLiteral("'%1' is read-only").arg(path), false);
    return repository;
}

void RequireWritableGroup(const TGroupObject& group)
{
    if (group.ReadOnly)
        Fail(exIoError,
             QStringLiteral("the group '%1' is read-only").arg(Printable(FromStored(group.Name))),
             false);
}

void SaveChanges(TRepository& repository)
{
    RequireReadableBack(repository);
    if (!repository.Save())
        Fail(exIoError, QStringLiteral("cannot write '%1': %2")
                            .arg(repository.FileName, repository.LastErrorText),
             false);
}

// Removes the folders of attached files of removed items (their files
// only: links and folders inside stay), unless an item left still has the
// key. A folder another database owns (this one may be a copy of it), or
// one no database has claimed that still holds files, is left where it is
// and said so. Returns the folders that could not be removed.
QStringList RemoveItemFolders(const TRepository& repository, const QList<QByteArray>& keys)
{
    const QString data = DataHome(QCoreApplication::applicationDirPath());
    if (data.isEmpty())
        return {};
    const TAttachedFiles files(data + kFilesFolder, TFolderOwner::Of(repository));
    const QList<QByteArray> kept = repository.Groups()->ItemKeys();
    QStringList left;
    for (const QByteArray& key : keys) {
        if (kept.contains(key))
            continue;
        const TFolderClaim claim = files.RemoveItemFolder(key);
        const QString folder = files.FolderOf(key);
        if (folder.isEmpty() || !QFileInfo::exists(folder))
            continue;
        if (claim.state == TFolderClaim::Own)
            left << folder;
        else if (claim.state == TFolderClaim::NotAFolder)
            QTextStream(stderr) << "strova-cli: '" << folder
                                << "' is left alone: it is a link or a file, not a folder Strova made\n";
        else if (claim.state == TFolderClaim::Other)
            QTextStream(stderr) << "strova-cli: the attached files of '"
                                << Printable(QString::fromUtf8(key)) << "' stay in '" << folder
                                << "': the folder belongs to "
                                << (claim.owner.isEmpty() ? QStringLiteral("another database")
                                                          : "'" + claim.owner + "'")
                                << ", not to '" << repository.FileName << "'\n";
        else if (claim.state == TFolderClaim::Unmarked)
            QTextStream(stderr) << "strova-cli: the attached files of '"
                                << Printable(QString::fromUtf8(key)) << "' stay in '" << folder
                                << "': no database has claimed that folder yet (a copy of '"
                                << repository.FileName
                                << "' may use it too); remove it yourself if none does\n";
    }
    return left;
}

// Whether removing `what` is agreed: --yes, else a "y" on the terminal;
// without a terminal to ask on, refused.
bool Confirmed(const TOptions& options, const QString& question, const QString& what)
{
    if (options.yes)
        return true;
    QString answer;
    if (!AskOnTerminal(question + QStringLiteral(" [y/N] "), answer))
        Fail(exUsage, QStringLiteral("not on a terminal: give --yes to remove %1").arg(what),
             false);
    return answer.trimmed().startsWith(QLatin1Char('y'), Qt::CaseInsensitive);
}

int Add(const TOptions& options)
{
    RequirePositional(options, 2);
    const auto repository = LoadForChanging(options);
    TGroupObject* group = FindGroup(*repository, options.positional[1]);
    RequireWritableGroup(*group);
    if (group->Fields.Count() == 0)
        Fail(exBroken, QStringLiteral("the group '%1' has no fields")
                           .arg(Printable(FromStored(group->Name))),
             false);
    if (group->Items.Count() >= kMaxListCount)
        Fail(exBroken, QStringLiteral("a group holds at most %1 items").arg(kMaxListCount), false);
    const QList<QPair<int, TValue>> values = AssignedValues(options, *group);
    // A key no item and no folder of attached files has, as the window gives.
    const QDateTime now = QDateTime::currentDateTime();
    const QString data = DataHome(QCoreApplication::applicationDirPath());
    auto item = std::make_unique<TItemObject>(group, now);
    item->Key = TAttachedFiles(data.isEmpty() ? QString() : data + kFilesFolder).FreeKey(now, *group);
    for (int i = 0; i < group->Fields.Count(); ++i)
        item->Values.Add(TValue(group->Fields[i]->FieldType));
    for (const auto& [field, value] : values)
        *item->Values[field] = value;
    const QByteArray key = item->Key;
    group->Items.Add(std::move(item));
    SaveChanges(*repository);
    QTextStream(&Output()) << Printable(QString::fromUtf8(key)) << '\n';
    return exDone;
}

int Edit(const TOptions& options)
{
    RequirePositional(options, 2);
    const auto repository = LoadForChanging(options);
    if (options.assignments.isEmpty())
        Fail(exUsage, QStringLiteral("edit needs --set, --prompt or --generate"));
    TItemObject& item = FindItem(*repository, options.positional[1]);
    RequireWritableGroup(*item.Group);
    const QList<QPair<int, TValue>> values = AssignedValues(options, *item.Group);
    while (item.Values.Count() < item.Group->Fields.Count())
        item.Values.Add(TValue(item.Group->Fields[item.Values.Count()]->FieldType));
    for (const auto& [field, value] : values)
        *item.Values[field] = value;
    item.Modified = daycount::Now();
    SaveChanges(*repository);
    return exDone;
}

int Remove(const TOptions& options)
{
    RequirePositional(options, 2);
    const auto repository = LoadForChanging(options);
    TItemObject& item = FindItem(*repository, options.positional[1]);
    RequireWritableGroup(*item.Group);
    const QString name = Printable(FirstValue(item));
    if (!Confirmed(options, QStringLiteral("Remove '%1' and its attached files?").arg(name),
                   QStringLiteral("'%1'").arg(name)))
        return exDone;
    const QByteArray key = OwnedCopy(item.Key);
    item.Group->Items.Delete(item.Index);
    SaveChanges(*repository);
    // Its files go only once the database no longer names them.
    const QStringList left = RemoveItemFolders(*repository, {key});
    if (!left.isEmpty())
        Fail(exIoError,
             QStringLiteral("the item is removed, but not its folder '%1'").arg(left.first()),
             false);
    return exDone;
}

int MakeGroup(const TOptions& options)
{
    RequirePositional(options, 2);
    const QString name = options.positional[1];
    if (name.trimmed().isEmpty() || ToStored(name).size() > kMaxNameLength)
        Fail(exBroken, QStringLiteral("a group's name takes 1 to %1 bytes").arg(kMaxNameLength),
             false);
    if (options.fields.isEmpty())
        Fail(exUsage, QStringLiteral("mkgroup needs at least one --field"));
    if (options.fields.size() > kMaxListCount)
        Fail(exBroken, QStringLiteral("a group holds at most %1 fields").arg(kMaxListCount), false);
    auto group = std::make_unique<TGroupObject>(ToStored(name));
    for (const QString& given : options.fields) {
        const qsizetype colon = given.lastIndexOf(QLatin1Char(':'));
        const QString kind = colon < 0 ? QStringLiteral("text") : given.mid(colon + 1).toLower();
        const QString fieldName = colon < 0 ? given : given.left(colon);
        const uint8_t type = kind == QLatin1String("text")   ? ftString
                             : kind == QLatin1String("memo") ? ftMemo
                             : kind == QLatin1String("date") ? ftDate
                                                             : 0xFF;
        if (type == 0xFF)
            Fail(exUsage, QStringLiteral("'%1': a field is text, memo or date").arg(Printable(given)));
        if (fieldName.trimmed().isEmpty() || ToStored(fieldName).size() > kMaxNameLength)
            Fail(exBroken,
                 QStringLiteral("a field's name takes 1 to %1 bytes").arg(kMaxNameLength), false);
        for (const auto& field : group->Fields) {
            if (SameName(fieldName, field->Name))
                Fail(exBroken, QStringLiteral("the field '%1' is there twice").arg(Printable(fieldName)),
                     false);
        }
        group->Fields.Add(std::make_unique<TField>(ToStored(fieldName), type));
    }
    const auto repository = LoadForChanging(options);
    if (repository->Groups()->Count() >= kMaxGroups)
        Fail(exBroken, QStringLiteral("a database holds at most %1 groups").arg(kMaxGroups), false);
    if (!repository->Groups()->IsNameUnique(name, 0))
        Fail(exBroken, QStringLiteral("there is a group '%1' already").arg(Printable(name)), false);
    TGroupObject* added = repository->Groups()->Add(std::move(group));
    SaveChanges(*repository);
    QTextStream(&Output()) << added->Id << '\n';
    return exDone;
}

int RemoveGroup(const TOptions& options)
{
    RequirePositional(options, 2);
    const auto repository = LoadForChanging(options);
    TGroupObject* group = FindGroup(*repository, options.positional[1]);
    RequireWritableGroup(*group);
    const QString name = Printable(FromStored(group->Name));
    if (!Confirmed(options,
                   QStringLiteral("Remove the group '%1', its %2 items and their attached files?")
                       .arg(name)
                       .arg(group->Items.Count()),
                   QStringLiteral("the group '%1'").arg(name)))
        return exDone;
    QList<QByteArray> keys;
    for (const auto& item : group->Items)
        keys << OwnedCopy(item->Key);
    repository->Groups()->Delete(repository->Groups()->IndexOfId(group->Id));
    SaveChanges(*repository);
    // Their files go only once the database no longer names them.
    const QStringList left = RemoveItemFolders(*repository, keys);
    if (!left.isEmpty())
        Fail(exIoError,
             QStringLiteral("the group is removed, but not these files: %1")
                 .arg(left.join(QStringLiteral(", "))),
             false);
    return exDone;
}

// ---- the strength of the secrets ----

QString Guesses(const TStrength& strength)
{
    return QStringLiteral("about 10^%1 guesses").arg(std::log10(strength.guesses), 0, 'f', 1);
}

int Estimate(const TOptions& options)
{
    RequirePositional(options, 0);
    QString typed;
    QByteArray password;
    if (ReadSecretFromTerminal(QStringLiteral("Password: "), typed))
        password = ToStored(typed);
    else
        password = ReadStandardInputLine().value_or(QByteArray());
    const TStrength strength = EstimateStrength(password);
    WipeOwned(password);
    QTextStream(&Output()) << "score: " << strength.score << " of 4\n"
                        << "guesses: " << QString::number(strength.guesses, 'g', 3) << '\n'
                        << "entropy: " << QString::number(strength.bits, 'f', 1) << " bits\n";
    return exDone;
}

int Analyze(const TOptions& options)
{
    RequirePositional(options, 1);
    const auto repository = LoadForLooking(options);
    const QStringList secretWords = SecretWords();
    struct TSecret
    {
        QString place; // GROUP/first value
        QByteArray value;
        double modified;
    };
    QList<TSecret> secrets;
    for (const auto& group : *repository->Groups()) {
        for (const auto& item : group->Items) {
            for (int i = 0; i < item->Values.Count(); ++i) {
                const TValue& value = *item->Values[i];
                if (value.IsDate() || value.TextView().isEmpty() ||
                    !IsSecretField(*item, i, secretWords))
                    continue;
                secrets.append(
                    {Printable(FromStored(group->Name) + QLatin1Char('/') + FirstValue(*item)),
                     value.Text(), item->Modified});
            }
        }
    }
    QTextStream out(&Output());
    int weak = 0, reused = 0, old = 0;
    const double yearAgo = daycount::FromDateTime(QDateTime::currentDateTime().addYears(-1));
    for (const TSecret& secret : std::as_const(secrets)) {
        const TStrength strength = EstimateStrength(secret.value);
        if (strength.score < 3) {
            ++weak;
            out << "weak\t" << secret.place << "\tscore " << strength.score << ", "
                << Guesses(strength) << '\n';
        }
    }
    for (const TSecret& secret : std::as_const(secrets)) {
        QStringList others;
        for (const TSecret& other : std::as_const(secrets)) {
            if (&other != &secret && other.value == secret.value)
                others << other.place;
        }
        if (!others.isEmpty()) {
            ++reused;
            out << "reused\t" << secret.place << "\talso in " << others.join(QStringLiteral(", "))
                << '\n';
        }
    }
    for (const TSecret& secret : std::as_const(secrets)) {
        if (secret.modified < yearAgo) {
            ++old;
            const QDateTime changed = daycount::ToDateTime(secret.modified);
            out << "old\t" << secret.place << "\tunchanged since "
                << (changed.isValid() ? changed.date().toString(Qt::ISODate) : QStringLiteral("?"))
                << '\n';
        }
    }
    out << secrets.size() << " secrets: " << weak << " weak, " << reused << " reused, " << old
        << " old\n";
    return exDone;
}

// Finishes (or undoes) what a cut-off password change of this database left
// in passing, and tells of changes waiting for a database that is gone.
void SettleAttachedFiles(const TAttachedFiles& files, const QString& path,
                         const TRepository& repository, const QByteArray& password)
{
    files.Settle(path, *repository.Groups(), password);
    for (const QString& database : files.JournalsOfMissingDatabases())
        QTextStream(stderr)
            << "strova-cli: note: a password change of '" << Printable(database)
            << "' was cut off before all its attached files followed it, and that file is no "
               "longer there. Open it where it is now (in Strova, or with 'strova-cli "
               "attachments DB KEY') to finish the change; the files it never reaches keep "
               "the former password, which 'restore' asks for.\n";
}

int Passwd(const TOptions& options)
{
    RequirePositional(options, 1);
    if (!options.newPasswordFile)
        Fail(exUsage, QStringLiteral("passwd needs --new-password-file"));
    const QString path = options.positional[0];
    RequireDatabase(path, TAccess::Change);
    const QByteArray password = ExistingPassword(path, options);
    const QByteArray newPassword = ReadPasswordFile(*options.newPasswordFile);
    const auto repository = LoadDatabase(path, password, true);
    if (repository->ReadOnly)
        Fail(exIoError, QStringLiteral("'%1' is read-only").arg(path));
    // The items' files follow the database's password: re-keyed beside
    // themselves first, put in place once the database holds the new one.
    const QString data = DataHome(QCoreApplication::applicationDirPath());
    const TAttachedFiles files(data.isEmpty() ? QString() : data + kFilesFolder,
                               TFolderOwner::Of(*repository));
    TRekeyRun run;
    if (!data.isEmpty()) {
        SettleAttachedFiles(files, path, *repository, password);
        try {
            run = files.StageRekey(repository->Groups()->ItemKeys(), path, password, newPassword);
        } catch (const TStorageError& e) {
            Fail(exIoError,
                 QStringLiteral("the password was not changed: %1").arg(QString::fromStdString(e.what())),
                 false);
        }
    }
    if (!repository->SetPassword(newPassword)) {
        files.AbandonRekey(run);
        Fail(exIoError,
             QStringLiteral("cannot write '%1': %2").arg(path, repository->LastErrorText));
    }
    const QString failure = files.CommitRekey(run);
    if (!failure.isEmpty())
        Fail(exIoError,
             QStringLiteral("the password changed, but not every attached file follows it yet "
                            "(the next command finishes it): %1")
                 .arg(failure),
             false);
    if (!run.stranded.isEmpty())
        Fail(exIoError,
             QStringLiteral("the password changed, but these attached files keep the password "
                            "they were stored under: %1")
                 .arg(Printable(run.stranded.join(QStringLiteral(", ")))),
             false);
    return exDone;
}

int Import(const TOptions& options)
{
    RequirePositional(options, 2);
    const bool csv = WantsCsv(options);
    const QString sourcePath = options.positional[0];
    QFile file(sourcePath);
    if (!file.open(QIODevice::ReadOnly))
        Fail(exIoError, QStringLiteral("cannot open '%1': %2").arg(sourcePath, file.errorString()));
    // CSV is read whole: no database of the largest kind takes more.
    constexpr qint64 kLongestCsv = qint64(1) << 30;
    if (csv && file.size() > kLongestCsv)
        Fail(exBroken, QStringLiteral("'%1' is larger than any database's CSV").arg(sourcePath), false);
    TRepository repository(options.positional[1], NewPassword(options), QByteArray());
    QString error;
    // Keys as the window gives them: none an item or a folder of files has.
    const QString data = DataHome(QCoreApplication::applicationDirPath());
    const TAttachedFiles files(data.isEmpty() ? QString() : data + kFilesFolder);
    // Each group's keys go on from the second after the last one given, so
    // that every row tries about one key (not one per item before it).
    const QDateTime now = QDateTime::currentDateTime();
    QHash<int32_t, QDateTime> next;
    QSet<QByteArray> given;
    auto freeKey = [&](const TRepository& into, int32_t groupId) {
        if (given.isEmpty())
            for (const QByteArray& key : into.Groups()->ItemKeys())
                given.insert(OwnedCopy(key));
        QDateTime& from = next[groupId];
        if (!from.isValid())
            from = now;
        for (;; from = from.addSecs(1)) {
            const QByteArray key = TItemObject::MakeKey(from, groupId);
            if (given.contains(key))
                continue;
            if (const QString folder = files.FolderOf(key); !folder.isEmpty()) {
                const QFileInfo there(folder.chopped(1));
                if (there.exists() || there.isSymLink())
                    continue;
            }
            given.insert(key);
            from = from.addSecs(1);
            return key;
        }
    };
    const bool read = csv ? DatabaseFromCsv(file.readAll(), repository, freeKey, error)
                          : DatabaseFromJson(file.readAll(), repository, error);
    if (!read)
        Fail(exBroken,
             QStringLiteral("'%1' is not a database description: %2").arg(sourcePath, error), false);
    WriteNewDatabase(repository, options.force);
    WarnOfSharedFolders(repository);
    return exDone;
}

int Number(const std::optional<QString>& text, const char* name, int low, int high, int fallback)
{
    if (!text)
        return fallback;
    bool ok = false;
    const int value = text->toInt(&ok);
    if (!ok || value < low || value > high)
        Fail(exUsage, QStringLiteral("--%1 must be a whole number from %2 to %3")
                          .arg(QLatin1String(name))
                          .arg(low)
                          .arg(high));
    return value;
}

// `count` passwords as the generate options ask, one a line; refused at
// once when the options can never give them.
// `count` passphrases as --passphrase, --separator and --capitals ask.
QString GeneratedPassphrases(const TOptions& options, int count)
{
    if (options.words || options.templateText || options.length || options.symbols ||
        options.noUpper || options.noLower || options.noDigits || options.exclude)
        Fail(exUsage,
             QStringLiteral("--passphrase takes only --count, --separator and --capitals"));
    TPassphraseRequest request;
    request.words = Number(options.passphrase, "passphrase", 1, 64, 6);
    request.separator = options.separator.value_or(QStringLiteral(" "));
    request.capitalise = options.capitals;
    request.count = count;
    const QString list = QCoreApplication::applicationDirPath() + QLatin1Char('/') +
                         QLatin1String(kPassphraseListName);
    QStringList words;
    if (!ReadWordList(list, words))
        Fail(exIoError, QStringLiteral("cannot open '%1': No such file or directory").arg(list));
    if (words.isEmpty())
        Fail(exBroken, QStringLiteral("the word list holds no words"));
    return Passphrases(words, request);
}

QString GeneratedPasswords(const TOptions& options, int count)
{
    if (options.passphrase)
        return GeneratedPassphrases(options, count);
    if (options.separator || options.capitals)
        Fail(exUsage, QStringLiteral("--separator and --capitals go with --passphrase"));
    TGeneratorRequest request;
    request.length = Number(options.length, "length", 4, 64, 10);
    request.count = count;
    request.templateText = options.templateText.value_or(QString());
    request.exclude = options.exclude.value_or(QString());
    request.useUpper = !options.noUpper;
    request.useLower = !options.noLower;
    request.useDigits = !options.noDigits;
    request.useSymbols = options.symbols;
    if (options.words) {
        request.dictionaryFile =
            QCoreApplication::applicationDirPath() + QStringLiteral("/strova.dic");
        request.differentWords = true; // all different, as the casual ones
        if (!QFileInfo::exists(request.dictionaryFile))
            Fail(exIoError, QStringLiteral("cannot open '%1': No such file or directory")
                                .arg(request.dictionaryFile));
    }
    const TGeneratorCheck check = CheckRequest(request);
    switch (check.problem) {
    case TGeneratorCheck::Fine:
        break;
    case TGeneratorCheck::NoCharacters:
        Fail(exUsage,
             QStringLiteral("--length: the characters left by --exclude and the --no "
                            "options cannot make such a password"),
             false);
    case TGeneratorCheck::TemplatePosition:
        Fail(exUsage,
             QStringLiteral("--template: every character of position %1 is excluded")
                 .arg(check.position + 1),
             false);
    case TGeneratorCheck::TooMany:
        Fail(exUsage,
             QStringLiteral("--count: these settings make only %1 different passwords")
                 .arg(QString::number(check.possible, 'f', 0)),
             false);
    }
    QString passwords;
    try {
        passwords = GeneratePasswords(request);
    } catch (const TGeneratorError& e) {
        Fail(exUsage, QStringLiteral("--count: ") + QString::fromUtf8(e.what()), false);
    }
    if (passwords.isEmpty() && options.words)
        Fail(exBroken, QStringLiteral("the dictionary holds no words"));
    return passwords;
}

int Generate(const TOptions& options)
{
    RequirePositional(options, 0);
    QString passwords = GeneratedPasswords(options, Number(options.count, "count", 1, 1000, 1));
    passwords.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (!passwords.endsWith(QLatin1Char('\n')))
        passwords += QLatin1Char('\n');
    Output().write(passwords.toUtf8());
    return exDone;
}

// The item ITEM (a key or a first value) names in the database DB, which
// is read to find it.
struct TExistingItem
{
    QByteArray key;
    QByteArray password; // the database's
    TFolderOwner owner;  // the database, as the owner of its items' folders
};

TExistingItem ExistingItem(const TOptions& options, TAccess access)
{
    const QString path = options.positional[0];
    const bool held = RequireDatabase(path, access);
    TExistingItem found;
    found.password = ExistingPassword(path, options);
    const auto repository = LoadDatabase(path, found.password, false);
    found.owner = TFolderOwner::Of(*repository);
    // A password change cut off before is finished (or undone) first; the
    // window holding the database does that itself, and may be changing
    // the password right now.
    if (const QString data = DataHome(QCoreApplication::applicationDirPath());
        !held && !data.isEmpty())
        SettleAttachedFiles(TAttachedFiles(data + kFilesFolder, found.owner), path, *repository,
                            found.password);
    // A key names its folder even where items share it (an imported file
    // may hold such); else the item's name, as every other command takes.
    found.key = options.positional[1].toUtf8();
    for (const auto& group : *repository->Groups()) {
        for (const auto& item : group->Items) {
            if (item->Key == found.key)
                return found;
        }
    }
    // A copy of its own: the key's bytes live in the body, wiped with it.
    const QByteArray& key = FindItem(*repository, options.positional[1]).Key;
    found.key = QByteArray(key.constData(), key.size());
    return found;
}

TAttachedFiles AttachedFiles(const TFolderOwner& owner = {})
{
    const QString data = DataHome(QCoreApplication::applicationDirPath());
    if (data.isEmpty())
        Fail(exIoError, QStringLiteral("there is no data folder to keep attached files in"), false);
    return TAttachedFiles(data + kFilesFolder, owner);
}

QString FolderOfKey(const TAttachedFiles& files, const QByteArray& key)
{
    const QString folder = files.FolderOf(key);
    if (folder.isEmpty())
        Fail(exBroken,
             QStringLiteral("the key '%1' cannot name a folder").arg(QString::fromUtf8(key)),
             false);
    return folder;
}

int Attach(const TOptions& options)
{
    RequirePositional(options, 3, true);
    const TExistingItem item = ExistingItem(options, TAccess::Change);
    const QByteArray& key = item.key;
    // Held while its folder is written, so that the folder is claimed by
    // the database that holds it.
    QString error;
    const auto held =
        FileSystem().OpenExclusive(options.positional[0], QIODevice::ReadOnly, error);
    if (!held)
        Fail(exIoError, QStringLiteral("cannot open '%1': %2").arg(options.positional[0], error),
             false);
    const TAttachedFiles files = AttachedFiles(item.owner);
    const QString folder = FolderOfKey(files, key);
    const QStringList sources = options.positional.mid(2);
    const TFolderClaim claim = files.Claim(key);
    const bool shared = claim.state == TFolderClaim::Other || claim.state == TFolderClaim::NotAFolder;
    // Everything is checked before anything is attached.
    QStringList names;
    for (const QString& source : sources) {
        const QFileInfo info(source);
        if (!info.isFile())
            Fail(exIoError, QStringLiteral("cannot open '%1': No such file").arg(source), false);
        const bool there = QFileInfo::exists(folder + info.fileName());
        if (there && shared)
            Fail(exIoError,
                 QStringLiteral("'%1' is attached already, in a folder that belongs to %2: only "
                                "that database replaces it")
                     .arg(info.fileName(), claim.owner.isEmpty()
                                               ? QStringLiteral("another database")
                                               : "'" + claim.owner + "'"),
                 false);
        if (!options.force && (there || names.contains(info.fileName())))
            Fail(exIoError,
                 QStringLiteral("'%1' is attached already; give --force to replace it")
                     .arg(info.fileName()),
                 false);
        names << info.fileName();
    }
    for (const QString& source : sources) {
        try {
            files.Attach(key, source, item.password);
        } catch (const TStorageError& e) {
            Fail(exIoError, QString::fromStdString(e.what()), false);
        }
    }
    return exDone;
}

int Attachments(const TOptions& options)
{
    RequirePositional(options, 2);
    const QByteArray key = ExistingItem(options, TAccess::Look).key;
    const TAttachedFiles files = AttachedFiles();
    FolderOfKey(files, key);
    QTextStream out(&Output());
    for (const QString& name : files.Names(key))
        out << Printable(name) << '\n';
    return exDone;
}

int Restore(const TOptions& options)
{
    RequirePositional(options, 4);
    const TExistingItem item = ExistingItem(options, TAccess::Look);
    const QByteArray& key = item.key;
    const QByteArray& password = item.password;
    const TAttachedFiles files = AttachedFiles();
    const QString name = options.positional[2];
    const QString out = options.positional[3];
    if (!TAttachedFiles::IsPlainName(name))
        Fail(exUsage, QStringLiteral("'%1' is no file name").arg(name));
    const QString attachment = FolderOfKey(files, key) + name;
    if (!QFileInfo(attachment).isFile())
        Fail(exIoError, QStringLiteral("the item holds no file '%1'").arg(name), false);
    const bool toOutput = out == QLatin1String("-");
    // Only a regular file is written: a device, FIFO, socket or folder (also
    // at the end of the user's own link) keeps what it is, --force or not.
    if (struct stat there {};
        !toOutput &&
        ::lstat(QFile::encodeName(TLinuxFileSystem::RealPath(out)).constData(), &there) == 0 &&
        !S_ISREG(there.st_mode) && !S_ISLNK(there.st_mode))
        Fail(exIoError,
             QStringLiteral("'%1' is %2, not a file: restore writes regular files only ('-' "
                            "writes to standard output)")
                 .arg(out, S_ISDIR(there.st_mode)    ? QStringLiteral("a folder")
                           : S_ISFIFO(there.st_mode) ? QStringLiteral("a FIFO")
                           : S_ISSOCK(there.st_mode) ? QStringLiteral("a socket")
                                                     : QStringLiteral("a device")),
             false);
    // A link there, even one leading nowhere, counts as a file that is there.
    if (const QFileInfo there(out);
        !toOutput && (there.exists() || there.isSymLink()) && !options.force)
        Fail(exIoError, QStringLiteral("'%1' exists already; give --force to replace it").arg(out),
             false);
    // Never over a file in use (the database the window holds, its copy),
    // the database itself, or a file Strova keeps in its data folder.
    if (!toOutput && QFileInfo::exists(out)) {
        const QString target = QFileInfo(out).canonicalFilePath();
        // The folder of every item's folder: the data folder's "Strova Files".
        const QString kept =
            QFileInfo(QFileInfo(QDir::cleanPath(files.FolderOf(key))).absolutePath())
                .canonicalFilePath();
        if (FileSystem().IsInUse(out) ||
            target == QFileInfo(options.positional[0]).canonicalFilePath() ||
            (!kept.isEmpty() && target.startsWith(kept + QLatin1Char('/'))))
            Fail(exIoError,
                 QStringLiteral("'%1' is a file Strova keeps or uses: restore to another").arg(out),
                 false);
    }
    bool asked = false;
    const TAskPassword ask = [&]() -> std::optional<QByteArray> {
        if (asked)
            Fail(exWrongPassword, QStringLiteral("wrong password for '%1'").arg(name), false);
        asked = true;
        if (options.filePasswordFile)
            return ReadPasswordFile(*options.filePasswordFile);
        QString typed;
        if (!ReadSecretFromTerminal(QStringLiteral("Password for %1: ").arg(name), typed))
            Fail(exUsage, QStringLiteral("'%1' was written under another password: give "
                                         "--file-password-file or run on a terminal")
                              .arg(name));
        return ToStored(typed);
    };
    try {
        const bool restored =
            toOutput ? UnpackAttachment(attachment, Output(), QStringLiteral("standard output"),
                                        password, ask)
                     : UnpackAttachment(attachment, out, password, ask);
        if (!restored)
            Fail(exWrongPassword, QStringLiteral("no password for '%1'").arg(name), false);
    } catch (const TDamagedData& e) {
        Fail(exBroken, QString::fromStdString(e.what()), false);
    } catch (const TStorageError& e) {
        Fail(exIoError, QString::fromStdString(e.what()), false);
    }
    return exDone;
}

} // namespace

namespace {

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
        if (command == QLatin1String("info"))
            return Info(options);
        if (command == QLatin1String("create"))
            return Create(options);
        if (command == QLatin1String("ls"))
            return List(options);
        if (command == QLatin1String("show"))
            return Show(options);
        if (command == QLatin1String("search"))
            return Search(options);
        if (command == QLatin1String("clip"))
            return Clip(options);
        if (command == QLatin1String("add"))
            return Add(options);
        if (command == QLatin1String("edit"))
            return Edit(options);
        if (command == QLatin1String("rm"))
            return Remove(options);
        if (command == QLatin1String("mkgroup"))
            return MakeGroup(options);
        if (command == QLatin1String("rmgroup"))
            return RemoveGroup(options);
        if (command == QLatin1String("analyze"))
            return Analyze(options);
        if (command == QLatin1String("estimate"))
            return Estimate(options);
        if (command == QLatin1String("export"))
            return Export(options);
        if (command == QLatin1String("import"))
            return Import(options);
        if (command == QLatin1String("passwd"))
            return Passwd(options);
        if (command == QLatin1String("generate"))
            return Generate(options);
        if (command == QLatin1String("attach"))
            return Attach(options);
        if (command == QLatin1String("attachments"))
            return Attachments(options);
        if (command == QLatin1String("restore"))
            return Restore(options);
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

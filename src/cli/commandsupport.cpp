#include "commandsupport.h"

#include "daycount.h"
#include "dbfile.h"
#include "fieldroles.h"
#include "filesettling.h"
#include "formatlimits.h"
#include "keptrecords.h"
#include "passphrase.h"
#include "pswgen.h"
#include "shellfolders.h"
#include "terminal.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSet>
#include <QSettings>
#include <QUtf8StringView>

#include <algorithm>

#include <cstdio>

namespace cli {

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
    if (path == QLatin1String("-")) {
        // Typed on a terminal: without echo, as any password.
        if (QString typed; StandardInputIsTerminal() &&
                           ReadSecretFromTerminal(QStringLiteral("Password: "), typed))
            return ToStored(typed);
        return ReadStandardInputLine().value_or(QByteArray());
    }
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

QByteArray NewPassword(const QString& path, const std::optional<QString>& file, bool none)
{
    if (none && file)
        Fail(exUsage, QStringLiteral("--no-password and a password file exclude each other"));
    if (none)
        return {};
    if (file && !(*file == QLatin1String("-") && StandardInputIsTerminal()))
        return ReadPasswordFile(*file);
    // Typed twice without echo, so that a slip of the finger does not lock
    // the database away.
    QString typed, again;
    if (!ReadSecretFromTerminal(QStringLiteral("New password for %1: ").arg(path), typed))
        Fail(exUsage, QStringLiteral("'%1' needs a password: give --password-file, run on a "
                                     "terminal, or give --no-password for a database without one")
                          .arg(path));
    if (typed.isEmpty())
        Fail(exUsage, QStringLiteral("no password typed: give --no-password for a database "
                                     "without one"),
             false);
    if (!ReadSecretFromTerminal(QStringLiteral("Repeat the password: "), again) || again != typed)
        Fail(exUsage, QStringLiteral("the two passwords differ; nothing was written"), false);
    return ToStored(typed);
}

QByteArray NewPassword(const TOptions& options)
{
    return NewPassword(options.positional.value(options.positional.size() - 1),
                       options.passwordFile, options.noPassword);
}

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
                                          bool forChanging, bool groupsOnly,
                                          const std::function<bool(const TItemObject&)>& keep)
{
    auto repository = std::make_unique<TRepository>(path, password, QByteArray());
    repository->GroupsOnly = groupsOnly && !forChanging;
    if (!forChanging)
        repository->KeepItem = keep;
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

void RequireNewPlace(const QString& path, bool force)
{
    // A link there, even one leading nowhere, is something to replace.
    const QFileInfo there(path);
    if ((there.exists() || there.isSymLink()) && !force)
        Fail(exIoError, QStringLiteral("'%1' exists already; give --force to replace it").arg(path));
}

void WriteNewDatabase(TRepository& repository, bool force)
{
    RequireReadableBack(repository);
    RequireNewPlace(repository.FileName, force);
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
        else if (c == QLatin1Char('\\')) // so that a "\x09" typed is not read as a tab
            shown += QStringLiteral("\\\\");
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

// True for CSV, false for JSON; anything else is a usage error.
bool WantsCsv(const TOptions& options)
{
    const QString format = options.format.value_or(QStringLiteral("json"));
    if (format != QLatin1String("json") && format != QLatin1String("csv"))
        Fail(exUsage, QStringLiteral("--format is json or csv"));
    return format == QLatin1String("csv");
}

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
namespace {

bool IsAscii(QByteArrayView bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return uchar(c) < 0x80; });
}

enum class TNamedBy
{
    Nothing,
    Key,
    FirstValue
};

// Compared as stored bytes: well-formed UTF-8 without a byte-order mark
// decodes to `wanted` exactly when its bytes are wanted's; only other bytes
// are decoded, as before, to be compared.
TNamedBy NamedBy(const TItemObject& item, const QString& wanted, const QByteArray& wantedBytes)
{
    auto same = [&](QByteArrayView stored, auto decode) {
        if (stored == QByteArrayView(wantedBytes))
            return true;
        const bool plain =
            QUtf8StringView(stored).isValidUtf8() && !stored.startsWith("\xEF\xBB\xBF");
        return !plain && decode(stored.toByteArray()) == wanted;
    };
    if (same(item.Key, [](const QByteArray& bytes) { return QString::fromUtf8(bytes); }))
        return TNamedBy::Key;
    if (item.Values.Count() == 0)
        return TNamedBy::Nothing;
    // The first value in any case; ASCII against ASCII without decoding.
    const TValue& first = *item.Values[0];
    const QByteArrayView text = first.TextView();
    const bool ascii = !first.IsDate() && IsAscii(wantedBytes) && IsAscii(text);
    const bool named = ascii ? text.size() == wantedBytes.size() &&
                                   qstrnicmp(text.data(), text.size(), wantedBytes.constData(),
                                             wantedBytes.size()) == 0
                             : first.GetAsText().compare(wanted, Qt::CaseInsensitive) == 0;
    return named ? TNamedBy::FirstValue : TNamedBy::Nothing;
}

} // namespace

std::function<bool(const TItemObject&)> ItemsNamed(const QString& wanted)
{
    return [wanted, wantedBytes = wanted.toUtf8()](const TItemObject& item) {
        return NamedBy(item, wanted, wantedBytes) != TNamedBy::Nothing;
    };
}

TItemObject& FindItem(const TRepository& repository, const QString& wanted)
{
    const QByteArray wantedBytes = wanted.toUtf8();
    QList<TItemObject*> keyed, named;
    for (const auto& group : *repository.Groups()) {
        for (const auto& item : group->Items) {
            const TNamedBy by = NamedBy(*item, wanted, wantedBytes);
            if (by == TNamedBy::Key)
                keyed << item.get();
            else if (by == TNamedBy::FirstValue)
                named << item.get();
        }
    }
    // The name as written wins over others that differ only in case.
    if (named.size() > 1) {
        QList<TItemObject*> exact;
        for (TItemObject* item : std::as_const(named))
            if (item->Values[0]->GetAsText() == wanted)
                exact << item;
        if (!exact.isEmpty())
            named = exact;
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

std::unique_ptr<TRepository> LoadForLooking(const TOptions& options, bool groupsOnly,
                                            const std::function<bool(const TItemObject&)>& keep)
{
    const QString path = options.positional[0];
    RequireDatabase(path, TAccess::Look);
    return LoadDatabase(path, ExistingPassword(path, options), false, groupsOnly, keep);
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
        Fail(exIoError,
             QStringLiteral("cannot write '%1': %2")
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
            QTextStream(stderr)
                << "strova-cli: '" << folder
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

QList<QByteArray> KeptKeys(const TRepository& repository)
{
    const QString data = DataHome(QCoreApplication::applicationDirPath());
    if (data.isEmpty())
        return {};
    return TKeptRecords(data + kFilesFolder, TFolderOwner::Of(repository), repository.GetPassword())
        .RekeyKeys();
}

// Finishes (or undoes) what a cut-off password change of this database left
// in passing, and tells of changes waiting for a database that is gone.
void SettleAttachedFiles(const TAttachedFiles& files, const QString& path,
                         const TRepository& repository, const QByteArray& password)
{
    // The kept versions and deleted items, and the deleted items' files, too.
    QSet<QByteArray> held;
    for (const QByteArray& key : repository.Groups()->ItemKeys() + KeptKeys(repository))
        held.insert(key);
    files.Settle(
        path, [&](const QByteArray& key) { return held.contains(key); }, password);
    for (const QString& database : files.JournalsOfMissingDatabases())
        QTextStream(stderr)
            << "strova-cli: note: a password change of '" << Printable(database)
            << "' was cut off before all its attached files followed it, and that file is no "
               "longer there. Open it where it is now (in Strova, or with 'strova-cli "
               "attachments DB KEY') to finish the change; the files it never reaches keep "
               "the former password, which 'restore' asks for.\n";
}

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

TAttachedFiles AttachedFiles(const TFolderOwner& owner)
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

} // namespace cli

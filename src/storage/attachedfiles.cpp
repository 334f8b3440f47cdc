/*
 * Keeps the files attached to items, one folder per item key under a data folder, and keeps them
 * in step with the database. A marker file in a folder names the database it belongs to, and Claim
 * reads it before files are replaced, re-keyed or removed with their item. A password change runs
 * in steps: StageRekey writes a journal and then re-keyed copies beside the files, the caller
 * saves the database, and CommitRekey moves the copies over the files, or AbandonRekey drops them.
 * If that is cut short, Settle later reads the journal and decides file by file which password
 * applies.
 */
#include "attachedfiles.h"

#include "attachment.h"
#include "errors.h"
#include "md5.h"
#include "model.h"
#include "filesystem.h"
#include "privatefolder.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QSettings>

#include <cerrno>
#include <cstring>
#include <optional>
#include <sys/stat.h>

namespace {

[[noreturn]] void Fail(const QString& what)
{
    throw TStorageError(what.toStdString());
}

constexpr char kJournalHead[] = "strova re-key 1";
constexpr char kMarkerHead[] = "strova item folder 1";

// The owner as the marker holds it: the path's bytes and the creation
// stamp's bits, so that no conversion can make two owners look alike.
QByteArray MarkerText(const TFolderOwner& owner)
{
    quint64 bits = 0;
    static_assert(sizeof bits == sizeof owner.created);
    // A creation stamp of 1.0 is written as 3ff0000000000000; a decimal form could round.
    // Percent-encoding turns a line break in the path into %0A, so the path stays on its own line.
    std::memcpy(&bits, &owner.created, sizeof bits);
    return QByteArray(kMarkerHead) + "\npath " +
           QFile::encodeName(owner.path).toPercentEncoding() + "\ncreated " +
           QByteArray::number(bits, 16) + '\n';
}

std::optional<TFolderOwner> ParseMarker(const QByteArray& text)
{
    // The text ends in a line break, so a whole marker splits into four parts, the last one empty.
    // Three are enough, and lines after them are ignored.
    const QList<QByteArray> lines = text.split('\n');
    if (lines.size() < 3 || lines[0] != kMarkerHead || !lines[1].startsWith("path ") ||
        !lines[2].startsWith("created "))
        return std::nullopt;
    bool ok = false;
    const quint64 bits = lines[2].mid(8).toULongLong(&ok, 16);
    if (!ok)
        return std::nullopt;
    TFolderOwner owner;
    owner.path = QFile::decodeName(QByteArray::fromPercentEncoding(lines[1].mid(5)));
    std::memcpy(&owner.created, &bits, sizeof bits);
    return owner;
}

// The folder without its delimiter, as lstat wants it.
QByteArray Bare(const QString& folder)
{
    // With the slash left on, lstat would follow a link to its target, and a link in the folder's
    // place would pass for a folder.
    return QFile::encodeName(folder.endsWith(QLatin1Char('/')) ? folder.chopped(1) : folder);
}
// The line naming the database: its file (device and inode, which a move
// within its file system keeps) and its path then. Readers of the first
// journals pass it over: it has more than two parts.
constexpr char kDatabaseLine[] = "database";

QByteArray JournalLine(const QByteArray& key, const QString& name)
{
    // Encoded parts hold no spaces, so the single space separates them without doubt: key "a b"
    // and name "c d.txt" become "a%20b c%20d.txt".
    return key.toPercentEncoding() + ' ' + QFile::encodeName(name).toPercentEncoding();
}

} // namespace

// What a journal says: the database it was written for, and its lines.
struct TRekeyJournal
{
    // Both stay 0 when the database file could not be stamped; Settle never matches a journal by
    // an inode of 0.
    quint64 device = 0;
    quint64 inode = 0;
    QString database;
    QList<QByteArray> lines; // "key name", as written
};

namespace {

// A journal for the database as its file is now.
TRekeyJournal JournalFor(const QString& database, const QList<QByteArray>& lines)
{
    const std::optional<TFileStamp> file = FileSystem().StampOf(database);
    return {file ? file->device : 0, file ? file->inode : 0,
            QFileInfo(database).absoluteFilePath(), lines};
}

QByteArray JournalText(const TRekeyJournal& journal)
{
    QByteArray text = QByteArray(kJournalHead) + '\n';
    // A journal read without a database line is also written back without one.
    if (!journal.database.isEmpty())
        text += QByteArray(kDatabaseLine) + ' ' + QByteArray::number(journal.device) + ' ' +
                QByteArray::number(journal.inode) + ' ' +
                QFile::encodeName(journal.database).toPercentEncoding() + '\n';
    for (const QByteArray& line : journal.lines)
        text += line + '\n';
    return text;
}

std::optional<TRekeyJournal> ReadJournal(const QString& path)
{
    if (QFileInfo info(path); !info.isFile() || info.isSymLink())
        return std::nullopt;
    QString error;
    const std::unique_ptr<QFile> file = FileSystem().OpenToRead(path, error);
    if (!file)
        return std::nullopt;
    const QList<QByteArray> lines = file->readAll().split('\n');
    if (lines.value(0) != kJournalHead)
        return std::nullopt; // not ours to judge
    TRekeyJournal journal;
    for (const QByteArray& line : lines.mid(1)) {
        const QList<QByteArray> parts = line.split(' ');
        // A database line has four parts and an entry two; the empty piece after the last line
        // break has one and drops out. SettleJournal relies on this when it takes the two parts of
        // a line without counting them.
        if (parts.size() == 4 && parts[0] == kDatabaseLine) {
            journal.device = parts[1].toULongLong();
            journal.inode = parts[2].toULongLong();
            journal.database = QFile::decodeName(QByteArray::fromPercentEncoding(parts[3]));
        } else if (parts.size() == 2) {
            journal.lines << line;
        }
    }
    return journal;
}

bool WriteJournal(const QString& path, const QByteArray& content)
{
    QString error;
    std::unique_ptr<QFile> handle;
    return FileSystem().ReplaceContent(path, content, handle, error);
}

} // namespace

TFolderOwner TFolderOwner::At(const QString& path, double created)
{
    const QFileInfo info(path);
    // Links are resolved, so a database reached by two different paths still has one owner. The
    // result is empty when the file does not exist.
    QString real = info.canonicalFilePath();
    if (real.isEmpty()) {
        // Not there yet: the name in its folder as the folder really is.
        const QString folder = info.absoluteDir().canonicalPath();
        real = folder.isEmpty() ? QDir::cleanPath(info.absoluteFilePath())
                                : folder + QLatin1Char('/') + info.fileName();
    }
    return {real, created};
}

TFolderOwner TFolderOwner::Of(const TRepository& repository)
{
    return At(repository.FileName, repository.Created);
}

bool TFolderOwner::operator==(const TFolderOwner& other) const
{
    // The stamp's bits: a NaN read from a damaged header still equals itself.
    return path == other.path && std::memcmp(&created, &other.created, sizeof created) == 0;
}

TAttachedFiles::TAttachedFiles(const QString& dataFolder, const TFolderOwner& owner)
    : m_dataFolder(dataFolder), m_owner(owner)
{}

QString TAttachedFiles::MarkerName()
{
    return QLatin1String(kPassingPrefix) + QStringLiteral("owner");
}

QByteArray TAttachedFiles::MarkerContent(const TFolderOwner& owner)
{
    return MarkerText(owner);
}

void TAttachedFiles::Mark(const QString& folder) const
{
    // The folder must end in a slash, because the marker's name is appended as it is.
    QString error;
    std::unique_ptr<QFile> handle;
    if (!FileSystem().ReplaceContent(folder + MarkerName(), MarkerText(m_owner), handle, error))
        Fail(QStringLiteral("Cannot write \"%1\": %2").arg(folder + MarkerName(), error));
}

// Tells whose folder the key names. If nothing is there, the default claim comes back. With
// claimUnmarked, an existing folder without a marker is marked for this database and becomes its
// own; failing to write the marker is no error and leaves it Unmarked. A marker that cannot be
// understood gives Other with an empty owner, which callers report as "another database".
TFolderClaim TAttachedFiles::Claim(const QByteArray& key, bool claimUnmarked) const
{
    const QString folder = FolderOf(key);
    struct stat info
    {};
    if (folder.isEmpty() || ::lstat(Bare(folder).constData(), &info) != 0)
        return {};
    // A link or a file in the folder's place is no folder of any database.
    if (!S_ISDIR(info.st_mode))
        return {TFolderClaim::NotAFolder, QString()};
    const QString marker = folder + MarkerName();
    struct stat markerInfo
    {};
    // lstat sees a link itself, even one that leads nowhere, so a link under the marker's name
    // counts as a marker that is present and ends as Other below.
    if (::lstat(QFile::encodeName(marker).constData(), &markerInfo) != 0) {
        if (claimUnmarked && m_owner.IsSet()) {
            try {
                Mark(folder);
                return {TFolderClaim::Own, m_owner.path};
            } catch (const TStorageError&) {
                // Not claimed: it stays no one's, which keeps it from removal.
            }
        }
        return {TFolderClaim::Unmarked, QString()};
    }
    QFile file(marker);
    std::optional<TFolderOwner> owner;
    // Only a regular file is opened, since opening a pipe could block, and the size limit keeps a
    // huge file from being read into memory.
    if (S_ISREG(markerInfo.st_mode) && markerInfo.st_size < 65536 && file.open(QIODevice::ReadOnly))
        owner = ParseMarker(file.readAll());
    // A marker that cannot be read names no one we know: not ours.
    if (!owner)
        return {TFolderClaim::Other, QString()};
    if (m_owner.IsSet() && *owner == m_owner)
        return {TFolderClaim::Own, owner->path};
    return {TFolderClaim::Other, owner->path};
}

TFolderClaim TAttachedFiles::RemoveItemFolder(const QByteArray& key) const
{
    const TFolderClaim claim = Claim(key);
    // A folder without files of its own loses nothing, whoever named it
    // first; one another database has marked stays its.
    if (claim.state == TFolderClaim::Own ||
        (claim.state == TFolderClaim::Unmarked && Names(key).isEmpty()))
        RemoveFolder(key);
    // This is the claim as read before the removal, so Own here does not mean that the folder
    // still exists.
    return claim;
}

QString TAttachedFiles::OriginsFileName() const
{
    return m_dataFolder + QStringLiteral("files.ini");
}

bool TAttachedFiles::IsPlainName(const QString& name)
{
    // Keys and file names are appended to folder paths, so a name like ".." or "a/b" would lead
    // out of the intended folder. A zero character would end the path early in system calls.
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

QString TAttachedFiles::FolderOf(const QByteArray& key) const
{
    // With the data folder "data/" and the key "k1" the result is "data/k1/"; the data folder must
    // bring its own slash. An empty result means that the key has no folder, and callers test for
    // it before using the path.
    const QString name = QFile::decodeName(key);
    if (m_dataFolder.isEmpty() || !IsPlainName(name))
        return QString();
    return m_dataFolder + name + QLatin1Char('/');
}

QStringList TAttachedFiles::Names(const QByteArray& key) const
{
    const QString folder = FolderOf(key);
    if (folder.isEmpty())
        return {};
    // Hidden files are listed as well, because an attachment's name may begin with a dot. Strova's
    // own files, such as the marker and re-keyed copies, are then taken out, so callers see
    // attachments only.
    QStringList names =
        QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    names.removeIf(IsPassingName);
    return names;
}

QString TAttachedFiles::MakeFolder(const QByteArray& key) const
{
    const QString folder = FolderOf(key);
    if (folder.isEmpty())
        throw TStorageError(QStringLiteral("The item's key \"%1\" cannot name a folder")
                                .arg(QFile::decodeName(key))
                                .toStdString());
    struct stat info
    {};
    // This has to be asked before the folder is made, as afterwards the answer would be yes in
    // either case. Only a folder created here is marked; one that was there before keeps its
    // state, and claiming it is left to Claim.
    const bool existed = ::lstat(Bare(folder).constData(), &info) == 0;
    if (!MakePrivateFolder(folder))
        throw TStorageError(
            QStringLiteral("Cannot create the folder \"%1\"").arg(folder).toStdString());
    if (!existed && m_owner.IsSet())
        Mark(folder);
    return folder;
}

QByteArray TAttachedFiles::FreeKey(const QDateTime& moment, const TGroupObject& group,
                                   const std::function<bool(const QByteArray&)>& taken) const
{
    // A key is refused when the caller says it is taken or when something already lies at its
    // folder's place, so that a new item does not inherit leftover files. Without a data folder
    // only the caller's answer counts.
    return TItemObject::FreeKey(moment, group, [&](const QByteArray& key) {
        if (taken && taken(key))
            return true;
        const QString folder = FolderOf(key);
        if (folder.isEmpty())
            return false;
        const QFileInfo there(folder.chopped(1));
        // exists() follows a link and says no when its target is gone, so a dangling link needs
        // its own test. The slash was cut off above so that the link itself is looked at.
        return there.exists() || there.isSymLink();
    });
}

// Copies an item's files and their recorded origins to the folder of another key. On failure the
// whole target folder is removed, so `to` must be a key whose folder held nothing worth keeping,
// as the keys from FreeKey do.
void TAttachedFiles::CopyFolder(const QByteArray& from, const QByteArray& to) const
{
    const QStringList names = Names(from);
    const QString source = FolderOf(from);
    const QString target = MakeFolder(to);
    try {
        for (const QString& name : names) {
            QString error;
            if (!FileSystem().CopyFile(source + name, target + name, error))
                Fail(QStringLiteral("Cannot copy \"%1\": %2").arg(source + name, error));
            const QString origin = Origin(from, name);
            if (!origin.isEmpty())
                RecordOrigin(to, name, origin);
        }
    } catch (...) {
        RemoveFolder(to);
        throw;
    }
}

std::vector<TKeyChange> TAttachedFiles::SeparateFolders(
    const TGroupContainer& groups, const QDateTime& moment,
    const std::function<bool(qint64, qint64)>& progress) const
{
    // The items that have files are gathered first, so that progress can give a total from the
    // start.
    std::vector<TItemObject*> owners;
    for (const auto& group : groups) {
        for (const auto& item : group->Items) {
            if (!Names(item->Key).isEmpty())
                owners.push_back(item.get());
        }
    }
    std::vector<TKeyChange> changes;
    // The items keep their former keys until ApplyKeys runs, so the keys handed out in this run
    // are remembered here.
    QSet<QByteArray> given;
    try {
        for (TItemObject* item : owners) {
            // Progress is asked before each item, starting with 0 done. A refusal throws, and the
            // handler below removes the copies made so far, leaving items and former folders as
            // they were.
            if (progress && !progress(qint64(changes.size()), qint64(owners.size())))
                throw TCancelled();
            const QByteArray key = FreeKey(moment, *item->Group, [&](const QByteArray& candidate) {
                return given.contains(candidate);
            });
            CopyFolder(item->Key, key);
            given.insert(key);
            changes.push_back({item, item->Key, key});
        }
    } catch (...) {
        for (const TKeyChange& change : changes)
            RemoveFolder(change.key);
        throw;
    }
    return changes;
}

void TAttachedFiles::ApplyKeys(const std::vector<TKeyChange>& changes)
{
    // The changes hold plain pointers, so the items must still exist when this or UndoSeparation
    // runs.
    for (const TKeyChange& change : changes)
        change.item->Key = change.key;
}

void TAttachedFiles::UndoSeparation(const std::vector<TKeyChange>& changes) const
{
    // This works whether or not ApplyKeys has run: setting the former key again changes nothing.
    // The former folders are still there, since the separation only copied them.
    for (const TKeyChange& change : changes) {
        RemoveFolder(change.key);
        change.item->Key = change.former;
    }
}

void TAttachedFiles::RemoveFolder(const QByteArray& key) const
{
    const QString folder = FolderOf(key);
    // A link in the folder's place leads elsewhere: nothing there is ours.
    if (folder.isEmpty() || QFileInfo(QDir::cleanPath(folder)).isSymLink())
        return;
    // The listing is not filtered through Names, so the marker and leftover copies go too. Links
    // are left out; as rmdir removes only an empty folder, a link or a subfolder inside keeps the
    // folder in place.
    const QFileInfoList files =
        QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
    for (const QFileInfo& file : files)
        QFile::remove(file.filePath());
    QDir().rmdir(folder);
    if (QFileInfo::exists(OriginsFileName())) {
        QSettings origins(OriginsFileName(), QSettings::IniFormat);
        origins.remove(QFile::decodeName(key));
    }
}

// Prepares the password change without touching the attached files: each one under the old
// password gets a re-keyed copy beside it. Files under a different password or in another
// database's folder are listed as stranded for the caller to report. When there is nothing to
// convert, the run comes back without a journal, and the later steps then have nothing to do.
TRekeyRun TAttachedFiles::StageRekey(const QList<QByteArray>& keys, const QString& database,
                                     const QByteArray& oldPassword, const QByteArray& newPassword,
                                     const std::function<bool(qint64, qint64)>& progress) const
{
    TRekeyRun run;
    run.database = database;
    qint64 total = 0;
    QList<QByteArray> lines;
    const TDigest old = DigestOfText(oldPassword);
    QSet<QByteArray> seen; // a key held twice has its files re-keyed once
    for (const QByteArray& key : keys) {
        if (seen.contains(key))
            continue;
        seen.insert(key);
        const QString folder = FolderOf(key);
        const QStringList names = Names(key);
        if (names.isEmpty())
            continue;
        // Claiming with true marks folders that carry no marker yet, so files without a known
        // owner are treated as this database's.
        if (const TFolderClaim claim = Claim(key, true);
            claim.state == TFolderClaim::Other || claim.state == TFolderClaim::NotAFolder) {
            // Another database's files: its password is not ours to change.
            for (const QString& name : names)
                run.stranded << QFile::decodeName(key) + QLatin1Char('/') + name +
                                    (claim.owner.isEmpty()
                                         ? QStringLiteral(" (in a folder of another database)")
                                         : QStringLiteral(" (in a folder of %1)").arg(claim.owner));
            continue;
        }
        for (const QString& name : names) {
            const std::optional<TDigest> digest = AttachmentDigest(folder + name);
            if (!digest)
                continue; // a plain file has no password to change
            if (!SameDigest(*digest, old)) {
                run.stranded << QFile::decodeName(key) + QLatin1Char('/') + name;
                continue;
            }
            run.staged.append({key, name});
            total += QFileInfo(folder + name).size();
            lines << JournalLine(key, name);
        }
    }
    if (run.staged.isEmpty())
        return run;
    run.journal = JournalOf(database);
    QString error;
    std::unique_ptr<QFile> handle;
    // The journal is written before the first copy, so that a stop at any point leaves no copy
    // that the journal does not name.
    if (!FileSystem().ReplaceContent(run.journal, JournalText(JournalFor(database, lines)), handle,
                                     error))
        Fail(QStringLiteral("Cannot write \"%1\": %2").arg(run.journal, error));
    handle.reset();
    qint64 before = 0;
    try {
        for (const auto& [key, name] : std::as_const(run.staged)) {
            const QString file = FolderOf(key) + name;
            RekeyAttachment(file, oldPassword, newPassword, PassingName(file, QStringLiteral("rekey")),
                            [&](qint64 done) { return !progress || progress(before + done, total); });
            before += QFileInfo(file).size();
        }
    } catch (...) {
        AbandonRekey(run);
        throw;
    }
    return run;
}

void TAttachedFiles::NoteDatabaseSaved(const TRekeyRun& run) const
{
    // Saving may put a new file in the old one's place, with a new inode. Stamping the journal
    // again lets Settle recognise the database if it is moved later. The entries are kept as they
    // were.
    if (const std::optional<TRekeyJournal> journal = ReadJournal(run.journal))
        (void)WriteJournal(run.journal, JournalText(JournalFor(run.database, journal->lines)));
}

QString TAttachedFiles::CommitRekey(const TRekeyRun& run) const
{
    NoteDatabaseSaved(run);
    QString failure;
    // One failure does not stop the rest: the remaining copies are still moved, and the first
    // failure is returned. The journal then stays, so that Settle can try again. An empty result
    // means that all went over.
    for (const auto& [key, name] : run.staged) {
        const QString file = FolderOf(key) + name;
        if (!MoveOver(PassingName(file, QStringLiteral("rekey")), file) && failure.isEmpty())
            failure = QStringLiteral("Cannot write \"%1\": %2")
                          .arg(file, QString::fromLocal8Bit(std::strerror(errno)));
    }
    if (failure.isEmpty() && !run.journal.isEmpty())
        QFile::remove(run.journal);
    return failure;
}

void TAttachedFiles::AbandonRekey(const TRekeyRun& run) const
{
    // The copies go before the journal, so that if this is cut short the journal still names what
    // is left. This suits only a database that still has its former password, since the copies are
    // the only files under the new one.
    for (const auto& [key, name] : run.staged)
        QFile::remove(PassingName(FolderOf(key) + name, QStringLiteral("rekey")));
    if (!run.journal.isEmpty())
        QFile::remove(run.journal);
}

QString TAttachedFiles::JournalOf(const QString& database) const
{
    // The name comes from a digest of the absolute path, so databases sharing a data folder have
    // separate journals. A moved database gives another name, which is why Settle also compares
    // device and inode.
    return PassingName(
        m_dataFolder + DigestName(QFile::encodeName(QFileInfo(database).absoluteFilePath())),
        QStringLiteral("journal"));
}

void TAttachedFiles::Settle(const QString& database, const TGroupContainer& groups,
                            const QByteArray& password) const
{
    // Most opens find no journal: the keys are gathered only for one.
    std::optional<QSet<QByteArray>> keys;
    Settle(
        database,
        [&](const QByteArray& key) {
            if (!keys) {
                const QList<QByteArray> all = groups.ItemKeys();
                keys.emplace(all.begin(), all.end());
            }
            return keys->contains(key);
        },
        password);
}

QStringList TAttachedFiles::Journals() const
{
    QStringList journals;
    const QString suffix = QStringLiteral("~journal");
    for (const QString& name :
         QDir(m_dataFolder)
             .entryList({QLatin1String(kPassingPrefix) + QLatin1Char('*') + suffix},
                        QDir::Files | QDir::Hidden | QDir::System))
        journals << m_dataFolder + name;
    return journals;
}

void TAttachedFiles::Settle(const QString& database,
                            const std::function<bool(const QByteArray&)>& holds,
                            const QByteArray& password) const
{
    // A journal cut off while being written names nothing yet.
    QFile::remove(PassingName(JournalOf(database), QStringLiteral("new")));
    // The journal written at this path, or one whose database was moved
    // here since: the same file (a move within a file system keeps it).
    const std::optional<TFileStamp> file = FileSystem().StampOf(database);
    for (const QString& journalName : Journals()) {
        const std::optional<TRekeyJournal> journal = ReadJournal(journalName);
        if (!journal)
            continue;
        // Inode numbers are unique only within one file system, so the device has to match too.
        const bool same = file && journal->inode != 0 && journal->device == file->device &&
                          journal->inode == file->inode;
        if (journalName == JournalOf(database) || same)
            SettleJournal(journalName, *journal, holds, password);
    }
}

void TAttachedFiles::SettleJournal(const QString& journalName, const TRekeyJournal& journal,
                                   const std::function<bool(const QByteArray&)>& holds,
                                   const QByteArray& password) const
{
    TRekeyJournal waiting = journal;
    // The database's part of the journal is kept, and only entries that cannot be settled yet are
    // put back.
    waiting.lines.clear();
    bool anySettled = false;
    for (const QByteArray& line : journal.lines) {
        const QList<QByteArray> parts = line.split(' ');
        const QByteArray key = QByteArray::fromPercentEncoding(parts[0]);
        const QString name = QFile::decodeName(QByteArray::fromPercentEncoding(parts[1]));
        const QString folder = FolderOf(key);
        if (folder.isEmpty() || !IsPlainName(name))
            continue;
        const QString file = folder + name;
        const QString copy = PassingName(file, QStringLiteral("rekey"));
        // No copy means that it was already moved over or never written, so nothing is left to do
        // for this entry.
        bool settled = !QFileInfo::exists(copy);
        // The password tells which side of the save the stop fell on. Say it was changed from A to
        // B: if the database now opens with B, the copy accepts B and replaces the file; if it
        // still opens with A, the copy refuses A, the file accepts it, and the copy is deleted. If
        // neither accepts it, or the database does not hold the key, both files stay and the entry
        // waits.
        if (!settled && holds(key)) {
            if (AttachmentHasPassword(copy, password))
                settled = MoveOver(copy, file); // the database took the new password
            else if (!QFileInfo::exists(file) || AttachmentHasPassword(file, password))
                settled = QFile::remove(copy); // it kept the former one
        }
        if (settled) {
            anySettled = true;
            QFile::remove(PassingName(copy, QStringLiteral("new")));
        } else {
            waiting.lines << line;
        }
    }
    // The journal goes once nothing waits, and is rewritten only when it became shorter.
    if (waiting.lines.isEmpty())
        QFile::remove(journalName);
    else if (anySettled)
        (void)WriteJournal(journalName, JournalText(waiting));
}

QStringList TAttachedFiles::JournalsOfMissingDatabases() const
{
    QStringList missing;
    for (const QString& journalName : Journals()) {
        const std::optional<TRekeyJournal> journal = ReadJournal(journalName);
        // A journal without a database line names no path to look for, so it is passed over.
        if (journal && !journal->database.isEmpty() && !QFileInfo::exists(journal->database))
            missing << journal->database;
    }
    return missing;
}

void TAttachedFiles::Attach(const QByteArray& key, const QString& source,
                            const QByteArray& password, const TProgress& progress) const
{
    const QFileInfo info(source);
    if (IsPassingName(info.fileName()))
        Fail(QStringLiteral("\"%1\": names beginning with \"%2\" are kept for Strova's own files")
                 .arg(info.fileName(), QLatin1String(kPassingPrefix)));
    const TFolderClaim claim = Claim(key, true);
    const QString folder = MakeFolder(key);
    // Another database's file is not ours to replace.
    if ((claim.state == TFolderClaim::Other || claim.state == TFolderClaim::NotAFolder) &&
        QFileInfo::exists(folder + info.fileName()))
        Fail(QStringLiteral("\"%1\" is not replaced: the item's folder belongs to %2")
                 .arg(info.fileName(), claim.owner.isEmpty() ? QStringLiteral("another database")
                                                             : claim.owner));
    PackAttachment(source, folder + info.fileName(), password, progress);
    // The origin is recorded once the file is packed; if this throws, the attachment itself is
    // already in place.
    RecordOrigin(key, info.fileName(), info.absolutePath() + QLatin1Char('/'));
}

void TAttachedFiles::AttachContent(const QByteArray& key, const QString& name,
                                   const QByteArray& content, const QByteArray& password) const
{
    // Here the name comes from the caller and not from a file's path, so it has to be checked
    // before it is joined to the folder. No origin is recorded, as the content came from memory.
    if (!IsPlainName(name))
        Fail(QStringLiteral("\"%1\" is no file name").arg(name));
    if (IsPassingName(name))
        Fail(QStringLiteral("\"%1\": names beginning with \"%2\" are kept for Strova's own files")
                 .arg(name, QLatin1String(kPassingPrefix)));
    const TFolderClaim claim = Claim(key, true);
    const QString folder = MakeFolder(key);
    // Another database's file is not ours to replace.
    if ((claim.state == TFolderClaim::Other || claim.state == TFolderClaim::NotAFolder) &&
        QFileInfo::exists(folder + name))
        Fail(QStringLiteral("\"%1\" is not replaced: the item's folder belongs to %2")
                 .arg(name, claim.owner.isEmpty() ? QStringLiteral("another database")
                                                  : claim.owner));
    QBuffer source;
    source.setData(content);
    source.open(QIODevice::ReadOnly);
    PackAttachment(source, name, folder + name, password);
}

QString TAttachedFiles::Origin(const QByteArray& key, const QString& name) const
{
    // An empty result means that no origin is known, which CopyFolder takes as nothing to carry
    // over.
    if (!QFileInfo::exists(OriginsFileName()))
        return QString();
    QSettings origins(OriginsFileName(), QSettings::IniFormat);
    origins.beginGroup(QFile::decodeName(key));
    return origins.value(name).toString();
}

void TAttachedFiles::RecordOrigin(const QByteArray& key, const QString& name,
                                  const QString& folder) const
{
    // The file is created before QSettings opens it, as QSettings would otherwise create it
    // without the private permissions.
    CreatePrivateIfMissing(OriginsFileName());
    QSettings origins(OriginsFileName(), QSettings::IniFormat);
    origins.beginGroup(QFile::decodeName(key));
    origins.setValue(name, folder);
    origins.endGroup();
    // QSettings writes late by itself; syncing now makes a failed write show in status() while it
    // can still be reported.
    origins.sync();
    if (origins.status() != QSettings::NoError)
        throw TStorageError(
            QStringLiteral("Cannot write \"%1\"").arg(OriginsFileName()).toStdString());
}

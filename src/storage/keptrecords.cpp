/*
 * Former versions, deleted items and deleted groups are each kept as one packed JSON file in a
 * folder whose name is derived from the owner's path and creation value. The file name serves as
 * the index: a kind prefix, the encoded item key or the group id, then a UTC stamp, so pruning
 * works from names alone. Records go out through Write and come back through Read, and their ids
 * are set from the file name or the item key after parsing. No listing is cached, so the folder is
 * the only state that changes between calls.
 */
#include "keptrecords.h"

#include "attachment.h"
#include "daycount.h"
#include "errors.h"
#include "filesystem.h"
#include "md5.h"
#include "model.h"
#include "securebuffer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <cstring>

namespace {

// Names carry the moment they were written (UTC), so that what is past its
// time goes without a look inside.
constexpr char kStampFormat[] = "yyyyMMddHHmmsszzz";
// The format gives 4+2+2+2+2+2+3 = 17 digits; MomentOfName cuts at this length to drop a suffix
// that Write may have added.
constexpr int kStampLength = 17;

constexpr char kVersionPrefix[] = "v.";
constexpr char kItemPrefix[] = "d.";
constexpr char kGroupPrefix[] = "g.";

QString Stamp(const QDateTime& moment)
{
    return moment.toUTC().toString(QLatin1String(kStampFormat));
}

// A key as part of a name: no full stop, which parts the name.
QString KeyPart(const QByteArray& key)
{
    // The second argument forces the full stop to be encoded too: "a.b" becomes "a%2Eb", so a name
    // still splits into exactly three parts.
    return QString::fromLatin1(key.toPercentEncoding(QByteArray(), "."));
}

// The closing full stop matters: without it the prefix for key "ab" would also match the versions
// of key "abc".
QString VersionPrefix(const QByteArray& key)
{
    return QLatin1String(kVersionPrefix) + KeyPart(key) + QLatin1Char('.');
}

// The key and the moment a record's name holds.
QByteArray KeyOfName(const QString& name)
{
    const QStringList parts = name.split(QLatin1Char('.'));
    // A name without exactly three parts gives an empty key, which DiscardName skips.
    return parts.size() == 3 ? QByteArray::fromPercentEncoding(parts[1].toLatin1()) : QByteArray();
}

std::optional<QDateTime> MomentOfName(const QString& name)
{
    // The stamp is the last part; taking 17 characters turns a stamp ending in "-1" back into
    // plain digits.
    const QString stamp = name.section(QLatin1Char('.'), -1).left(kStampLength);
    const QDateTime local = QDateTime::fromString(stamp, QLatin1String(kStampFormat));
    if (!local.isValid())
        return std::nullopt;
    // The digits were written in UTC but parsed without a zone, so the same date and time are
    // labelled UTC here, not converted.
    return QDateTime(local.date(), local.time(), Qt::UTC);
}

// A name whose moment cannot be read counts as not older, so age alone never removes it.
bool OlderThan(const QString& name, const QDateTime& cutoff)
{
    const std::optional<QDateTime> moment = MomentOfName(name);
    return moment && *moment < cutoff;
}

} // namespace

TKeptRecords::TKeptRecords(const QString& dataFolder, const TFolderOwner& owner,
                           const QByteArray& password)
    : m_dataFolder(dataFolder), m_owner(owner), m_password(password)
{}

QByteArray TKeptRecords::FolderKeyOf(const TFolderOwner& owner)
{
    quint64 bits = 0;
    static_assert(sizeof bits == sizeof owner.created);
    // The exact bit pattern goes into the name, so no rounding in a number's text form can make
    // two different creation values share a folder.
    std::memcpy(&bits, &owner.created, sizeof bits);
    // Named by the database, never by anything it holds.
    const QString name =
        DigestName(QFile::encodeName(owner.path) + '\n' + QByteArray::number(bits, 16));
    return QFile::encodeName(PassingName(name, QStringLiteral("kept")));
}

QByteArray TKeptRecords::FolderKey() const
{
    return m_owner.IsSet() ? FolderKeyOf(m_owner) : QByteArray();
}

QString TKeptRecords::Folder() const
{
    if (m_dataFolder.isEmpty() || !m_owner.IsSet())
        return QString();
    return TAttachedFiles(m_dataFolder, m_owner).FolderOf(FolderKey());
}

QStringList TKeptRecords::Names(const QString& prefix) const
{
    const QString folder = Folder();
    if (folder.isEmpty())
        return {};
    QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    names.removeIf([&](const QString& name) { return !name.startsWith(prefix); });
    // Stamps have a fixed width and start with the year, so reversed name order is newest first
    // within one key. Across keys the order follows the encoded key, not the time, which is why
    // Deleted sorts again.
    std::reverse(names.begin(), names.end()); // the newest first
    return names;
}

QString TKeptRecords::Write(const QString& name, const QByteArray& json) const
{
    const QString folder = TAttachedFiles(m_dataFolder, m_owner).MakeFolder(FolderKey());
    QString unique = name;
    // Two records of one key in the same millisecond would share a name, so the second gets "-1",
    // the next "-2". The link test is needed because exists() follows a link and reports false
    // when its target is gone.
    for (int n = 1; QFileInfo::exists(folder + unique) || QFileInfo(folder + unique).isSymLink();
         ++n)
        unique = name + QLatin1Char('-') + QString::number(n);
    PackAttachmentData(json, folder + unique, m_password);
    return unique;
}

std::optional<QByteArray> TKeptRecords::Read(const QString& name) const
{
    try {
        return UnpackAttachmentData(Folder() + name, m_password);
    } catch (const TStorageError&) {
        return std::nullopt; // a damaged record is no record
    }
}

// The new version is written before older ones are pruned, so a Write that throws costs no version
// already kept.
void TKeptRecords::KeepVersion(const TKeptItem& former, const TKeptItem& after,
                               const TKeepingLimits& limits, const QDateTime& moment) const
{
    if (limits.versions <= 0 || Folder().isEmpty())
        return;
    TItemVersion version;
    version.item = former;
    version.changed = TKeptItem::Changed(former, after);
    if (version.changed.isEmpty())
        return; // saved as it was: nothing to go back to
    version.replaced = daycount::FromDateTime(moment);
    QByteArray json = VersionJson(version);
    // Declared before Write so that the guard's destructor also runs when Write throws.
    const TWipeOnExit wipe(json);
    Write(VersionPrefix(former.key) + Stamp(moment), json);
    PruneVersions(limits, moment);
}

std::vector<TItemVersion> TKeptRecords::Versions(const QByteArray& key) const
{
    std::vector<TItemVersion> versions;
    for (const QString& name : Names(VersionPrefix(key))) {
        std::optional<QByteArray> json = Read(name);
        if (!json)
            continue;
        std::optional<TItemVersion> version = VersionFromJson(*json);
        // Comes before the check so that text which failed to parse is wiped as well.
        WipeOwned(*json);
        if (!version)
            continue;
        version->id = name;
        versions.push_back(std::move(*version));
    }
    return versions;
}

bool TKeptRecords::RemoveVersion(const QString& id) const
{
    // The id is appended to the folder path, so it must be a plain name; the prefix keeps this
    // call from removing a deleted item's or group's record.
    if (!id.startsWith(QLatin1String(kVersionPrefix)) || !TAttachedFiles::IsPlainName(id))
        return false;
    return QFile::remove(Folder() + id);
}

void TKeptRecords::RemoveVersions(const QByteArray& key) const
{
    for (const QString& name : Names(VersionPrefix(key)))
        QFile::remove(Folder() + name);
}

void TKeptRecords::PruneVersions(const TKeepingLimits& limits, const QDateTime& moment) const
{
    const QDateTime cutoff = moment.addDays(-limits.versionDays);
    QHash<QByteArray, int> kept; // per key, the newest first
    for (const QString& name : Names(QLatin1String(kVersionPrefix))) {
        // A key seen for the first time starts at 0. With a limit of 10 and 12 recent versions,
        // the first ten are counted and the two oldest go; a limit of 0 removes every version.
        int& count = kept[KeyOfName(name)];
        if (count >= limits.versions || (limits.versionDays > 0 && OlderThan(name, cutoff)))
            QFile::remove(Folder() + name);
        else
            ++count;
    }
}

// Unless it is a whole group, the record must hold at least one item, since the first item's key
// names the file.
TDeletedRecord TKeptRecords::KeepDeleted(TDeletedRecord record, const QDateTime& moment) const
{
    // Throws where KeepVersion returns quietly, so the caller learns that the deleted data was not
    // kept.
    if (Folder().isEmpty())
        throw TStorageError("There is no data folder to keep the deleted item in");
    record.deleted = daycount::FromDateTime(moment);
    QByteArray json = DeletedJson(record);
    const TWipeOnExit wipe(json);
    if (record.wholeGroup) {
        // The id is the name Write returns, not the one asked for, because a suffix may have been
        // added.
        record.id = Write(QLatin1String(kGroupPrefix) + QString::number(record.group.id) +
                              QLatin1Char('.') + Stamp(moment),
                          json);
    } else {
        (void)Write(QLatin1String(kItemPrefix) + KeyPart(record.items.front().key) +
                        QLatin1Char('.') + Stamp(moment),
                    json);
        record.id = FromStored(record.items.front().key);
    }
    return record;
}

std::optional<TDeletedRecord> TKeptRecords::ReadDeleted(const QString& name) const
{
    std::optional<QByteArray> json = Read(name);
    if (!json)
        return std::nullopt;
    std::optional<TDeletedRecord> record = DeletedFromJson(*json);
    WipeOwned(*json);
    if (!record)
        return std::nullopt;
    // Rebuilds the id by the same rule as KeepDeleted, so an id from either one can be passed to
    // FindDeleted, Forget or Discard.
    record->id = record->wholeGroup ? name : FromStored(record->items.front().key);
    return record;
}

std::vector<TDeletedRecord> TKeptRecords::Deleted() const
{
    std::vector<TDeletedRecord> records;
    for (const char* prefix : {kItemPrefix, kGroupPrefix}) {
        for (const QString& name : Names(QLatin1String(prefix))) {
            if (std::optional<TDeletedRecord> record = ReadDeleted(name))
                records.push_back(std::move(*record));
        }
    }
    // Merges the item and group listings into one order by time; records with equal times keep
    // their listing order.
    std::stable_sort(
        records.begin(), records.end(),
        [](const TDeletedRecord& a, const TDeletedRecord& b) { return a.deleted > b.deleted; });
    return records;
}

// A group's id is already its file name and only needs checking. An item's id is its key, which
// may have several records if it was deleted more than once; the newest is chosen, and an empty
// name means there is none.
QString TKeptRecords::DeletedName(const QString& id) const
{
    if (id.startsWith(QLatin1String(kGroupPrefix)))
        return TAttachedFiles::IsPlainName(id) && QFileInfo::exists(Folder() + id) ? id : QString();
    const QStringList names =
        Names(QLatin1String(kItemPrefix) + KeyPart(ToStored(id)) + QLatin1Char('.'));
    return names.value(0);
}

std::optional<TDeletedRecord> TKeptRecords::FindDeleted(const QString& id) const
{
    const QString name = DeletedName(id);
    return name.isEmpty() ? std::nullopt : ReadDeleted(name);
}

bool TKeptRecords::Forget(const QString& id) const
{
    const QString name = DeletedName(id);
    return !name.isEmpty() && QFile::remove(Folder() + name);
}

void TKeptRecords::DiscardName(const QString& name,
                               const std::function<bool(const QByteArray&)>& holds) const
{
    QList<QByteArray> keys;
    if (const std::optional<TDeletedRecord> record = ReadDeleted(name)) {
        for (const TKeptItem& item : record->items)
            keys << item.key;
    } else if (name.startsWith(QLatin1String(kItemPrefix))) {
        // An unreadable item record still gives its key through its name. A group's name holds
        // only the group id, so an unreadable group yields no keys and only its record goes.
        keys << KeyOfName(name);
    }
    const TAttachedFiles files(m_dataFolder, m_owner);
    for (const QByteArray& key : std::as_const(keys)) {
        // An empty `holds` means no key is in use again, so the versions and folder of each
        // non-empty key go.
        if (key.isEmpty() || (holds && holds(key)))
            continue;
        RemoveVersions(key);
        files.RemoveItemFolder(key);
    }
    // The record goes last: if an earlier step throws, it is still there to supply the keys for
    // another attempt.
    QFile::remove(Folder() + name);
}

bool TKeptRecords::Discard(const QString& id,
                           const std::function<bool(const QByteArray&)>& holds) const
{
    const QString name = DeletedName(id);
    if (name.isEmpty())
        return false;
    DiscardName(name, holds);
    return true;
}

void TKeptRecords::Expire(const TKeepingLimits& limits,
                          const std::function<bool(const QByteArray&)>& holds,
                          const QDateTime& moment) const
{
    const QDateTime cutoff = moment.addDays(-std::max(limits.deletedDays, 0));
    for (const char* prefix : {kItemPrefix, kGroupPrefix}) {
        for (const QString& name : Names(QLatin1String(prefix))) {
            // The comparison is strict: with 30 days, a record exactly 30 days old stays and one a
            // millisecond older goes. With zero or fewer days the age is not looked at.
            if (limits.deletedDays <= 0 || OlderThan(name, cutoff))
                DiscardName(name, holds);
        }
    }
}

QList<QByteArray> TKeptRecords::RekeyKeys() const
{
    if (Folder().isEmpty() || !QFileInfo(Folder()).isDir())
        return {};
    // The store's own folder must stay first, because RemoveAll skips it with mid(1). The rest may
    // repeat a key that was deleted more than once.
    QList<QByteArray> keys{FolderKey()};
    for (const QString& name : Names(QLatin1String(kItemPrefix)))
        keys << KeyOfName(name);
    // A group's item keys appear only inside its record, so these have to be unpacked with the
    // current password.
    for (const QString& name : Names(QLatin1String(kGroupPrefix))) {
        if (const std::optional<TDeletedRecord> record = ReadDeleted(name)) {
            for (const TKeptItem& item : record->items)
                keys << item.key;
        }
    }
    return keys;
}

void TKeptRecords::RemoveAll() const
{
    if (Folder().isEmpty())
        return;
    const TAttachedFiles files(m_dataFolder, m_owner);
    // Collected before the store's folder goes, since the keys are read from the records in it.
    const QList<QByteArray> keys = RekeyKeys();
    for (const QByteArray& key : keys.mid(1))
        files.RemoveItemFolder(key);
    files.RemoveFolder(FolderKey());
}

void TKeptRecords::CopyTo(const TKeptRecords& target, const std::vector<TKeyChange>& changes,
                          const QDateTime& moment) const
{
    if (Folder().isEmpty() || target.Folder().isEmpty() || !QFileInfo(Folder()).isDir())
        return;
    QHash<QByteArray, QByteArray> keys;
    // Keys already taken in the copy; FreeKey is given this test so that a deleted item does not
    // receive the key of a live one.
    QSet<QByteArray> given;
    for (const TKeyChange& change : changes) {
        keys.insert(change.former, change.key);
        given.insert(change.key);
    }
    const TAttachedFiles here(m_dataFolder, m_owner);
    const TAttachedFiles there(m_dataFolder, target.m_owner);
    for (const char* prefix : {kItemPrefix, kGroupPrefix}) {
        for (const QString& name : Names(QLatin1String(prefix))) {
            std::optional<TDeletedRecord> record = ReadDeleted(name);
            if (!record)
                continue;
            // A deleted item's files are the copy's own too.
            for (TKeptItem& item : record->items) {
                // An item without attached files keeps its key, as there is no folder to separate
                // from the original's.
                if (here.Names(item.key).isEmpty())
                    continue;
                const std::unique_ptr<TGroupObject> group = record->group.Make();
                // Make leaves the group without an Id, so the kept one is set before FreeKey
                // receives the group.
                group->Id = record->group.id;
                const QByteArray key = there.FreeKey(
                    moment, *group, [&](const QByteArray& k) { return given.contains(k); });
                there.CopyFolder(item.key, key);
                given.insert(key);
                // The version loop below looks up this mapping, so the deleted records have to be
                // handled first for their versions to follow the new key.
                keys.insert(item.key, key);
                item.key = key;
            }
            QByteArray json = DeletedJson(*record);
            const TWipeOnExit wipe(json);
            const QString stamp = name.section(QLatin1Char('.'), -1);
            // A group's name holds its unchanged id and can be reused; an item's name is rebuilt
            // because its key may have changed, with the old stamp kept so that it expires at the
            // same time.
            target.Write(record->wholeGroup
                             ? name
                             : QLatin1String(kItemPrefix) + KeyPart(record->items.front().key) +
                                   QLatin1Char('.') + stamp,
                         json);
        }
    }
    // Needed even after the loop above, which writes nothing when there are no readable deleted
    // records.
    const QString targetFolder = there.MakeFolder(target.FolderKey());
    for (const QString& name : Names(QLatin1String(kVersionPrefix))) {
        const QByteArray key = KeyOfName(name);
        // A key without a mapping stays as it is.
        const QString copy =
            VersionPrefix(keys.value(key, key)) + name.section(QLatin1Char('.'), -1);
        QString error;
        // Versions are copied as packed files, still under this store's password, whereas the
        // deleted records above were packed anew under the target's.
        if (!FileSystem().CopyFile(Folder() + name, targetFolder + copy, error))
            throw TStorageError(
                QStringLiteral("Cannot copy \"%1\": %2").arg(Folder() + name, error).toStdString());
    }
}

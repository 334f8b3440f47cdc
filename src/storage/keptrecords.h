#pragma once

#include "attachedfiles.h"
#include "keptrecord.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

// How much is kept: the versions of an item (at most so many, none older
// than so many days) and deleted items (so many days). No versions, or no
// days for deleted items, keeps none; no days for versions sets no age.
struct TKeepingLimits
{
    int versions = 10;
    int versionDays = 365;
    int deletedDays = 30;
};

// What a database keeps beside itself of what was changed or deleted in
// it: former versions of its items, and deleted items and groups. Like the
// attached files they lie in the data folder, in a folder of the database's
// own whose name no item's folder and no user's file can have, each record
// an attachment container (written under the database's password) holding
// a JSON description. Deleted items keep their folders of attached files
// where they are until they expire.
class TKeptRecords
{
public:
    // `dataFolder` ends with its delimiter; `password` as stored.
    TKeptRecords(const QString& dataFolder, const TFolderOwner& owner, const QByteArray& password);

    // The store's folder for a database, with its delimiter; empty without
    // a data folder or an owner.
    QString Folder() const;
    // Its name in the data folder: what the attached files' re-key and
    // journal know it by.
    QByteArray FolderKey() const;
    static QByteArray FolderKeyOf(const TFolderOwner& owner);

    // Keeps `former` as the version `after` replaces (nothing when no value
    // changed) at `moment`; the
    // versions beyond `limits` go. Throws TStorageError when it cannot be
    // written (nothing is changed then).
    void KeepVersion(const TKeptItem& former, const TKeptItem& after, const TKeepingLimits& limits,
                     const QDateTime& moment = QDateTime::currentDateTime()) const;
    // The item's versions, the newest first; one that cannot be read under
    // the password is left out.
    std::vector<TItemVersion> Versions(const QByteArray& key) const;
    bool RemoveVersion(const QString& id) const;
    void RemoveVersions(const QByteArray& key) const;
    // The versions beyond `limits` go, of every item.
    void PruneVersions(const TKeepingLimits& limits,
                       const QDateTime& moment = QDateTime::currentDateTime()) const;

    // Keeps a deleted item or group (its id is given here). Throws
    // TStorageError when it cannot be written.
    TDeletedRecord KeepDeleted(TDeletedRecord record,
                               const QDateTime& moment = QDateTime::currentDateTime()) const;
    // The deleted items and groups, the last deleted first.
    std::vector<TDeletedRecord> Deleted() const;
    std::optional<TDeletedRecord> FindDeleted(const QString& id) const;
    // The record goes (it was restored); its items' versions and files stay.
    bool Forget(const QString& id) const;
    // The record goes for good now, with its items' versions and folders
    // of attached files as Expire takes them.
    bool Discard(const QString& id, const std::function<bool(const QByteArray&)>& holds) const;
    // Deleted records older than `limits` allow go, with the versions and
    // the folders of attached files of their items, unless `holds` says the
    // database has an item of that key again (or the folder is another
    // database's).
    void Expire(const TKeepingLimits& limits, const std::function<bool(const QByteArray&)>& holds,
                const QDateTime& moment = QDateTime::currentDateTime()) const;

    // What a password change re-keys beside the items' folders: the
    // store's folder and the folders of deleted items.
    QList<QByteArray> RekeyKeys() const;
    // Everything the store holds goes, with the folders of deleted items
    // that are the database's.
    void RemoveAll() const;
    // For a copy of the database (Save As) owned by `target`'s owner: every
    // record copied, the versions following `changes` (the items' new
    // keys); a deleted item with attached files gets a folder of its own
    // for the copy. Throws TStorageError; what was copied stays (the copy's
    // own store).
    void CopyTo(const TKeptRecords& target, const std::vector<TKeyChange>& changes,
                const QDateTime& moment = QDateTime::currentDateTime()) const;

private:
    QStringList Names(const QString& prefix) const;
    QString Write(const QString& name, const QByteArray& json) const;
    std::optional<QByteArray> Read(const QString& name) const;
    std::optional<TDeletedRecord> ReadDeleted(const QString& name) const;
    QString DeletedName(const QString& id) const;
    void DiscardName(const QString& name,
                     const std::function<bool(const QByteArray&)>& holds) const;

    QString m_dataFolder;
    TFolderOwner m_owner;
    QByteArray m_password;
};

#pragma once

#include "attachment.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class TGroupContainer;
class TGroupObject;
class TItemObject;
class TRepository;

// The database an item's folder belongs to: where it lies and when it was
// created. A plain copy of the file (a backup, a synced duplicate) has the
// same content and keys but another path, so it never owns the folders its
// items name; a new database at the same path has another creation stamp.
struct TFolderOwner
{
    QString path; // absolute, links resolved
    double created = 0;

    static TFolderOwner Of(const TRepository& repository);
    // For a database at `path` (which need not exist yet) created at `created`.
    static TFolderOwner At(const QString& path, double created);
    bool IsSet() const { return !path.isEmpty(); }
    bool operator==(const TFolderOwner& other) const;
};

// Whom an item's folder belongs to, as seen by one database.
struct TFolderClaim
{
    enum TState
    {
        NoFolder, // nothing there to protect
        Own,
        Unmarked, // made before folders were marked, or by hand: no one's yet
        Other,    // another database's (or a marker that cannot be read)
        NotAFolder, // a link or a file in the folder's place: no one's to empty
    } state = NoFolder;
    QString owner; // the other database's path, for messages; may be empty
};
struct TRekeyJournal;

// An item's key changed for a copy of the database: its former key and its
// new one.
struct TKeyChange
{
    TItemObject* item;
    QByteArray former;
    QByteArray key;
};

// A change of the attached files' password in steps that a kill at any
// moment cannot strand: each file is re-keyed into a passing copy beside it
// (all of them named first in a journal), the database is then saved under
// the new password, and only then do the copies take the files' places.
struct TRekeyRun
{
    QString database;
    QString journal;
    // The item's key and the file's name of every copy made.
    QList<QPair<QByteArray, QString>> staged;
    // "key/name" of each file written under yet another password: left as
    // it is.
    QStringList stranded;
};

// The files attached to the items of a database. They lie outside it: one
// folder per item under the data folder, named by the item's key, each file
// there an attachment under the name of its source; "files.ini" beside the
// folders remembers where each file came from.
class TAttachedFiles
{
public:
    // `dataFolder` ends with its delimiter. With an owner, folders made
    // here are marked as that database's, and only its folders are emptied
    // or re-keyed.
    explicit TAttachedFiles(const QString& dataFolder, const TFolderOwner& owner = {});

    QString DataFolder() const { return m_dataFolder; }
    QString OriginsFileName() const;

    // The item's folder with its delimiter; empty when the key cannot name a
    // folder of its own inside the data folder (a damaged or crafted
    // database must not reach elsewhere).
    QString FolderOf(const QByteArray& key) const;
    // The names of the item's files, sorted; none without its folder.
    QStringList Names(const QByteArray& key) const;
    // Whether `name` is a file name alone (no folder, not "." or "..").
    static bool IsPlainName(const QString& name);

    // Makes the item's folder, private, with the folders above it (marked
    // as the owner's when it is new); returns it. Throws TStorageError when
    // it cannot be made.
    QString MakeFolder(const QByteArray& key) const;

    // Whom the item's folder belongs to, for this owner. With
    // `claimUnmarked`, a folder no database has claimed yet becomes the
    // owner's (what a write into it on the owner's behalf does).
    TFolderClaim Claim(const QByteArray& key, bool claimUnmarked = false) const;
    // Removes the item's folder when it is the owner's, or holds no file;
    // otherwise leaves it to the database it belongs to. The claim found.
    TFolderClaim RemoveItemFolder(const QByteArray& key) const;
    // Packs `source` into the item's folder under the source's name with
    // `password` (replacing an attachment of that name) and records the
    // source's folder. Throws TStorageError; nothing of the item's other
    // files is touched then.
    void Attach(const QByteArray& key, const QString& source, const QByteArray& password,
                const TProgress& progress = {}) const;
    // Packs `content` as the attachment `name` of the item in the same way
    // (an import's file, which came from no folder: no origin is recorded).
    void AttachContent(const QByteArray& key, const QString& name, const QByteArray& content,
                       const QByteArray& password) const;

    // The first key from `moment` on, a second later each time, that a new
    // item of `group` may take: one no item there and no folder has, and
    // that `taken` (when given) does not refuse.
    QByteArray FreeKey(const QDateTime& moment, const TGroupObject& group,
                       const std::function<bool(const QByteArray&)>& taken = {}) const;
    // Copies the files of the item with key `from` (and where they came
    // from) into a new folder for the key `to`. Throws TStorageError; then
    // nothing of the new folder is left.
    void CopyFolder(const QByteArray& from, const QByteArray& to) const;
    // Finds for each item of `groups` that has files a key of its own from
    // `moment` on and copies its folder there: what a copy of the database
    // (Save As) needs, so that the two never share a file. The items keep
    // their keys until ApplyKeys. `progress` hears the items done of those
    // with files. Throws TStorageError (TCancelled when stopped); then no
    // new folder is left.
    std::vector<TKeyChange> SeparateFolders(const TGroupContainer& groups, const QDateTime& moment,
                                            const std::function<bool(qint64, qint64)>& progress = {}) const;
    static void ApplyKeys(const std::vector<TKeyChange>& changes);
    // Takes such a change back: the former keys, the new folders gone.
    void UndoSeparation(const std::vector<TKeyChange>& changes) const;
    // Removes the item's folder with its files (what an item that never came
    // to be had added), whoever it belongs to; folders and links inside are
    // left alone.
    void RemoveFolder(const QByteArray& key) const;

    // The first step of a password change for the database `database`:
    // copies of the items' files under `newPassword`, each beside its file.
    // The files of a folder that belongs to another database keep their
    // password (named in `stranded`); a folder no one claimed is claimed.
    // `progress` hears the bytes done of the total and may stop the work.
    // Throws TStorageError (TCancelled when stopped); nothing is left then.
    TRekeyRun StageRekey(const QList<QByteArray>& keys, const QString& database,
                         const QByteArray& oldPassword, const QByteArray& newPassword,
                         const std::function<bool(qint64, qint64)>& progress = {}) const;
    // Saved under the new password, the database is another file (saving
    // replaces it whole): the journal names that one, so that a move before
    // the copies are all in place still finds it. CommitRekey starts so.
    void NoteDatabaseSaved(const TRekeyRun& run) const;
    // Once the database holds the new password: the copies take the files'
    // places. Returns the first failure's text (the next Settle finishes).
    QString CommitRekey(const TRekeyRun& run) const;
    // When the database kept its former password: the copies go.
    void AbandonRekey(const TRekeyRun& run) const;
    // Finishes or undoes what a run on `database` cut off left (its journal
    // only: another database sharing keys never judges it), for the items
    // `holds` names and the password `password`: a copy under that password
    // takes its file's place, one under another goes when its file has that
    // password. Its journal is the one written at its path, or one written
    // for the same file somewhere else (a database moved since).
    void Settle(const QString& database, const std::function<bool(const QByteArray&)>& holds,
                const QByteArray& password) const;
    // The same for the items of `groups`.
    void Settle(const QString& database, const TGroupContainer& groups,
                const QByteArray& password) const;

    // The folder `name` was attached from, with its delimiter; empty when
    // nothing was recorded.
    QString Origin(const QByteArray& key, const QString& name) const;
    void RecordOrigin(const QByteArray& key, const QString& name, const QString& folder) const;

    // The marker in an item's folder that names the database it belongs to,
    // and what it holds for `owner`.
    static QString MarkerName();
    static QByteArray MarkerContent(const TFolderOwner& owner);
    // The paths of databases whose password change was cut off and which
    // are no longer where they were: their journals wait for them.
    QStringList JournalsOfMissingDatabases() const;

private:
    // The journal of a password change of `database`, named by its path.
    QString JournalOf(const QString& database) const;
    void Mark(const QString& folder) const;
    // Every journal in the data folder.
    QStringList Journals() const;
    void SettleJournal(const QString& journalName, const TRekeyJournal& journal,
                       const std::function<bool(const QByteArray&)>& holds,
                       const QByteArray& password) const;

    QString m_dataFolder;
    TFolderOwner m_owner;
};

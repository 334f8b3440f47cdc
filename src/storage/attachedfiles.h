#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

// The files attached to the items of a database. They lie outside it: one
// folder per item under the data folder, named by the item's key, each file
// there an attachment under the name of its source; "files.ini" beside the
// folders remembers where each file came from.
class TAttachedFiles
{
public:
    // `dataFolder` ends with its delimiter.
    explicit TAttachedFiles(const QString& dataFolder);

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

    // Makes the item's folder, private, with the folders above it; returns
    // it. Throws TStorageError when it cannot be made.
    QString MakeFolder(const QByteArray& key) const;
    // Packs `source` into the item's folder under the source's name with
    // `password` (replacing an attachment of that name) and records the
    // source's folder. Throws TStorageError; nothing of the item's other
    // files is touched then.
    void Attach(const QByteArray& key, const QString& source, const QByteArray& password) const;

    // Re-encrypts the files of the items named by `keys` from `oldPassword`
    // for `newPassword`, calling `itemDone` after each item. A file that
    // cannot be re-keyed keeps the password it has, which its restore then
    // asks for, and the others go on; returns the first failure's text,
    // empty when there was none.
    QString Rekey(const QList<QByteArray>& keys, const QByteArray& oldPassword,
                  const QByteArray& newPassword, const std::function<void()>& itemDone = {}) const;

    // The folder `name` was attached from, with its delimiter; empty when
    // nothing was recorded.
    QString Origin(const QByteArray& key, const QString& name) const;
    void RecordOrigin(const QByteArray& key, const QString& name, const QString& folder) const;

private:
    QString m_dataFolder;
};

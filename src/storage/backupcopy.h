#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

class QIODevice;

// A backup copy file ("yymmddhhnnss.svb"): the database's title and path,
// each after its int32 length, then the database file byte for byte.
constexpr int kMaxBackupText = 1024;

struct TBackupHeader
{
    QByteArray title;
    QByteArray path;
};

// The name of a copy made at `moment` (local time) in `folder` (which ends
// with its delimiter).
QString BackupCopyName(const QString& folder, const QDateTime& moment);

// The latest second at or before `moment` whose copy name is free in
// `folder`: for a copy that no copy made in the same second may replace.
QDateTime FreeBackupMoment(const QString& folder, const QDateTime& moment);

// Reads the title and path at the start of a copy; nothing when a length is
// outside 0 to 1024 or the file ends first.
std::optional<TBackupHeader> ReadBackupHeader(QIODevice& copy);

// The number of items in the database a copy holds, read with `password`
// and `headerKey` (the open database's) without writing anything; nothing
// when the copy has another password or does not read whole.
std::optional<int> CountItemsInCopy(const QString& copyFile, const QByteArray& password,
                                    const QByteArray& headerKey);

// When `folder` holds more than `limit` copies, deletes the one written
// earliest (the first met among equals); at most one. Returns whether one
// went.
bool RotateBackupCopies(const QString& folder, int limit);

// Writes a copy of `database` made at `moment` into `folder` after
// rotating; a copy of the same second is replaced. A title or path longer
// than a copy holds is cut at a character's boundary. The copy is private and
// appears only whole. Returns its path; throws TStorageError.
QString MakeBackupCopy(const QString& folder, int limit, const QByteArray& title,
                       const QByteArray& path, const QString& database, const QDateTime& moment);
// The same from a file held open, read from its first byte.
QString MakeBackupCopy(const QString& folder, int limit, const QByteArray& title,
                       const QByteArray& path, QIODevice& database, const QDateTime& moment);

// Writes the database a copy holds to `target`, or to the path stored in
// the copy when `target` is empty, creating missing folders; the target is
// replaced only once the whole database is written beside it. Returns the
// path written; throws TStorageError.
QString RestoreBackupCopy(const QString& copy, const QString& target);

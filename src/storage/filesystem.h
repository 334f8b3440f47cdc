#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <future>
#include <memory>
#include <optional>

// The kinds of drive a path can lie on, numbered as the drive types of the
// original platform so that stored settings and callers agree.
enum class TDriveKind : int
{
    Unknown = 0,
    NoRootDir = 1,
    Removable = 2,
    Fixed = 3,
    Remote = 4,
    CdRom = 5,
    RamDisk = 6,
};

// Which file a name or a handle reaches, and the state it is in: a rename
// over the name changes the inode, a write in place the size or the times.
struct TFileStamp
{
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = -1;
    qint64 modifiedNs = 0;
    qint64 changedNs = 0;
    bool operator==(const TFileStamp&) const = default;
};

// What the storage core needs of the operating system's file layer. The
// program installs the real one at start; tests may install a fake.
class TFileSystem
{
public:
    virtual ~TFileSystem() = default;

    virtual TDriveKind DriveKind(const QString& path) const = 0;
    // The name of the drive (mount point) holding the path, for messages.
    virtual QString DriveName(const QString& path) const = 0;

    // Opens without sharing: until the file is closed no other process can
    // open it this way (one that only looks waits a moment at most), and the
    // lock covers the file the name points to at that moment. A file created
    // here is private (0600); what is no regular file is refused, never
    // waited on. Returns null with `error` set when that fails; a file
    // another process holds gives an error for which IsInUse is true.
    // A symbolic link is followed only when it is the user's own (or
    // root's); a dangling one is never followed to create its target.
    [[nodiscard]] virtual std::unique_ptr<QFile>
    OpenExclusive(const QString& path, QIODevice::OpenMode mode, QString& error) = 0;
    // A plain handle for reading, without a lock. Only a regular file opens:
    // anything else at the name (a FIFO, which would wait for a writer, a
    // device, a folder) is refused with `error` saying what it is. Links as
    // for OpenExclusive.
    [[nodiscard]] virtual std::unique_ptr<QFile> OpenToRead(const QString& path,
                                                            QString& error) = 0;
    // OpenToRead for a look at a database, also one another process holds
    // (the window): it holds no lock of its own, so that looks never stand
    // in each other's way or in a writer's. Saves replace the file whole,
    // so the handle reads one whole version.
    [[nodiscard]] virtual std::unique_ptr<QFile> OpenToLook(const QString& path,
                                                            QString& error) = 0;
    // Whether another process holds the file without sharing (OpenExclusive);
    // processes that only look never count.
    [[nodiscard]] virtual bool IsInUse(const QString& path) = 0;
    // The stamp of the file a name reaches now, and of a file held open.
    [[nodiscard]] virtual std::optional<TFileStamp> StampOf(const QString& path) const = 0;
    [[nodiscard]] virtual std::optional<TFileStamp> StampOf(const QFile& held) const = 0;

    // Makes `content` the whole file `path` so that a crash at any moment
    // leaves either the old or the new content there: the content is
    // written beside and renamed over the name, also for a file with other
    // (hard-linked) names, which keep the former content. `handle` is the
    // caller's exclusive handle on the file, or null; afterwards it holds
    // the file as it now is, locked before the new content took the name,
    // so no other process gets in between. The user's own link is followed:
    // the file it points to is replaced; a dangling link, or another user's,
    // is itself replaced. With `expected`, the file at the name must still
    // be the one it describes at the moment the new content takes the name
    // (a rename from elsewhere in the meantime is never written over). On
    // failure the file and `handle` are as they were, the result is false
    // and `error` says why. The handle given back only reads. A file of
    // another user where the new content goes is never removed: the error
    // names it.
    [[nodiscard]] virtual bool ReplaceContent(const QString& path, const QByteArray& content,
                                              std::unique_ptr<QFile>& handle, QString& error,
                                              const TFileStamp* expected = nullptr) = 0;
    // Content written piece by piece: a new private file beside `path` (beside
    // the file a link there points to) that FinishReplacement then puts in
    // the place of `path` whole, flushed to the disk first. Until then `path`
    // is untouched; AbandonReplacement removes the new file again.
    [[nodiscard]] virtual std::unique_ptr<QFile> BeginReplacement(const QString& path,
                                                                  QString& error) = 0;
    [[nodiscard]] virtual bool FinishReplacement(std::unique_ptr<QFile> file, const QString& path,
                                                 QString& error) = 0;
    virtual void AbandonReplacement(std::unique_ptr<QFile> file) = 0;

    // Removes what a save cut off by a crash left beside the file; only
    // called while the file is held.
    virtual void DiscardUnfinishedSave(const QString& path) = 0;
    // Where a save of `path` writes its new content before it takes the
    // name: what a save cut off by a kill leaves behind.
    virtual QString UnfinishedSaveName(const QString& path) const = 0;
    // Whether another program has the file held open for writing (a sync
    // tool writing it in place); nothing when that cannot be told (another
    // user's file, a file system that cannot say). Handles of this process
    // count too: the layer's own are read-only.
    virtual std::optional<bool> OpenForWritingElsewhere(const QFile& held) const = 0;
    // Renames `from` to `to` only while nothing has that name, in one step
    // where the file system can; false with `error` otherwise.
    [[nodiscard]] virtual bool MoveAside(const QString& from, const QString& to,
                                         QString& error) = 0;

    // Whether this user may not write the file: no write access, a
    // read-only mount, or no write bit at all (the user's own marking,
    // which counts for root too).
    virtual bool IsReadOnly(const QString& path) const = 0;
    // Whether files can be created beside `path`, and beside the file a link
    // there points to, as the companion copy and saving need.
    virtual bool CanWriteBeside(const QString& path) const = 0;
    // Whether both paths name one file (links followed; hard links count).
    virtual bool SameFile(const QString& a, const QString& b) const = 0;
    // Read-only clears every write bit; normal gives the user's write bit
    // back. A link is never followed: its target is not ours to change.
    virtual bool SetReadOnly(const QString& path, bool readOnly) = 0;

    // Creates a new empty private file and closes it; false when the place
    // cannot be written or something (a link included) is there already.
    [[nodiscard]] virtual bool CreateEmptyFile(const QString& path) = 0;
    // A private copy (0600), on the disk when this returns; replaces the
    // destination (a link there is replaced, never written through).
    [[nodiscard]] virtual bool CopyFile(const QString& source, const QString& destination,
                                        QString& error) = 0;
    // The same for a file held open, read from its first byte through the
    // handle, so that the file need not be let go for its copy.
    [[nodiscard]] virtual bool CopyOpenFile(const QFile& source, const QString& destination,
                                            QString& error) = 0;
    // CopyOpenFile without waiting for the disk: the copy is whole for every
    // reader when this returns, and `onDisk` becomes true once it is on the
    // disk too (false when that failed; the copy then stays as it is).
    [[nodiscard]] virtual bool CopyOpenFileSoon(const QFile& source, const QString& destination,
                                                QString& error, std::future<bool>& onDisk) = 0;
    // Appends what `source` holds from `offset` to its end to `destination`
    // at its position, which is left at the end; copied by the kernel where
    // it can, so the bytes need not pass through the program. False with
    // `error` set (a full disk, a file size limit).
    [[nodiscard]] virtual bool CopyInto(const QFile& source, qint64 offset, QFile& destination,
                                        QString& error) = 0;
    // The user the program runs as, to tell the user's own files.
    virtual uint UserId() const = 0;
    // Free bytes on the drive of the nearest existing folder of the path; -1 when none.
    virtual qint64 FreeSpace(const QString& path) const = 0;
};

// The installed file layer. Throws TStorageError when none is installed.
TFileSystem& FileSystem();
// Installs `fileSystem` (not owned) and returns the one it replaces.
TFileSystem* InstallFileSystem(TFileSystem* fileSystem);

// Why a save was refused: the file at the name is no longer the one read.
QString ChangedElsewhereText();

// Files Strova keeps only in passing (a save's new content, a re-keyed
// attachment waiting for its turn, a journal) carry this prefix, so that no
// name a user chose can meet them; attachments may not take it.
inline constexpr char kPassingPrefix[] = ".~strova~";
bool IsPassingName(const QString& fileName);
// The passing file beside `path` for `purpose` ("new", "rekey"): the
// prefix, the file's name (its digest when that would be too long for one
// name) and the purpose.
QString PassingName(const QString& path, const QString& purpose);
// Renames `from` to `to` in one step, replacing what `to` names (a link
// there is replaced, never followed); errno says why when false.
bool MoveOver(const QString& from, const QString& to);

// Writes all `size` bytes. A short write (a full disk, a file size limit)
// carries no reason, so the rest is tried once more, which fails with the
// system's, left in the device's errorString. False then.
[[nodiscard]] bool WriteAllOf(QIODevice& device, const char* data, qint64 size);
// Writes out what is buffered, the same way: false with the system's reason
// in the file's errorString.
[[nodiscard]] bool FlushAll(QFileDevice& file);

// Creates `path` empty and private (0600) when nothing is there yet, so that
// a writer keeping an existing file's mode (QSettings) never makes it
// readable by others, not even for a moment.
void CreatePrivateIfMissing(const QString& path);

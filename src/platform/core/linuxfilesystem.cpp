#include "linuxfilesystem.h"

#include "drivekind.h"
#include "runsoon.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Every file the program creates is the user's alone from its first byte.
constexpr mode_t kPrivate = 0600;
// A save elsewhere renames a new file over the name now and then; this many
// tries at locking what the name points to before we call it in use.
constexpr int kLockAttempts = 20;
constexpr char kReplacingProperty[] = "strovaReplacing";

QString SystemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

QByteArray Native(const QString& path)
{
    return QFile::encodeName(path);
}

// An exclusive lock that fails at once when another process holds one.
bool LockExclusive(int fd)
{
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EINTR)
            return false;
    }
    return true;
}

// Whether a process holds the file without sharing: only then is a shared
// lock refused. Look-only readers hold a shared one for this moment only.
bool HeldExclusively(int fd)
{
    int result;
    while ((result = ::flock(fd, LOCK_SH | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (result != 0)
        return errno == EWOULDBLOCK;
    ::flock(fd, LOCK_UN);
    return false;
}

// How often, a millisecond apart, a file that only readers are looking at
// is tried before it counts as in use.
constexpr int kReaderRounds = 200;

// An exclusive lock that waits out look-only readers, who hold a shared
// lock only for a moment, but fails at once against an exclusive holder.
bool LockExclusiveBesideReaders(int fd)
{
    for (int round = 0;; ++round) {
        if (LockExclusive(fd))
            return true;
        if (errno != EWOULDBLOCK)
            return false;
        if (HeldExclusively(fd) || round + 1 == kReaderRounds) {
            errno = EWOULDBLOCK;
            return false;
        }
        const timespec pause{0, 1000000};
        ::nanosleep(&pause, nullptr);
    }
}

// A file written whole before it is flushed: the kernel is asked to start
// writing it out as it grows, so that the final flush of a large file does
// not wait for all of it at once.
class TReplacingFile : public QFile
{
public:
    using QFile::QFile;

protected:
    qint64 writeData(const char* data, qint64 size) override
    {
        const qint64 written = QFile::writeData(data, size);
        if (written > 0 && (m_unsynced += written) >= kWriteBackStep) {
            ::sync_file_range(handle(), 0, 0, SYNC_FILE_RANGE_WRITE);
            m_unsynced = 0;
        }
        return written;
    }

private:
    static constexpr qint64 kWriteBackStep = 8 << 20;
    qint64 m_unsynced = 0;
};

template <typename File = QFile>
std::unique_ptr<QFile> Wrap(int fd, QIODevice::OpenMode mode, const QString& path, QString& error)
{
    std::unique_ptr<QFile> file = std::make_unique<File>(path);
    if (!file->open(fd, mode, QFileDevice::AutoCloseHandle)) {
        error = file->errorString();
        ::close(fd);
        return nullptr;
    }
    return file;
}

QString InUse()
{
    return QStringLiteral("The file is being used by another process");
}

bool SameInode(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Writes everything from `offset` on; false with errno set on failure.
bool WriteAll(int fd, const char* data, qsizetype size, off_t offset)
{
    while (size > 0) {
        const ssize_t written = ::pwrite(fd, data, size_t(size), offset);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        size -= written;
        offset += written;
    }
    return true;
}

// What the last name of a path is, following the links it leads through.
enum class TLinkState
{
    NotALink,
    Followable, // links of the user's own (or root's) to an existing file
    Dangling,   // the user's own links ending nowhere
    Foreign,    // a link of another user: never followed, as the kernel does in shared folders
};

bool MayFollow(const struct stat& link)
{
    return link.st_uid == ::geteuid() || link.st_uid == 0;
}

TLinkState ExamineLinks(const QString& path)
{
    QString current = QDir::cleanPath(QDir(path).absolutePath());
    TLinkState state = TLinkState::NotALink;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat info
        {};
        if (::lstat(Native(current).constData(), &info) != 0)
            return state == TLinkState::NotALink ? state : TLinkState::Dangling;
        if (!S_ISLNK(info.st_mode))
            return state;
        if (!MayFollow(info))
            return TLinkState::Foreign;
        state = TLinkState::Followable;
        const QString target = QFile::symLinkTarget(current);
        if (target.isEmpty())
            return TLinkState::Dangling;
        current = target;
    }
    return TLinkState::Foreign; // a loop is followed by no one
}

TFileStamp StampFrom(const struct stat& info)
{
    TFileStamp stamp;
    stamp.device = info.st_dev;
    stamp.inode = info.st_ino;
    stamp.size = info.st_size;
    stamp.modifiedNs = qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    stamp.changedNs = qint64(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec;
    return stamp;
}

QString ForeignLink(const QString& path)
{
    return QStringLiteral("\"%1\" is a symbolic link that belongs to another user").arg(path);
}

// Clears the way for a new passing file at `saving`: a leftover of ours (a
// write cut off) goes; anything else there is no one's to remove, and the
// error names it.
bool ClearPassingName(const QByteArray& saving, QString& error)
{
    struct stat there
    {};
    if (::lstat(saving.constData(), &there) != 0)
        return true;
    if (S_ISREG(there.st_mode) && there.st_uid == ::geteuid() && ::unlink(saving.constData()) == 0)
        return true;
    const QString name = QFile::decodeName(saving);
    if (there.st_uid != ::geteuid())
        error = QStringLiteral("\"%1\" belongs to another user and stands where Strova writes "
                               "the new content; remove it or save elsewhere")
                    .arg(name);
    else
        error = QStringLiteral("\"%1\" stands where Strova writes the new content: %2")
                    .arg(name, SystemError(S_ISREG(there.st_mode) ? errno : EEXIST));
    return false;
}

QString KindOf(mode_t mode)
{
    if (S_ISFIFO(mode))
        return QStringLiteral("a named pipe (FIFO)");
    if (S_ISDIR(mode))
        return QStringLiteral("a directory");
    if (S_ISSOCK(mode))
        return QStringLiteral("a socket");
    return QStringLiteral("a device");
}

// Opens the name without waiting on what is no file (opening a FIFO waits
// for a writer that may never come) and refuses anything but a regular
// file; -1 with `error` set otherwise.
int OpenRegularFile(const QByteArray& native, int flags, const QString& path, QString& error)
{
    const int fd = ::open(native.constData(), flags | O_NONBLOCK | O_CLOEXEC, kPrivate);
    if (fd < 0) {
        error = SystemError(errno);
        return -1;
    }
    struct stat info
    {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        error = QStringLiteral("\"%1\" is %2, not a file").arg(path, KindOf(info.st_mode));
        ::close(fd);
        return -1;
    }
    // Reading and writing a file then wait as they always do.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

bool SyncFolderOf(const QString& path)
{
    const int dir = ::open(Native(QFileInfo(path).absolutePath()).constData(),
                           O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return false;
    const bool synced = ::fsync(dir) == 0;
    ::close(dir);
    return synced;
}

// What stands at a name that a replacement must not take the place of: a
// device, a FIFO, a socket or a folder (renaming a file over a device node
// would put the file's content where the device was). Empty for a regular
// file, a link (replaced as a name), or nothing.
QString NotReplaceable(const QByteArray& path)
{
    struct stat there
    {};
    if (::lstat(path.constData(), &there) != 0 || S_ISREG(there.st_mode) || S_ISLNK(there.st_mode))
        return QString();
    const char* what = S_ISDIR(there.st_mode)                               ? "a folder"
                       : S_ISFIFO(there.st_mode)                            ? "a FIFO"
                       : S_ISSOCK(there.st_mode)                            ? "a socket"
                       : S_ISCHR(there.st_mode) || S_ISBLK(there.st_mode) ? "a device"
                                                                            : "no regular file";
    return QStringLiteral("\"%1\" is %2, not a file: only a regular file is replaced")
        .arg(QFile::decodeName(path), QLatin1String(what));
}

} // namespace

TDriveKind TLinuxFileSystem::DriveKind(const QString& path) const
{
    return DriveKindOf(path, m_mountInfo, m_sysRoot);
}

QString TLinuxFileSystem::DriveName(const QString& path) const
{
    TMountEntry mount;
    return FindMount(path, m_mountInfo, mount) ? mount.mountPoint : QString();
}

QString TLinuxFileSystem::RealPath(const QString& path)
{
    const QString absolute = QDir::cleanPath(QDir(path).absolutePath());
    const TLinkState links = ExamineLinks(absolute);
    if (links == TLinkState::Followable ||
        (links == TLinkState::NotALink && QFileInfo::exists(absolute))) {
        char resolved[PATH_MAX];
        if (::realpath(Native(absolute).constData(), resolved))
            return QFile::decodeName(resolved);
    }
    // The name itself, in its folder as the folder really is.
    const QFileInfo info(absolute);
    const QString folder = info.dir().canonicalPath();
    return (folder.isEmpty() ? info.path() : folder) + QLatin1Char('/') + info.fileName();
}

std::unique_ptr<QFile> TLinuxFileSystem::OpenExclusive(const QString& path,
                                                       QIODevice::OpenMode mode, QString& error)
{
    const bool write = mode & QIODevice::WriteOnly;
    int flags = write ? O_RDWR : O_RDONLY;
    if (write && !(mode & QIODevice::ExistingOnly))
        flags |= O_CREAT;
    const QByteArray native = Native(path);
    switch (ExamineLinks(path)) {
    case TLinkState::Foreign:
        error = ForeignLink(path);
        return nullptr;
    case TLinkState::Dangling:
        // Creating through it would make a file wherever the link points.
        error = QStringLiteral("\"%1\" is a symbolic link to a missing file").arg(path);
        return nullptr;
    default:
        break;
    }
    for (int attempt = 0;; ++attempt) {
        const int fd = OpenRegularFile(native, flags, path, error);
        if (fd < 0)
            return nullptr;
        OpenedBeforeLock(path);
        if (!LockExclusiveBesideReaders(fd)) {
            error = errno == EWOULDBLOCK ? InUse() : SystemError(errno);
            ::close(fd);
            return nullptr;
        }
        // Between our open and our lock a save may have put a new file in
        // the name's place; a lock on the old one would hold nothing.
        struct stat held
        {
        }, named{};
        if (::fstat(fd, &held) == 0 && ::stat(native.constData(), &named) == 0 &&
            SameInode(held, named)) {
            // Cut only once the file is ours: never another process's content.
            if ((mode & QIODevice::Truncate) && ::ftruncate(fd, 0) != 0) {
                error = SystemError(errno);
                ::close(fd);
                return nullptr;
            }
            return Wrap(fd, write ? QIODevice::ReadWrite : QIODevice::ReadOnly, path, error);
        }
        ::close(fd);
        if (attempt + 1 == kLockAttempts) {
            error = InUse();
            return nullptr;
        }
    }
}

std::unique_ptr<QFile> TLinuxFileSystem::OpenToRead(const QString& path, QString& error)
{
    if (ExamineLinks(path) == TLinkState::Foreign) {
        error = ForeignLink(path);
        return nullptr;
    }
    const int fd = OpenRegularFile(Native(path), O_RDONLY, path, error);
    return fd < 0 ? nullptr : Wrap(fd, QIODevice::ReadOnly, path, error);
}

std::unique_ptr<QFile> TLinuxFileSystem::OpenToLook(const QString& path, QString& error)
{
    return OpenToRead(path, error);
}

bool TLinuxFileSystem::IsInUse(const QString& path)
{
    QString error;
    const int fd = OpenRegularFile(Native(path), O_RDONLY, path, error);
    if (fd < 0)
        return false;
    const bool inUse = HeldExclusively(fd);
    ::close(fd);
    return inUse;
}

std::optional<TFileStamp> TLinuxFileSystem::StampOf(const QString& path) const
{
    struct stat info
    {};
    if (ExamineLinks(path) == TLinkState::Foreign || ::stat(Native(path).constData(), &info) != 0)
        return std::nullopt;
    return StampFrom(info);
}

std::optional<TFileStamp> TLinuxFileSystem::StampOf(const QFile& held) const
{
    struct stat info
    {};
    if (held.handle() < 0 || ::fstat(held.handle(), &info) != 0)
        return std::nullopt;
    return StampFrom(info);
}

namespace {

// The stamp without the change time, which a rename itself moves.
bool SameState(const TFileStamp& a, const TFileStamp& b)
{
    return a.device == b.device && a.inode == b.inode && a.size == b.size &&
           a.modifiedNs == b.modifiedNs;
}

// Puts `saving` in the place of `target` only when the file there is still
// the one `expected` describes. Where the file system can exchange two names
// in one step, the check looks at the file after it was swapped out and
// swaps it back when it is another, so nothing can come in between; elsewhere
// the check comes right before the rename.
bool SwapIfUnchanged(const QByteArray& saving, const QByteArray& target, const TFileStamp& expected,
                     QString& error, const std::function<void()>& exchanged)
{
    if (::renameat2(AT_FDCWD, saving.constData(), AT_FDCWD, target.constData(), RENAME_EXCHANGE) ==
        0) {
        exchanged();
        struct stat former
        {};
        if (::lstat(saving.constData(), &former) == 0 && SameState(StampFrom(former), expected))
            return true; // the caller removes the former file at `saving`
        if (::renameat2(AT_FDCWD, saving.constData(), AT_FDCWD, target.constData(),
                        RENAME_EXCHANGE) != 0) {
            // Cannot happen short of the folder going away; the other file
            // is kept under the saving name rather than lost.
            error = ChangedElsewhereText() +
                    QStringLiteral("; it is kept as \"%1\"").arg(QFile::decodeName(saving));
            return false;
        }
        error = ChangedElsewhereText();
        return false;
    }
    if (errno == ENOENT) { // nothing has the name any more
        error = ChangedElsewhereText();
        return false;
    }
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) {
        error = SystemError(errno);
        return false;
    }
    struct stat now
    {};
    if (::lstat(target.constData(), &now) != 0 || !SameState(StampFrom(now), expected)) {
        error = ChangedElsewhereText();
        return false;
    }
    if (::rename(saving.constData(), target.constData()) != 0) {
        error = SystemError(errno);
        return false;
    }
    return true;
}

} // namespace

bool TLinuxFileSystem::ReplaceContent(const QString& path, const QByteArray& content,
                                      std::unique_ptr<QFile>& handle, QString& error,
                                      const TFileStamp* expected)
{
    const QString real = RealPath(path);
    const QByteArray nativeReal = Native(real);
    struct stat old
    {};
    // A link left at `real` (dangling, or another user's) is replaced as a
    // name, never followed: only a regular file there is being replaced.
    const bool replacing = ::lstat(nativeReal.constData(), &old) == 0 && S_ISREG(old.st_mode);
    // An existing file is held before it is replaced, also when the caller
    // did not hold it yet; on failure the caller's state comes back.
    std::unique_ptr<QFile> ownHandle;
    if (replacing && !handle) {
        ownHandle = OpenExclusive(path, QIODevice::ReadOnly, error);
        if (!ownHandle)
            return false;
    }

    const QByteArray saving = Native(SavingName(path));
    if (!ClearPassingName(saving, error))
        return false;
    const int fd =
        ::open(saving.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kPrivate);
    if (fd < 0) {
        error = SystemError(errno);
        return false;
    }
    // The handle kept is read-only: a file this process holds never counts
    // as one a program is writing (OpenForWritingElsewhere).
    int held = -1;
    auto fail = [&](int code) {
        error = SystemError(code);
        ::close(fd);
        if (held >= 0)
            ::close(held);
        ::unlink(saving.constData());
        return false;
    };
    if (replacing) {
        // Root saving a user's file leaves it the user's; the mode is the
        // file's own before any content is written, never wider.
        if ((old.st_uid != ::geteuid() || old.st_gid != ::getegid()) &&
            ::fchown(fd, old.st_uid, old.st_gid) != 0) {
            // Best effort: only a privileged saver can give a file away.
        }
        if (::fchmod(fd, old.st_mode & 07777) != 0)
            return fail(errno);
    }
    if (!WriteAll(fd, content.constData(), content.size(), 0) || ::fsync(fd) != 0)
        return fail(errno);
    // Locked before it takes the name, so the lock spans the swap.
    held = ::open(saving.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (held < 0 || !LockExclusive(held))
        return fail(errno);
    ::close(fd);
    WrittenBeforeSwap(path);
    if (expected) {
        if (!SwapIfUnchanged(saving, nativeReal, *expected, error,
                             [&] { ExchangedBeforeCheck(path); })) {
            ::close(held);
            ::unlink(saving.constData());
            return false;
        }
        // The former file, now under the saving name, is still held.
        ::unlink(saving.constData());
    } else if (::rename(saving.constData(), nativeReal.constData()) != 0) {
        const int code = errno;
        ::close(held);
        ::unlink(saving.constData());
        error = SystemError(code);
        return false;
    }
    // The new name must reach the disk too; the content is safe either way.
    SyncFolderOf(real);
    auto file = Wrap(held, QIODevice::ReadOnly, path, error);
    if (!file)
        return false;
    file->seek(content.size());
    // The old handle, and its lock, go only now that the new file is held.
    handle = std::move(file);
    return true;
}

std::unique_ptr<QFile> TLinuxFileSystem::BeginReplacement(const QString& path, QString& error)
{
    if (error = NotReplaceable(Native(RealPath(path))); !error.isEmpty())
        return nullptr;
    const QByteArray saving = Native(SavingName(path));
    if (!ClearPassingName(saving, error))
        return nullptr;
    const int fd =
        ::open(saving.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kPrivate);
    if (fd < 0) {
        error = SystemError(errno);
        return nullptr;
    }
    auto file = Wrap<TReplacingFile>(fd, QIODevice::ReadWrite, QFile::decodeName(saving), error);
    // A file opened on a descriptor forgets its name; the finish needs it.
    if (file)
        file->setProperty(kReplacingProperty, QFile::decodeName(saving));
    return file;
}

bool TLinuxFileSystem::FinishReplacement(std::unique_ptr<QFile> file, const QString& path,
                                         QString& error)
{
    const QString real = RealPath(path);
    const QByteArray nativeReal = Native(real);
    const QByteArray saving = Native(file->property(kReplacingProperty).toString());
    auto fail = [&](int code) {
        error = SystemError(code);
        file.reset();
        ::unlink(saving.constData());
        return false;
    };
    if (!FlushAll(*file)) {
        const QString why = file->errorString();
        fail(EIO);
        error = why;
        return false;
    }
    if (const QString refused = NotReplaceable(nativeReal); !refused.isEmpty()) {
        fail(0);
        error = refused;
        return false;
    }
    const int fd = file->handle();
    struct stat old
    {};
    // A file of the user's own keeps its mode (never wider); anything else
    // there (another user's file, a link) gives nothing away: what is
    // written here may be a decrypted secret, so it stays the user's, 0600.
    if (::lstat(nativeReal.constData(), &old) == 0 && S_ISREG(old.st_mode) &&
        old.st_uid == ::geteuid()) {
        if (::fchmod(fd, old.st_mode & 0777 & ~mode_t(S_IWGRP | S_IWOTH)) != 0)
            return fail(errno);
    }
    if (::fsync(fd) != 0)
        return fail(errno);
    if (::rename(saving.constData(), nativeReal.constData()) != 0)
        return fail(errno);
    file.reset();
    SyncFolderOf(real);
    return true;
}

void TLinuxFileSystem::AbandonReplacement(std::unique_ptr<QFile> file)
{
    if (!file)
        return;
    const QByteArray saving = Native(file->property(kReplacingProperty).toString());
    file.reset();
    ::unlink(saving.constData());
}

void TLinuxFileSystem::DiscardUnfinishedSave(const QString& path)
{
    ::unlink(Native(SavingName(path)).constData());
}

QString TLinuxFileSystem::UnfinishedSaveName(const QString& path) const
{
    return SavingName(path);
}

std::optional<bool> TLinuxFileSystem::OpenForWritingElsewhere(const QFile& held) const
{
    if (held.handle() < 0)
        return std::nullopt;
    // The same file through a handle of its own, whatever its name is now.
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(held.handle());
    const int fd = ::open(self.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    // A read lease is granted only while no one has the file open for
    // writing; given back at once, it only asks. A writer opening in that
    // moment breaks it with a signal, made one that is ignored (the default
    // one would end the program).
    ::fcntl(fd, F_SETSIG, SIGURG);
    std::optional<bool> writing;
    if (::fcntl(fd, F_SETLEASE, F_RDLCK) == 0) {
        ::fcntl(fd, F_SETLEASE, F_UNLCK);
        writing = false;
    } else if (errno == EAGAIN) {
        writing = true;
    }
    ::close(fd);
    return writing;
}

bool TLinuxFileSystem::MoveAside(const QString& from, const QString& to, QString& error)
{
    const QByteArray source = Native(from), target = Native(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) ==
        0)
        return true;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) {
        error = SystemError(errno);
        return false;
    }
    // Without the one-step form: a second name that fails when taken, then
    // the first name goes.
    if (::link(source.constData(), target.constData()) != 0 || ::unlink(source.constData()) != 0) {
        error = SystemError(errno);
        return false;
    }
    return true;
}

bool TLinuxFileSystem::OnReadOnlyMount(const QString& path) const
{
    TMountEntry mount;
    return FindMount(path, m_mountInfo, mount) && mount.readOnly;
}

bool TLinuxFileSystem::IsReadOnly(const QString& path) const
{
    const QByteArray native = Native(path);
    struct stat info
    {};
    if (::stat(native.constData(), &info) != 0)
        return false;
    if (!(info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)))
        return true;
    if (::faccessat(AT_FDCWD, native.constData(), W_OK, AT_EACCESS) != 0)
        return true;
    return OnReadOnlyMount(path);
}

bool TLinuxFileSystem::CanWriteBeside(const QString& path) const
{
    // The new content goes beside the file a link points to, the companion
    // copy beside the name itself.
    for (const QString& file : {RealPath(path), QFileInfo(path).absoluteFilePath()}) {
        const QString folder = QFileInfo(file).path();
        if (::faccessat(AT_FDCWD, Native(folder).constData(), W_OK | X_OK, AT_EACCESS) != 0 ||
            OnReadOnlyMount(folder))
            return false;
    }
    return true;
}

bool TLinuxFileSystem::SameFile(const QString& a, const QString& b) const
{
    struct stat first
    {
    }, second{};
    if (::stat(Native(a).constData(), &first) == 0 && ::stat(Native(b).constData(), &second) == 0)
        return SameInode(first, second);
    return RealPath(a) == RealPath(b);
}

bool TLinuxFileSystem::SetReadOnly(const QString& path, bool readOnly)
{
    // Opened without following a link, and changed through that handle, so
    // that a link put at the name meanwhile changes nothing elsewhere.
    const int fd = ::open(Native(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info
    {};
    bool changed = false;
    if (::fstat(fd, &info) == 0 && (S_ISREG(info.st_mode) || S_ISDIR(info.st_mode))) {
        const mode_t mode = info.st_mode & 07777;
        changed = ::fchmod(fd, readOnly ? mode & ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH)
                                        : mode | S_IWUSR) == 0;
    }
    ::close(fd);
    return changed;
}

bool TLinuxFileSystem::CreateEmptyFile(const QString& path)
{
    const int fd = ::open(Native(path).constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kPrivate);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

namespace {

// Copies `from` from `offset` to its end into `to` at `at`, by the kernel
// (copy_file_range: no pass through our memory, blocks shared where the file
// system can); by reading and writing where it cannot (another file system,
// one without the call). `at` ends where the copy ends; false with errno set.
bool CopyBytes(int from, off_t offset, int to, off_t& at)
{
    bool kernel = true;
    char buffer[65536];
    for (;;) {
        if (kernel) {
            loff_t in = offset;
            loff_t out = at;
            const ssize_t got = ::copy_file_range(from, &in, to, &out, std::size_t(1) << 30, 0);
            if (got > 0) {
                offset += got;
                at += got;
                continue;
            }
            if (got == 0)
                return true;
            if (errno == EINTR)
                continue;
            if (errno != EXDEV && errno != EOPNOTSUPP && errno != ENOSYS && errno != EINVAL)
                return false;
            kernel = false;
        }
        const ssize_t got = ::pread(from, buffer, sizeof buffer, offset);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return got == 0;
        if (!WriteAll(to, buffer, got, at))
            return false;
        offset += got;
        at += got;
    }
}

// Copies what `from` holds, from its first byte, into a new private file:
// its descriptor, not yet flushed to the disk, or -1 with `error` set.
int CopyToNewFile(int from, const QString& destination, QString& error)
{
    const QByteArray target = Native(destination);
    struct stat there
    {};
    if (::lstat(target.constData(), &there) == 0) {
        // Unlinking needs no write right on the file, and replaces a link
        // itself instead of writing where it points.
        if (S_ISDIR(there.st_mode) || ::unlink(target.constData()) != 0) {
            error = QStringLiteral("Cannot replace '%1': %2")
                        .arg(destination, SystemError(S_ISDIR(there.st_mode) ? EISDIR : errno));
            return -1;
        }
    }
    const int to =
        ::open(target.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kPrivate);
    if (to < 0) {
        error = SystemError(errno);
        return -1;
    }
    // Where the file system shares blocks the copy takes none of its own
    // (the whole file, so only into the new empty one); else the kernel copies.
    off_t end = 0;
    if (::ioctl(to, FICLONE, from) != 0 && !CopyBytes(from, 0, to, end)) {
        error = SystemError(errno);
        ::close(to);
        ::unlink(target.constData());
        return -1;
    }
    return to;
}

// A copy that is to guard against a crash must be on the disk.
bool CopyDescriptor(int from, const QString& destination, QString& error)
{
    const int to = CopyToNewFile(from, destination, error);
    if (to < 0)
        return false;
    const bool synced = ::fsync(to) == 0;
    if (!synced)
        error = SystemError(errno);
    ::close(to);
    if (!synced)
        ::unlink(Native(destination).constData());
    return synced;
}

} // namespace

bool TLinuxFileSystem::CopyFile(const QString& source, const QString& destination, QString& error)
{
    const int from = OpenRegularFile(Native(source), O_RDONLY, source, error);
    if (from < 0)
        return false;
    const bool copied = CopyDescriptor(from, destination, error);
    ::close(from);
    return copied;
}

bool TLinuxFileSystem::CopyOpenFile(const QFile& source, const QString& destination, QString& error)
{
    if (source.handle() < 0) {
        error = QStringLiteral("The file is not open");
        return false;
    }
    return CopyDescriptor(source.handle(), destination, error);
}

bool TLinuxFileSystem::CopyOpenFileSoon(const QFile& source, const QString& destination,
                                        QString& error, std::future<bool>& onDisk)
{
    if (source.handle() < 0) {
        error = QStringLiteral("The file is not open");
        return false;
    }
    const int to = CopyToNewFile(source.handle(), destination, error);
    if (to < 0)
        return false;
    // The wait for the disk holds up no one.
    onDisk = RunSoon([to] {
        const bool synced = ::fsync(to) == 0;
        ::close(to);
        return synced;
    });
    return true;
}

bool TLinuxFileSystem::CopyInto(const QFile& source, qint64 offset, QFile& destination,
                                QString& error)
{
    if (source.handle() < 0 || destination.handle() < 0) {
        error = QStringLiteral("The file is not open");
        return false;
    }
    // What the destination still buffers goes first, where its position says.
    if (!FlushAll(destination)) {
        error = destination.errorString();
        return false;
    }
    off_t end = off_t(destination.pos());
    if (!CopyBytes(source.handle(), off_t(offset), destination.handle(), end)) {
        error = SystemError(errno);
        return false;
    }
    if (!destination.seek(end)) {
        error = destination.errorString();
        return false;
    }
    return true;
}

qint64 TLinuxFileSystem::FreeSpace(const QString& path) const
{
    QString folder = QDir::cleanPath(QDir(path).absolutePath());
    while (!QFileInfo(folder).isDir()) {
        const QString parent = QFileInfo(folder).path();
        if (parent == folder)
            return -1;
        folder = parent;
    }
    const QStorageInfo storage(folder);
    return storage.isValid() ? storage.bytesAvailable() : -1;
}

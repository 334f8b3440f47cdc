/*
 * Implements the file operations on POSIX calls and Qt, with flock as the sign that a file is in
 * use. OpenExclusive and ReplaceContent return a QFile whose descriptor holds an exclusive lock
 * until it is closed, and IsInUse probes for such a lock. The lock is advisory: it holds off only
 * programs that ask for it too. A save writes a second file, locks it and renames it over the
 * first, so the content is swapped in one step.
 */
#include "linuxfilesystem.h"

#include "drivekind.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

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
    // A signal only interrupts the call, so it is tried again. Other errors stay in errno for the
    // caller to read.
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EINTR)
            return false;
    }
    return true;
}

// Takes over the descriptor: the QFile closes it later, or it is closed here on failure. Callers
// must not close it after this call.
std::unique_ptr<QFile> Wrap(int fd, QIODevice::OpenMode mode, const QString& path, QString& error)
{
    auto file = std::make_unique<QFile>(path);
    if (!file->open(fd, mode, QFileDevice::AutoCloseHandle)) {
        error = file->errorString();
        ::close(fd);
        return nullptr;
    }
    return file;
}

bool WriteAll(int fd, const QByteArray& content)
{
    const char* data = content.constData();
    qsizetype left = content.size();
    while (left > 0) {
        // write may take less than asked: of 10 bytes it may take 4, and the loop goes on with the
        // other 6. On failure errno still holds the reason.
        const ssize_t written = ::write(fd, data, size_t(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        left -= written;
    }
    return true;
}

bool SyncFolderOf(const QString& path)
{
    // A file's name is an entry in its folder, so it is the folder that must be synced after a
    // rename.
    const int dir = ::open(Native(QFileInfo(path).absolutePath()).constData(),
                           O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return false;
    const bool synced = ::fsync(dir) == 0;
    ::close(dir);
    return synced;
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

std::unique_ptr<QFile> TLinuxFileSystem::OpenExclusive(const QString& path,
                                                       QIODevice::OpenMode mode, QString& error)
{
    // ReadWrite contains the WriteOnly bit, so it counts as writing too.
    const bool write = mode & QIODevice::WriteOnly;
    int flags = (write ? O_RDWR : O_RDONLY) | O_CLOEXEC;
    if (write && !(mode & QIODevice::ExistingOnly))
        flags |= O_CREAT;
    const int fd = ::open(Native(path).constData(), flags, 0666);
    if (fd < 0) {
        error = SystemError(errno);
        return nullptr;
    }
    if (!LockExclusive(fd)) {
        // EWOULDBLOCK means that the lock is held elsewhere; other codes are real errors.
        error = errno == EWOULDBLOCK ? QStringLiteral("The file is being used by another process")
                                     : SystemError(errno);
        ::close(fd);
        return nullptr;
    }
    // Cut only once the file is ours: never another process's content.
    if ((mode & QIODevice::Truncate) && ::ftruncate(fd, 0) != 0) {
        error = SystemError(errno);
        ::close(fd);
        return nullptr;
    }
    return Wrap(fd, write ? QIODevice::ReadWrite : QIODevice::ReadOnly, path, error);
}

// A file that cannot be opened counts as not in use.
bool TLinuxFileSystem::IsInUse(const QString& path)
{
    const int fd = ::open(Native(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // The lock belongs to the open file, not the process, so a file this program holds itself also
    // shows as in use. If the probe gets the lock, closing the descriptor gives it back.
    const bool inUse = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return inUse;
}

std::unique_ptr<QFile> TLinuxFileSystem::ReplaceContent(const QString& path,
                                                        const QByteArray& content, QString& error)
{
    const QString saving = SavingName(path);
    const QByteArray nativeSaving = Native(saving);
    // A leftover of a save that was cut off; the database itself is ours.
    ::unlink(nativeSaving.constData());

    struct stat old
    {};
    // Fails when there is no file yet; the new one then keeps the mode it is created with.
    const bool replacing = ::stat(Native(path).constData(), &old) == 0;
    const int fd = ::open(nativeSaving.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        error = SystemError(errno);
        return nullptr;
    }
    // Drops the saving file. Until the rename succeeds, the file under `path` is untouched, so a
    // failure up to there leaves the old content.
    auto fail = [&](int code) -> std::unique_ptr<QFile> {
        error = SystemError(code);
        ::close(fd);
        ::unlink(nativeSaving.constData());
        return nullptr;
    };
    // Locked before it takes the name, so the lock spans the swap.
    if (!LockExclusive(fd))
        return fail(errno);
    // Synced before the rename; otherwise a crash could leave the name pointing at content not yet
    // on disk.
    if (!WriteAll(fd, content) || ::fsync(fd) != 0)
        return fail(errno);
    // Carries the old permissions over to the new file: 0100640 & 07777 drops the file type and
    // leaves 0640.
    if (replacing && ::fchmod(fd, old.st_mode & 07777) != 0)
        return fail(errno);
    if (::rename(nativeSaving.constData(), Native(path).constData()) != 0)
        return fail(errno);
    // The new name must reach the disk too; the content is safe either way.
    SyncFolderOf(path);
    // The new content is already in place here, even if this fails and null is returned.
    auto file = Wrap(fd, QIODevice::ReadWrite, path, error);
    // Leaves the position at the end, as after an ordinary write.
    if (file)
        file->seek(content.size());
    return file;
}

bool TLinuxFileSystem::IsReadOnly(const QString& path) const
{
    struct stat info
    {};
    // Read-only means that nobody has a write bit: 0444 counts, 0464 does not, and neither does a
    // missing file.
    return ::stat(Native(path).constData(), &info) == 0 &&
           !(info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH));
}

bool TLinuxFileSystem::SetReadOnly(const QString& path, bool readOnly)
{
    struct stat info
    {};
    if (::stat(Native(path).constData(), &info) != 0)
        return false;
    const mode_t mode = info.st_mode & 07777;
    // Not an exact round trip: 0664 becomes 0444, and back again 0644, as only the owner's write
    // bit is restored.
    return ::chmod(Native(path).constData(),
                   readOnly ? mode & ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH) : mode | S_IWUSR) == 0;
}

bool TLinuxFileSystem::CreateEmptyFile(const QString& path)
{
    // An existing file is emptied and keeps its mode.
    const int fd = ::open(Native(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

bool TLinuxFileSystem::CopyFile(const QString& source, const QString& destination, QString& error)
{
    // QFile::copy does not overwrite, so an existing destination must be removed first.
    if (QFileInfo::exists(destination)) {
        SetReadOnly(destination, false);
        if (!QFile::remove(destination)) {
            error = QStringLiteral("Cannot replace '%1'").arg(destination);
            return false;
        }
    }
    QFile from(source);
    if (!from.copy(destination)) {
        error = from.errorString();
        return false;
    }
    return true;
}

qint64 TLinuxFileSystem::FreeSpace(const QString& path) const
{
    QString folder = QDir::cleanPath(QDir(path).absolutePath());
    // Climbs to the nearest existing folder, so a path still to be created can be asked about: for
    // /data/new/file with only /data present, /data is measured.
    while (!QFileInfo(folder).isDir()) {
        const QString parent = QFileInfo(folder).path();
        // The root is its own parent; without this test the loop would not end there.
        if (parent == folder)
            return -1;
        folder = parent;
    }
    const QStorageInfo storage(folder);
    return storage.isValid() ? storage.bytesAvailable() : -1;
}

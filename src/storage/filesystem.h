#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <memory>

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
    // open it this way. Returns null with `error` set when that fails; a file
    // another process holds gives an error for which IsInUse is true.
    virtual std::unique_ptr<QFile> OpenExclusive(const QString& path, QIODevice::OpenMode mode,
                                                 QString& error) = 0;
    virtual bool IsInUse(const QString& path) = 0;

    // Puts `content` in the place of the file `path` so that a crash at any
    // moment leaves either the old or the new content there. The result is an
    // exclusive handle on the new file, locked before it took the name, so a
    // caller that holds the old file until then leaves no gap for another
    // process. On failure the old file is untouched, the result is null and
    // `error` says why.
    virtual std::unique_ptr<QFile> ReplaceContent(const QString& path, const QByteArray& content,
                                                  QString& error) = 0;

    // The read-only attribute is the absence of write permission bits,
    // decided from the bits (root could write anyway).
    virtual bool IsReadOnly(const QString& path) const = 0;
    // Read-only clears every write bit; normal gives the user's write bit back.
    virtual bool SetReadOnly(const QString& path, bool readOnly) = 0;

    // Creates an empty file and closes it; false when the place cannot be written.
    virtual bool CreateEmptyFile(const QString& path) = 0;
    // Copies with overwrite.
    virtual bool CopyFile(const QString& source, const QString& destination, QString& error) = 0;
    // Free bytes on the drive of the nearest existing folder of the path; -1 when none.
    virtual qint64 FreeSpace(const QString& path) const = 0;
};

// The installed file layer. Throws TStorageError when none is installed.
TFileSystem& FileSystem();
// Installs `fileSystem` (not owned) and returns the one it replaces.
TFileSystem* InstallFileSystem(TFileSystem* fileSystem);

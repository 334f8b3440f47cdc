/*
 * Keeps one process-wide pointer to the file layer and offers small file helpers that work without
 * it. FileSystem hands out what InstallFileSystem last put in and throws while that is null, so
 * installing comes first. The layer isn't owned here: whoever installs it keeps it alive and can
 * put the returned previous one back.
 */
#include "filesystem.h"

#include "errors.h"
#include "md5.h"

#include <QFileInfo>

#include <cstdio>
#include <utility>

namespace {
TFileSystem* installed = nullptr;
}

TFileSystem& FileSystem()
{
    if (installed == nullptr)
        throw TStorageError("No file system layer is installed");
    return *installed;
}

TFileSystem* InstallFileSystem(TFileSystem* fileSystem)
{
    TFileSystem* previous = installed;
    installed = fileSystem;
    return previous;
}

QString ChangedElsewhereText()
{
    return QStringLiteral("another program has replaced or changed the file since it was read");
}

bool WriteAllOf(QIODevice& device, const char* data, qint64 size)
{
    for (bool retried = false; size > 0;) {
        // Two writes in a row without progress end the loop; progress clears the flag. Of 100
        // bytes, 60 written, then a failure, then 40 still succeeds.
        const qint64 written = device.write(data, size);
        if (written > 0) {
            data += written;
            size -= written;
            retried = false;
        } else if (std::exchange(retried, true)) {
            return false;
        }
    }
    return true;
}

bool FlushAll(QFileDevice& file)
{
    return file.flush() || file.flush();
}

void CreatePrivateIfMissing(const QString& path)
{
    QFile file(path);
    // NewOnly: an existing file, or one appearing meanwhile, is left alone.
    if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                  QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        file.close();
}

bool IsPassingName(const QString& fileName)
{
    return fileName.startsWith(QLatin1String(kPassingPrefix));
}

QString PassingName(const QString& path, const QString& purpose)
{
    // Most file systems take names of up to 255 bytes.
    constexpr int kMaxName = 255;
    // Without a slash this is -1, so the folder is empty and the name is the whole path.
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    const QString folder = path.left(slash + 1);
    QString name = path.mid(slash + 1);
    const QString tail = QLatin1Char('~') + purpose;
    // Counted in encoded bytes, not characters. With "new" the prefix takes 9 and the tail 4, so a
    // name of 242 bytes stays and one of 243 becomes its digest.
    if (QFile::encodeName(name).size() + int(sizeof kPassingPrefix) - 1 +
            QFile::encodeName(tail).size() >
        kMaxName)
        name = DigestName(QFile::encodeName(name));
    return folder + QLatin1String(kPassingPrefix) + name + tail;
}

bool MoveOver(const QString& from, const QString& to)
{
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

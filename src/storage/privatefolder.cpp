#include "privatefolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

constexpr QFileDevice::Permissions kPrivate =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

} // namespace

bool MakePrivateFolder(const QString& path)
{
    if (path.isEmpty())
        return false;
    const QString absolute = QDir::cleanPath(QDir(path).absolutePath());
    // Down from the root, so that each folder is private before anything goes into it.
    QString folder;
    for (const QString& part : absolute.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        folder += QLatin1Char('/') + part;
        if (QFileInfo(folder).isDir())
            continue;
        if (QDir().mkdir(folder, kPrivate)) {
            // The umask narrows the mode mkdir gives; set it exactly.
            if (!QFile::setPermissions(folder, kPrivate))
                return false;
        } else if (!QFileInfo(folder).isDir()) {
            return false; // not a race with another maker: something else is in the way
        }
    }
    return QFileInfo(absolute).isDir();
}

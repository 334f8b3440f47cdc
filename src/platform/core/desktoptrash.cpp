#include "desktoptrash.h"

#include "privatefolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QUrl>

#include <unistd.h>

namespace {

// The trash folders a file of `path`'s file system may have gone to.
QStringList TrashFoldersFor(const QString& path)
{
    const QString home =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Trash";
    const QString root = QStorageInfo(QFileInfo(path).absolutePath()).rootPath();
    const QString uid = QString::number(getuid());
    return {home, root + "/.Trash/" + uid, root + "/.Trash-" + uid};
}

} // namespace

QString MoveToTrash(const QString& path)
{
    const QString original = QFileInfo(path).absoluteFilePath();
    // Without the data folder to hold the home's trash, Qt 6.4 makes one in
    // the working folder instead.
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (data.isEmpty() || (!QFileInfo(data).isDir() && !MakePrivateFolder(data)))
        return QString();
    QString where;
    if (!QFile::moveToTrash(original, &where))
        return QString();
    if (QFileInfo(where).isAbsolute())
        return where;
    // Some Qt versions name the place inside the trash folder only
    // ("./files/x"): the folder whose entry names the file is its trash.
    const QString name = QFileInfo(where).fileName();
    for (const QString& trash : TrashFoldersFor(original)) {
        const QString file = trash + "/files/" + name;
        QFile info(trash + "/info/" + name + ".trashinfo");
        if (!QFileInfo(file).isFile() || !info.open(QIODevice::ReadOnly))
            continue;
        const QByteArray entry = info.readAll();
        const QByteArray named = "Path=" + QUrl::toPercentEncoding(original, "/") + '\n';
        if (entry.contains(named) || entry.contains("Path=" + QFile::encodeName(original) + '\n'))
            return file;
    }
    return QString();
}

bool TakeFromTrash(const QString& inTrash, const QString& target)
{
    const QFileInfo trashed(inTrash);
    if (!trashed.isFile() || QFileInfo(target).exists() || QFileInfo(target).isSymLink())
        return false;
    if (!QFile::rename(inTrash, target))
        return false;
    QFile::remove(trashed.dir().absoluteFilePath(
        QStringLiteral("../info/%1.trashinfo").arg(trashed.fileName())));
    return true;
}

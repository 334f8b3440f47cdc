/*
 * Answers small questions about paths, empties folders of their files and formats sizes for
 * display.
 */
#include "utils.h"

#include <QDir>
#include <QFileInfo>

#include <limits>

TDriveKind GetDriveKind(const QString& path)
{
    if (path.isEmpty())
        return TDriveKind::Unknown;
    return FileSystem().DriveKind(path);
}

qint32 GetFileSize(const QString& path)
{
    const QFileInfo info(QDir(path).absolutePath());
    if (!info.exists() || !info.isFile())
        return -1;
    // The size is a signed 32-bit number; larger files report its largest value.
    return static_cast<qint32>(qMin<qint64>(info.size(), std::numeric_limits<qint32>::max()));
}

void DeleteFilesInFolder(const QString& folder)
{
    // QDir takes an empty name as the current directory, so the check below keeps its files from
    // being deleted.
    QDir dir(folder);
    if (folder.isEmpty() || !dir.exists())
        return;
    // The names are gathered before the first removal; subfolders are not listed and so remain.
    const QStringList files = dir.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : files)
        dir.remove(name);
}

QString FormatByteSize(qint64 bytes, const QLocale& locale)
{
    constexpr qint64 kKilo = 1024;
    constexpr qint64 kMega = kKilo * 1024;
    constexpr qint64 kGiga = kMega * 1024;
    // A size equal to a threshold stays in the smaller unit: exactly 1024 * 1024 * 1024 bytes is
    // shown as 1024.0 MB, with the locale's separators.
    if (bytes > kGiga)
        return locale.toString(double(bytes) / kGiga, 'f', 1) + QStringLiteral(" GB");
    if (bytes > kMega)
        return locale.toString(double(bytes) / kMega, 'f', 1) + QStringLiteral(" MB");
    if (bytes > kKilo)
        return locale.toString(double(bytes / kKilo), 'f', 1) + QStringLiteral(" KB");
    return locale.toString(bytes) + QStringLiteral(" Bytes");
}

/*
 * Finds the mount that holds a path and sorts it into a TDriveKind, by file system type first and
 * by sysfs second. DriveKindOf gets the table entry from FindMount, whose device numbers then lead
 * to the disk's folder in sysfs. The mount table and the sysfs root are parameters, so both can be
 * replaced by ordinary files and folders.
 */
#include "drivekind.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// Mount points escape blanks and a few other characters as \ooo.
QString Unescape(const QByteArray& field)
{
    // Bytes are collected first and decoded at the end, since one UTF-8 character may span several
    // escapes. For example, /mnt/My\040Disk has octal 040, which is 32, a blank, and gives
    // "/mnt/My Disk".
    QByteArray out;
    for (qsizetype i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            bool ok = false;
            const int code = field.mid(i + 1, 3).toInt(&ok, 8);
            if (ok) {
                out.append(char(code));
                i += 3;
                continue;
            }
        }
        out.append(field[i]);
    }
    return QString::fromUtf8(out);
}

// The path as the kernel sees it: links resolved in the part that exists.
QString ResolvedPath(const QString& path)
{
    QString existing = QDir::cleanPath(QDir(path).absolutePath());
    QString rest;
    // Moves missing parts from the end of the path into `rest`. With only /media/usb existing,
    // /media/usb/new/a.svd leaves "/new/a.svd" there, to be put back after the links are resolved.
    while (!existing.isEmpty() && !QFileInfo::exists(existing)) {
        const qsizetype slash = existing.lastIndexOf(QLatin1Char('/'));
        if (slash <= 0) {
            return QDir::cleanPath(QDir(path).absolutePath());
        }
        rest.prepend(existing.mid(slash));
        existing.truncate(slash);
    }
    const QString canonical = QFileInfo(existing).canonicalFilePath();
    return (canonical.isEmpty() ? existing : canonical) + rest;
}

bool Contains(const QString& mountPoint, const QString& path)
{
    if (mountPoint == QLatin1String("/"))
        return true;
    // The added slash keeps /mnt/usb from claiming /mnt/usb2.
    return path == mountPoint || path.startsWith(mountPoint + QLatin1Char('/'));
}

QByteArray ReadSmallFile(const QString& path)
{
    QFile file(path);
    // Values in sysfs end with a newline, hence the trimming; an unreadable file gives an empty
    // result.
    return file.open(QIODevice::ReadOnly) ? file.read(64).trimmed() : QByteArray();
}

} // namespace

bool FindMount(const QString& path, const QString& mountInfo, TMountEntry& entry)
{
    QFile table(mountInfo);
    if (!table.open(QIODevice::ReadOnly))
        return false;
    const QString target = ResolvedPath(path);
    bool found = false;
    // Files under /proc report no size, so read until the end instead.
    const QList<QByteArray> lines = table.readAll().split('\n');
    for (const QByteArray& line : lines) {
        // id parent major:minor root mount-point options [optional...] - fstype source ...
        const QList<QByteArray> fields = line.trimmed().split(' ');
        // The number of optional fields varies, so what follows them is counted from the dash. In
        // "40 25 8:17 / /media/stick rw shared:3 - vfat /dev/sdb1 ro" the dash is field 7, the
        // type field 8 and the file system's options field 10, which make this mount read-only.
        const qsizetype separator = fields.indexOf("-");
        if (fields.size() < 5 || separator < 0 || separator + 1 >= fields.size())
            continue;
        const QString mountPoint = Unescape(fields[4]);
        if (!Contains(mountPoint, target))
            continue;
        // Later lines win at equal length: they are mounted over earlier ones.
        if (found && mountPoint.size() < entry.mountPoint.size())
            continue;
        const QList<QByteArray> device = fields[2].split(':');
        const auto hasRo = [](const QByteArray& options) {
            return options.split(',').contains("ro");
        };
        entry.readOnly =
            hasRo(fields.value(5)) || (separator + 3 < fields.size() && hasRo(fields[separator + 3]));
        entry.mountPoint = mountPoint;
        entry.fsType = QString::fromUtf8(fields[separator + 1]);
        entry.major = device.value(0).toInt();
        entry.minor = device.value(1).toInt();
        found = true;
    }
    return found;
}

TDriveKind DriveKindOf(const QString& path, const QString& mountInfo, const QString& sysRoot)
{
    if (path.isEmpty())
        return TDriveKind::Unknown;
    TMountEntry mount;
    if (!FindMount(path, mountInfo, mount))
        return TDriveKind::NoRootDir;
    const QString type = mount.fsType;
    if (type == QLatin1String("iso9660") || type == QLatin1String("udf"))
        return TDriveKind::CdRom;
    static const QStringList remote = {"nfs",        "nfs4", "cifs", "smb3", "smbfs",
                                       "fuse.sshfs", "9p",   "afs",  "ceph"};
    if (remote.contains(type))
        return TDriveKind::Remote;
    if (type == QLatin1String("tmpfs") || type == QLatin1String("ramfs"))
        return TDriveKind::RamDisk;

    const QString link =
        QStringLiteral("%1/dev/block/%2:%3").arg(sysRoot).arg(mount.major).arg(mount.minor);
    // Empty when sysfs has no such device, as for file systems without a block device.
    QString device = QFileInfo(link).canonicalFilePath();
    if (device.isEmpty())
        return TDriveKind::Fixed;
    // A partition's removable flag lives on its disk.
    if (QFileInfo::exists(device + QStringLiteral("/partition")))
        device = QFileInfo(device).path();
    if (ReadSmallFile(device + QStringLiteral("/removable")) == "1")
        return TDriveKind::Removable;
    // USB hard disks often report 0 as their removable flag, so the bus in the resolved path
    // decides as well.
    if (device.contains(QLatin1String("/usb")))
        return TDriveKind::Removable;
    return TDriveKind::Fixed;
}

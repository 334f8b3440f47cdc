#pragma once

#include "filesystem.h"

#include <QString>

// Where a path is mounted, read from the mount table.
struct TMountEntry
{
    QString mountPoint;
    QString fsType;
    int major = 0;
    int minor = 0;
    // Mounted read-only (the mount's or the file system's own "ro").
    bool readOnly = false;
};

// The mount holding `path` (the longest mount point that contains it).
// `mountInfo` is a file in the format of /proc/self/mountinfo. False when no
// mount holds the path.
bool FindMount(const QString& path, const QString& mountInfo, TMountEntry& entry);

// CD-ROM for iso9660 and udf; removable for a block device whose sysfs entry
// (under `sysRoot`) says so, or that hangs off a USB bus; remote for network
// file systems; RAM disk for tmpfs and ramfs; fixed otherwise.
TDriveKind DriveKindOf(const QString& path,
                       const QString& mountInfo = QStringLiteral("/proc/self/mountinfo"),
                       const QString& sysRoot = QStringLiteral("/sys"));

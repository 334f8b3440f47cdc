#pragma once

#include "filesystem.h"

// The file layer on Linux: flock for opening without sharing, permission bits
// for the read-only attribute, the mount table for drive kinds, and a
// write-beside-then-rename replacement for saving.
class TLinuxFileSystem : public TFileSystem
{
public:
    TLinuxFileSystem() = default;
    // Roots of the mount table and of sysfs, so that tests can describe drives.
    TLinuxFileSystem(const QString& mountInfo, const QString& sysRoot)
        : m_mountInfo(mountInfo), m_sysRoot(sysRoot)
    {}

    TDriveKind DriveKind(const QString& path) const override;
    QString DriveName(const QString& path) const override;
    std::unique_ptr<QFile> OpenExclusive(const QString& path, QIODevice::OpenMode mode,
                                         QString& error) override;
    bool IsInUse(const QString& path) override;
    std::unique_ptr<QFile> ReplaceContent(const QString& path, const QByteArray& content,
                                          QString& error) override;
    bool IsReadOnly(const QString& path) const override;
    bool SetReadOnly(const QString& path, bool readOnly) override;
    bool CreateEmptyFile(const QString& path) override;
    bool CopyFile(const QString& source, const QString& destination, QString& error) override;
    qint64 FreeSpace(const QString& path) const override;

    // The name a save writes to before it takes the file's place.
    static QString SavingName(const QString& path) { return path + QStringLiteral(".~new~"); }

private:
    QString m_mountInfo = QStringLiteral("/proc/self/mountinfo");
    QString m_sysRoot = QStringLiteral("/sys");
};

#pragma once

#include "filesystem.h"

#include <unistd.h>

// The file layer on Linux: flock for opening without sharing, access rights
// and the mount table for read-only, the mount table for drive kinds, and a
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
    std::unique_ptr<QFile> OpenToRead(const QString& path, QString& error) override;
    std::unique_ptr<QFile> OpenToLook(const QString& path, QString& error) override;
    bool IsInUse(const QString& path) override;
    std::optional<TFileStamp> StampOf(const QString& path) const override;
    std::optional<TFileStamp> StampOf(const QFile& held) const override;
    bool ReplaceContent(const QString& path, const QByteArray& content,
                        std::unique_ptr<QFile>& handle, QString& error,
                        const TFileStamp* expected = nullptr) override;
    void DiscardUnfinishedSave(const QString& path) override;
    QString UnfinishedSaveName(const QString& path) const override;
    std::optional<bool> OpenForWritingElsewhere(const QFile& held) const override;
    bool MoveAside(const QString& from, const QString& to, QString& error) override;
    std::unique_ptr<QFile> BeginReplacement(const QString& path, QString& error) override;
    bool FinishReplacement(std::unique_ptr<QFile> file, const QString& path,
                           QString& error) override;
    void AbandonReplacement(std::unique_ptr<QFile> file) override;
    bool IsReadOnly(const QString& path) const override;
    bool CanWriteBeside(const QString& path) const override;
    bool SameFile(const QString& a, const QString& b) const override;
    bool SetReadOnly(const QString& path, bool readOnly) override;
    bool CreateEmptyFile(const QString& path) override;
    bool CopyFile(const QString& source, const QString& destination, QString& error) override;
    bool CopyOpenFile(const QFile& source, const QString& destination, QString& error) override;
    bool CopyOpenFileSoon(const QFile& source, const QString& destination, QString& error,
                          std::future<bool>& onDisk) override;
    bool CopyInto(const QFile& source, qint64 offset, QFile& destination, QString& error) override;
    qint64 FreeSpace(const QString& path) const override;
    uint UserId() const override { return ::geteuid(); }

    // The file `path` names once every link the user may follow is
    // followed; for a file that does not exist yet, for a dangling link and
    // for another user's link, the place of the name itself.
    static QString RealPath(const QString& path);
    // The name a save writes to before it takes the file's place.
    static QString SavingName(const QString& path)
    {
        return PassingName(RealPath(path), QStringLiteral("new"));
    }

protected:
    // Called between opening a file and locking it, the moment another
    // process's save can move the name on; tests step in here.
    virtual void OpenedBeforeLock(const QString& /*path*/) {}
    // Called once a save's new content is on the disk, just before it takes
    // the name: the moment another program's rename is checked against.
    virtual void WrittenBeforeSwap(const QString& /*path*/) {}
    // Called the moment the new content and the file at the name have
    // exchanged names, before the one swapped out is compared (and let go,
    // or swapped back).
    virtual void ExchangedBeforeCheck(const QString& /*path*/) {}

private:
    bool OnReadOnlyMount(const QString& path) const;

    QString m_mountInfo = QStringLiteral("/proc/self/mountinfo");
    QString m_sysRoot = QStringLiteral("/sys");
};

/*
 * Checks which drive and kind a path is given, against a made-up mount table and sysfs tree in a
 * temporary folder. initTestCase writes both before the tests run, and they are handed to
 * TLinuxFileSystem or DriveKindOf in place of the system's own. The last test reads the real
 * tables, so it asserts only what an ordinary machine can promise.
 */
#include "drivekind.h"
#include "linuxfilesystem.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Creates missing parent folders, so a caller can name a deep path at once; the content is flushed
// when `file` goes out of scope.
void Write(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

} // namespace

// A described machine: a fixed disk at /, a USB stick whose disk says it is
// removable, a card reader only known by its USB bus, a CD-ROM, a tmpfs and
// a network share.
class TestDriveKind : public QObject
{
    Q_OBJECT

    QTemporaryDir m_root;
    QString m_mountInfo;
    QString m_sys;

private slots:
    void initTestCase()
    {
        m_mountInfo = m_root.filePath("mountinfo");
        m_sys = m_root.filePath("sys");
        // Only the first line has an optional field (shared:1) before the lone dash, so type and
        // source have to be found from the dash, not by counting. \040 is the table's octal escape
        // for a blank. The last line mounts a subfolder of the stick's device 8:17 again.
        Write(m_mountInfo, "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
                           "40 22 8:17 / /media/user/STICK rw,nosuid - vfat /dev/sdb1 rw\n"
                           "41 22 8:33 / /media/user/CARD rw - exfat /dev/sdc1 rw\n"
                           "42 22 11:0 / /media/user/DISC\\040ONE ro - iso9660 /dev/sr0 ro\n"
                           "43 22 0:45 / /run/user/0 rw - tmpfs tmpfs rw\n"
                           "44 22 0:50 / /mnt/share rw - nfs4 server:/export rw\n"
                           "45 40 8:17 /sub /media/user/STICK/deeper rw - vfat /dev/sdb1 rw\n");
        // sysfs: /sys/dev/block/M:m links to the device folder.
        const QString devices = m_sys + "/devices/pci0000:00";
        Write(devices + "/ata1/block/sda/removable", "0\n");
        Write(devices + "/ata1/block/sda/sda1/partition", "1\n");
        Write(devices + "/usb1/1-1/block/sdb/removable", "1\n");
        Write(devices + "/usb1/1-1/block/sdb/sdb1/partition", "1\n");
        // The disk itself says 0, so only the usb2 part of its path can make 8:33 removable.
        Write(devices + "/usb2/2-1/block/sdc/removable", "0\n");
        Write(devices + "/usb2/2-1/block/sdc/sdc1/partition", "1\n");
        QDir().mkpath(m_sys + "/dev/block");
        // The links end at the partition, while `removable` lies one folder up, in the disk's.
        // 11:0 gets no link, so the CD-ROM has to be told from its mount line.
        QFile::link(devices + "/ata1/block/sda/sda1", m_sys + "/dev/block/8:1");
        QFile::link(devices + "/usb1/1-1/block/sdb/sdb1", m_sys + "/dev/block/8:17");
        QFile::link(devices + "/usb2/2-1/block/sdc/sdc1", m_sys + "/dev/block/8:33");
    }

    void kindsFollowTheMountAndDevice_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("drive");
        QTest::newRow("fixed") << "/home/user/data/home.svd" << int(TDriveKind::Fixed) << "/";
        QTest::newRow("removable disk")
            << "/media/user/STICK/home.svd" << int(TDriveKind::Removable) << "/media/user/STICK";
        // Two mounts besides / contain this path; the longest one has to win.
        QTest::newRow("nested mount") << "/media/user/STICK/deeper/x.svd"
                                      << int(TDriveKind::Removable) << "/media/user/STICK/deeper";
        QTest::newRow("usb card reader")
            << "/media/user/CARD/a.svd" << int(TDriveKind::Removable) << "/media/user/CARD";
        QTest::newRow("cd-rom with a blank")
            << "/media/user/DISC ONE/a.svd" << int(TDriveKind::CdRom) << "/media/user/DISC ONE";
        QTest::newRow("ram disk") << "/run/user/0/a.svd" << int(TDriveKind::RamDisk)
                                  << "/run/user/0";
        QTest::newRow("network") << "/mnt/share/a.svd" << int(TDriveKind::Remote) << "/mnt/share";
        // STICKER begins with the letters of STICK but is another folder, so a match must end at a
        // slash; here only / is left.
        QTest::newRow("prefix is not a parent")
            << "/media/user/STICKER/a.svd" << int(TDriveKind::Fixed) << "/";
    }
    void kindsFollowTheMountAndDevice()
    {
        QFETCH(QString, path);
        QFETCH(int, kind);
        QFETCH(QString, drive);
        TLinuxFileSystem files(m_mountInfo, m_sys);
        QCOMPARE(int(files.DriveKind(path)), kind);
        QCOMPARE(files.DriveName(path), drive);
    }

    void emptyPathAndMissingTable()
    {
        QCOMPARE(DriveKindOf(QString(), m_mountInfo, m_sys), TDriveKind::Unknown);
        QCOMPARE(DriveKindOf("/x", m_root.filePath("none"), m_sys), TDriveKind::NoRootDir);
    }

    void thisMachineAnswers()
    {
        // The real tables: the test folder lies on some mounted drive.
        TLinuxFileSystem files;
        QVERIFY(files.DriveKind(m_root.path()) != TDriveKind::NoRootDir);
        QVERIFY(!files.DriveName(m_root.path()).isEmpty());
        // This folder does not exist, so a positive answer has to come from an existing one above
        // it.
        QVERIFY(files.FreeSpace(m_root.filePath("not/yet/there.svd")) > 0);
    }
};

QTEST_GUILESS_MAIN(TestDriveKind)
#include "tst_drivekind.moc"

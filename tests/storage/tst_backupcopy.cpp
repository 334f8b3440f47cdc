/*
 * Makes backup copies of a small database file, restores them, and compares names, bytes,
 * permissions and error texts. A copy is two fields, title and original path, each behind a 4-byte
 * little-endian length, and then the database unchanged. Before each test init makes a new folder
 * and rewrites the database, so copies of one test can't count in another. MakeBackupCopy takes
 * its time as an argument, which lets the tests fix the file names. The tests of failures lower
 * limits or mount a small disk in their own process, and have to undo that before they go on.
 */
#include "../support/files.h"
#include "backupcopy.h"
#include "errors.h"
#include "linuxfilesystem.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Minute 5 and second 9 have one digit each, so the expected name 261215170509 also shows that the
// parts are padded with zeros.
const QDateTime kMoment(QDate(2026, 12, 15), QTime(17, 5, 9));

// `folder` made a file system of 64 KiB in a mount namespace of this
// process's own, so that the machine's mounts stay as they are.
bool MountSmallDisk(const QString& folder)
{
    // The order is needed. A new namespace begins with copies of the existing mounts, which may
    // still pass changes on to the machine. Only after "/" is made private, with all below it,
    // does the tmpfs stay unseen outside.
    return ::unshare(CLONE_NEWNS) == 0 &&
           ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           ::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0, "size=64k") == 0;
}

// Includes the set-id and sticky bits besides the nine permissions. A path that can't be read
// gives -1, which no mode equals.
int Mode(const QString& path)
{
    struct stat info
    {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

} // namespace

class TestBackupCopy : public QObject
{
    Q_OBJECT

    TLinuxFileSystem m_files;
    // Shared by all tests of the run, while m_folder inside it changes for each.
    QTemporaryDir m_dir;
    QString m_folder;
    QString m_database;

    // Names without their folder, sorted. As a name is made of the time from year to second, this
    // is also the order of the copies in time.
    QStringList Copies() const
    {
        return QDir(m_folder).entryList({"*.svb"}, QDir::Files, QDir::Name);
    }

private slots:
    void initTestCase() { InstallFileSystem(&m_files); }
    // Qt Test calls this before each test function and each data row. The database has one fixed
    // path, so it is written again here after a test that changed it.
    void init()
    {
        m_folder = m_dir.filePath(QString::number(Serial()) + "/");
        QDir().mkpath(m_folder);
        m_database = m_dir.filePath("family.svd");
        Write(m_database, "SVD and the rest of the database");
    }

    void copyHasTheLayoutByteForByte()
    {
        const QString copy =
            MakeBackupCopy(m_folder, 30, "Family", "/home/me/family.svd", m_database, kMoment);
        QCOMPARE(copy, m_folder + "261215170509.svb");
        // The literal is split after each length because a hex escape takes all hex digits that
        // follow: "\x00Family" would swallow "Fa". The total of 65 is given because the array
        // would otherwise end at the first zero byte.
        QCOMPARE(Read(copy), QByteArray("\x06\x00\x00\x00"
                                        "Family"
                                        "\x13\x00\x00\x00"
                                        "/home/me/family.svd"
                                        "SVD and the rest of the database",
                                        4 + 6 + 4 + 19 + 32));
        struct stat info
        {};
        QCOMPARE(::stat(QFile::encodeName(copy).constData(), &info), 0);
        QCOMPARE(info.st_mode & 0777, mode_t(0600));

        // An empty title is a length of 0 and nothing after it.
        const QString untitled =
            MakeBackupCopy(m_folder, 30, "", "/x.svd", m_database, kMoment.addSecs(1));
        // 4 bytes for the empty title, 4 for the path's length and 6 for "/x.svd" make 14. One
        // second was added to the time above so that this copy does not replace the first.
        QVERIFY(Read(untitled).startsWith(QByteArray("\0\0\0\0\x06\0\0\0/x.svd", 14)));
        QFile file(untitled);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const auto header = ReadBackupHeader(file);
        QVERIFY(header);
        QCOMPARE(header->title, QByteArray());
        QCOMPARE(header->path, QByteArray("/x.svd"));
    }

    void copiesKeepNearTheLimit()
    {
        // 30 copies, each a minute older than the next.
        for (int i = 0; i < 30; ++i) {
            // Name and modification time are given the same moment, from 3600 to 1860 seconds
            // before kMoment. The oldest copy is thus the same one by either measure.
            const QString name = BackupCopyName(m_folder, kMoment.addSecs(-3600 + 60 * i));
            Write(name, "old");
            QFile file(name);
            // setFileTime works only on an open file, and it has to come after the content is
            // written, since writing sets the time anew.
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(kMoment.addSecs(-3600 + 60 * i),
                                     QFileDevice::FileModificationTime));
        }
        const QString oldest = BackupCopyName(m_folder, kMoment.addSecs(-3600));
        MakeBackupCopy(m_folder, 30, "T", "/p", m_database, kMoment);
        // With 30 copies there and a limit of 30, nothing is removed yet, so the new one makes 31.
        // The next call finds more than the limit and takes the oldest away, which keeps the count
        // at 31.
        QCOMPARE(Copies().size(), 31);
        QVERIFY(QFile::exists(oldest));
        MakeBackupCopy(m_folder, 30, "T", "/p", m_database, kMoment.addSecs(5));
        QCOMPARE(Copies().size(), 31);
        QVERIFY(!QFile::exists(oldest));
        // A lower limit takes one copy away per new copy, no more.
        MakeBackupCopy(m_folder, 10, "T", "/p", m_database, kMoment.addSecs(6));
        QCOMPARE(Copies().size(), 31);
    }

    // The name resolves to seconds, so both calls get the same one, and the later content replaces
    // the earlier without an error.
    void twoCopiesInOneSecondLeaveOne()
    {
        MakeBackupCopy(m_folder, 30, "T", "/p", m_database, kMoment);
        Write(m_database, "SVD changed");
        MakeBackupCopy(m_folder, 30, "T", "/p", m_database, kMoment);
        QCOMPARE(Copies(), QStringList{"261215170509.svb"});
        QVERIFY(Read(m_folder + "261215170509.svb").endsWith("SVD changed"));
    }

    void copyIntoAMissingFolderSaysWhy()
    {
        // A plain try block, because the message has to be examined and not only the type of the
        // exception.
        try {
            MakeBackupCopy(m_dir.filePath("nowhere/"), 30, "T", "/p", m_database, kMoment);
            QFAIL("a copy into a missing folder was reported as made");
        } catch (const TStorageError& e) {
            QVERIFY(QString::fromUtf8(e.what()).contains("No such file or directory"));
        }
    }

    void writesCutShortSayWhy_data()
    {
        QTest::addColumn<QString>("limit");
        QTest::addColumn<bool>("restoring");
        QTest::newRow("a full disk, making a copy") << "disk" << false;
        QTest::newRow("a full disk, restoring") << "disk" << true;
        QTest::newRow("a file size limit, making a copy") << "size" << false;
        QTest::newRow("a file size limit, restoring") << "size" << true;
    }
    // The copy made on opening and the one written back: a write cut short
    // gives the system's reason, and leaves nothing behind.
    void writesCutShortSayWhy()
    {
        QFETCH(QString, limit);
        QFETCH(bool, restoring);
        const QString small = m_dir.filePath("small-" + QString::number(Serial()));
        QVERIFY(QDir().mkpath(small));
        // The mount is tried only for the "disk" rows and only as root. For the "size" rows the
        // condition ends at its first part and the folder stays an ordinary one.
        if (limit == "disk" && (::geteuid() != 0 || !MountSmallDisk(small)))
            QSKIP("a small disk of the test's own needs root");
        const QString database = m_dir.filePath("large.svd");
        // 200003 bytes are well above both limits of 64 KiB, so the write has to break off
        // partway.
        Write(database, "SVD" + QByteArray(200000, 'x'));
        // For a restore the copy is made here, before the limit applies and outside the small
        // disk, so that only the restore can fail.
        const QString copy =
            restoring ? MakeBackupCopy(m_folder, 30, "T", "/p", database, kMoment) : QString();
        QString failure;
        {
            rlimit former{};
            ::getrlimit(RLIMIT_FSIZE, &former);
            // Only the soft limit is lowered. With the hard limit left as it was, the process may
            // raise the soft one again afterwards, even without root.
            const rlimit cut{64 << 10, former.rlim_max};
            // The write fails instead of the signal ending the test.
            const auto formerHandler = std::signal(SIGXFSZ, SIG_IGN);
            // The signal is ignored before the limit is set, and below the limit is lifted before
            // the handler returns. At no moment does the limit apply while the signal could end
            // the test.
            if (limit == "size")
                ::setrlimit(RLIMIT_FSIZE, &cut);
            try {
                if (restoring)
                    RestoreBackupCopy(copy, small + "/restored.svd");
                else
                    MakeBackupCopy(small + "/", 30, "T", "/p", database, kMoment);
            } catch (const TStorageError& e) {
                failure = QString::fromUtf8(e.what());
            }
            ::setrlimit(RLIMIT_FSIZE, &former);
            std::signal(SIGXFSZ, formerHandler);
        }
        const QString reason =
            QString::fromLocal8Bit(std::strerror(limit == "disk" ? ENOSPC : EFBIG));
        // If no exception came, failure is still empty and this check fails, so a write wrongly
        // reported as done is caught too.
        QVERIFY2(failure.contains(reason), qPrintable(failure));
        QVERIFY(QDir(small).entryList(QDir::Files | QDir::Hidden).isEmpty());
        // A folder can't be removed while a file system is mounted on it, so the small disk has to
        // go before m_dir is cleaned up.
        if (limit == "disk")
            QCOMPARE(::umount(QFile::encodeName(small).constData()), 0);
    }

    // Lengths are little-endian: 00 04 is 0x0400, which is 1024, and 01 04 is 1025. The rows above
    // the limit supply all the bytes they announce, so they are refused for the length and not for
    // missing data. "Cut short" announces 5 bytes and has 2.
    void headerLengthsAreBounded_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("read");
        const QByteArray longest(1024, 't');
        QTest::newRow("1024 is the limit")
            << QByteArray("\x00\x04\x00\x00", 4) + longest + QByteArray("\0\0\0\0", 4) << true;
        QTest::newRow("1025 is above it")
            << QByteArray("\x01\x04\x00\x00", 4) + longest + "t" + QByteArray("\0\0\0\0", 4)
            << false;
        QTest::newRow("negative") << QByteArray("\xff\xff\xff\xff\0\0\0\0", 8) << false;
        QTest::newRow("path above the limit")
            << QByteArray("\0\0\0\0\x01\x04\0\0", 8) + QByteArray(1025, 'p') << false;
        QTest::newRow("cut short") << QByteArray("\x05\0\0\0ab", 6) << false;
    }
    // A bad header gives an empty optional and no exception, so the test only asks whether there
    // is a value.
    void headerLengthsAreBounded()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, read);
        QBuffer buffer(&bytes);
        QVERIFY(buffer.open(QIODevice::ReadOnly));
        QCOMPARE(ReadBackupHeader(buffer).has_value(), read);
    }

    // A title or path longer than a copy holds is cut, at a character's
    // boundary, so that every copy made reads back.
    void longTitleAndPathAreCutToFit_data()
    {
        QTest::addColumn<QByteArray>("title");
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QByteArray>("storedTitle");
        QTest::addColumn<QByteArray>("storedPath");
        const QByteArray umlauts = QString(550, QChar(0xE4)).toUtf8(); // 1,100 bytes
        // 1024 bytes are exactly 512 of the two-byte characters, so here the limit is also a
        // boundary and nothing more is lost.
        QTest::newRow("1,100-byte title, two-byte characters")
            << umlauts << QByteArray("/p") << umlauts.left(1024) << QByteArray("/p");
        // The leading "x" shifts the characters by one byte: 1 + 2 * 511 is 1023, and the next
        // character would need bytes 1024 and 1025. It is dropped whole, and 1023 bytes are
        // stored.
        QTest::newRow("a character across the limit")
            << "x" + umlauts << QByteArray("/p") << "x" + umlauts.left(1022) << QByteArray("/p");
        QTest::newRow("1,100-byte path")
            << QByteArray("T") << "/" + QByteArray(1099, 'p') << QByteArray("T")
            << "/" + QByteArray(1023, 'p');
        // Bytes that only look like the middle of a character: no UTF-8 to
        // keep whole, so the cut is at the limit.
        const QByteArray continuations(1100, '\x80');
        QTest::newRow("1,100 bytes of 0x80")
            << continuations << QByteArray("/p") << QByteArray(1024, '\x80') << QByteArray("/p");
        // Byte 1025 looks like the middle of a character and the one before it like a start, yet
        // the text is not UTF-8. Stepping back would lose a byte for nothing, so all 1024 are
        // expected.
        QTest::newRow("Latin-1 text with a byte of 0x80 at the limit")
            << QByteArray(1024, '\xE4') + QByteArray(76, '\x80') << "/" + QByteArray(1099, '\xE9')
            << QByteArray(1024, '\xE4') << "/" + QByteArray(1023, '\xE9');
    }
    void longTitleAndPathAreCutToFit()
    {
        QFETCH(QByteArray, title);
        QFETCH(QByteArray, path);
        QFETCH(QByteArray, storedTitle);
        QFETCH(QByteArray, storedPath);
        const QString copy = MakeBackupCopy(m_folder, 30, title, path, m_database, kMoment);
        QFile file(copy);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const auto header = ReadBackupHeader(file);
        QVERIFY(header);
        QCOMPARE(header->title, storedTitle);
        QCOMPARE(header->path, storedPath);
        // Reading the header leaves the file at the first byte of the database. This also shows
        // that the stored lengths match the shortened fields, as otherwise the rest would begin at
        // the wrong place.
        QCOMPARE(file.readAll(), Read(m_database));
    }

    // A copy that no copy of the same second may replace takes an earlier
    // free second.
    void freeMomentStepsBack()
    {
        MakeBackupCopy(m_folder, 30, "T", "/p", m_database, kMoment);
        MakeBackupCopy(m_folder, 30, "T", "/p", m_database, kMoment.addSecs(-1));
        // The moment asked for and the second before it are taken, so the answer is two seconds
        // back. A moment that is free, as on the next line, comes back unchanged.
        QCOMPARE(FreeBackupMoment(m_folder, kMoment), kMoment.addSecs(-2));
        QCOMPARE(FreeBackupMoment(m_folder, kMoment.addSecs(1)), kMoment.addSecs(1));
    }

    void restoreWritesTheDatabaseWhereItWas()
    {
        const QString gone = m_dir.filePath("gone/deeper/family.svd");
        const QString copy =
            MakeBackupCopy(m_folder, 30, "Family", QFile::encodeName(gone), m_database, kMoment);
        // An empty target means the path stored in the copy. Its two missing folders are made on
        // the way, and the path written to is returned.
        QCOMPARE(RestoreBackupCopy(copy, QString()), gone);
        QCOMPARE(Read(gone), QByteArray("SVD and the rest of the database"));

        // Over an existing file, and under another name.
        Write(gone, "SVD newer");
        QCOMPARE(RestoreBackupCopy(copy, QString()), gone);
        QCOMPARE(Read(gone), QByteArray("SVD and the rest of the database"));
        const QString other = m_dir.filePath("other.svd");
        QCOMPARE(RestoreBackupCopy(copy, other), other);
        QCOMPARE(Read(other), QByteArray("SVD and the rest of the database"));
    }

    // The folders a restore makes are the user's alone whatever the umask.
    void restoreMakesMissingFoldersPrivate_data()
    {
        QTest::addColumn<int>("mask");
        QTest::newRow("umask 000") << 0000;
        QTest::newRow("umask 022") << 0022;
    }
    void restoreMakesMissingFoldersPrivate()
    {
        QFETCH(int, mask);
        // The mask is printed in decimal, so the rows use "made0" and "made18". Different names
        // matter, as only folders that are missing get made.
        const QString top = m_dir.filePath(QStringLiteral("made%1").arg(mask));
        const QString gone = top + "/deeper/family.svd";
        const QString copy =
            MakeBackupCopy(m_folder, 30, "Family", QFile::encodeName(gone), m_database, kMoment);
        const int parent = Mode(m_dir.path());
        // The umask belongs to the whole process, so it is put back before the comparisons, which
        // leave the function when they fail.
        const mode_t previous = ::umask(mode_t(mask));
        const QString restored = RestoreBackupCopy(copy, QString());
        ::umask(previous);
        QCOMPARE(restored, gone);
        // With umask 000 a plain mkdir would give 0777, so 0700 has to be set on purpose, and on
        // each folder made. The parent was there before and has to keep its mode.
        QCOMPARE(Mode(top), 0700);
        QCOMPARE(Mode(top + "/deeper"), 0700);
        QCOMPARE(Mode(m_dir.path()), parent);
    }

    void failedRestoreLeavesTheTarget()
    {
        const QString target = m_dir.filePath("kept.svd");
        Write(target, "SVD mine");
        const QString broken = m_folder + "broken.svb";
        // The length reads as 0x7fff, or 32767, far above the limit of 1024 and with nothing
        // behind it. The restore has to refuse the header before it touches the target.
        Write(broken, QByteArray("\xff\x7f\0\0", 4));
        QVERIFY_THROWS_EXCEPTION(TStorageError, RestoreBackupCopy(broken, target));
        QCOMPARE(Read(target), QByteArray("SVD mine"));

        // Held open by a program: not written under it.
        const QString copy = MakeBackupCopy(m_folder, 30, "T", "/p", m_database, kMoment);
        QString error;
        // This copy is sound, so the only reason left to fail is that the target is held open. The
        // hold has to last through the restore and ends with reset, before the content is
        // compared.
        auto held = m_files.OpenExclusive(target, QIODevice::ReadWrite, error);
        QVERIFY(held);
        QVERIFY_THROWS_EXCEPTION(TStorageError, RestoreBackupCopy(copy, target));
        held.reset();
        QCOMPARE(Read(target), QByteArray("SVD mine"));
        // The pattern also matches names that only begin with "kept.svd", so a temporary file left
        // beside the target would show up.
        QCOMPARE(QDir(m_dir.path()).entryList({"kept.svd*"}, QDir::Files | QDir::Hidden),
                 QStringList{"kept.svd"});
    }

private:
    // Counts through the whole run and is shared by init and the small disks, so no number, and
    // thus no folder name, is given out twice.
    static int Serial()
    {
        static int serial = 0;
        return ++serial;
    }
};

QTEST_GUILESS_MAIN(TestBackupCopy)
#include "tst_backupcopy.moc"

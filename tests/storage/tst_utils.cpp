/*
 * Tests helpers that format byte sizes, measure files, empty a folder and tell the kind of a
 * drive. The format tests pass their locale, so the machine's own settings don't change the
 * expected text. The file tests build what they need in temporary folders, and a file system is
 * installed once before any test runs.
 */
#include "linuxfilesystem.h"
#include "utils.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

class TestUtils : public QObject
{
    Q_OBJECT

    TLinuxFileSystem m_files;

private slots:
    void initTestCase() { InstallFileSystem(&m_files); }

    void byteSizesUseStrictThresholds_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << qint64(0) << "0 Bytes";
        QTest::newRow("1024") << qint64(1024) << "1,024 Bytes";
        // A unit starts one byte above its threshold: 1024 still shows as bytes, 1025 as KB.
        QTest::newRow("1025") << qint64(1025) << "1.0 KB";
        // 1536 / 1024 is 1.5, but the text expected is 1.0: KB drop the fraction, while the 1.5
        // GiB row keeps it.
        QTest::newRow("1536") << qint64(1536) << "1.0 KB";
        QTest::newRow("1048576") << qint64(1048576) << "1,024.0 KB";
        QTest::newRow("1048577") << qint64(1048577) << "1.0 MB";
        // The cast comes first so that the product is 64-bit; 3 * 2^30 would overflow an int.
        QTest::newRow("3 GiB") << qint64(3) * (1 << 30) << "3.0 GB";
        QTest::newRow("1.5 GiB") << qint64(3) * (1 << 29) << "1.5 GB";
    }
    void byteSizesUseStrictThresholds()
    {
        QFETCH(qint64, bytes);
        QFETCH(QString, text);
        QCOMPARE(FormatByteSize(bytes, QLocale(QLocale::English, QLocale::UnitedStates)), text);
    }

    void byteSizesUseTheLocaleSeparators()
    {
        QCOMPARE(FormatByteSize(1024, QLocale(QLocale::German, QLocale::Germany)),
                 QStringLiteral("1.024 Bytes"));
        QCOMPARE(FormatByteSize(1048577, QLocale(QLocale::German, QLocale::Germany)),
                 QStringLiteral("1,0 MB"));
    }

    void fileSizes()
    {
        QTemporaryDir dir;
        // -1 means no size, which keeps a missing file apart from an empty one with 0. A folder
        // gives -1 too.
        QCOMPARE(GetFileSize(dir.filePath("missing")), -1);
        QFile empty(dir.filePath("empty"));
        QVERIFY(empty.open(QIODevice::WriteOnly));
        empty.close();
        QCOMPARE(GetFileSize(empty.fileName()), 0);
        QFile some(dir.filePath("some"));
        QVERIFY(some.open(QIODevice::WriteOnly));
        some.write("12345");
        // Closing flushes the five bytes to disk before the size is asked for.
        some.close();
        QFile::setPermissions(some.fileName(), QFile::ReadOwner);
        QCOMPARE(GetFileSize(some.fileName()), 5);
        QCOMPARE(GetFileSize(dir.path()), -1);
    }

    void deletingFilesLeavesSubfolders()
    {
        QTemporaryDir dir;
        for (const char* name : {"a.tmp", ".hidden", "b"}) {
            QFile file(dir.filePath(QLatin1String(name)));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        QVERIFY(QDir(dir.path()).mkpath("sub"));
        QFile inner(dir.filePath("sub/kept"));
        QVERIFY(inner.open(QIODevice::WriteOnly));
        inner.close();
        DeleteFilesInFolder(dir.path());
        // Without the Hidden flag a leftover ".hidden" would go unnoticed.
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{"sub"});
        QVERIFY(QFile::exists(dir.filePath("sub/kept")));
        DeleteFilesInFolder(dir.filePath("missing")); // nothing happens
    }

    void driveKindOfAnEmptyPathIsUnknown()
    {
        QCOMPARE(GetDriveKind(QString()), TDriveKind::Unknown);
        // The kind depends on the machine, so any known one will do.
        QVERIFY(GetDriveKind(QDir::tempPath()) != TDriveKind::Unknown);
    }
};

QTEST_GUILESS_MAIN(TestUtils)
#include "tst_utils.moc"

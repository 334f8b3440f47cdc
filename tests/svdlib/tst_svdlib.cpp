/*
 * Loads svdlib.so at run time, calls its WipeFile on files in a temporary folder and checks what
 * is left on disk. Two tests call the svd block routines directly, and the last one reads the
 * icons inside the library. initTestCase has to succeed first: it resolves the pointer the wiping
 * tests call through, and Qt Test runs no test function after it fails.
 */
#include "libraryicon.h"
#include "wipe.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

using TWipeFile = bool (*)(const char*);

QString LibraryPath()
{
    return qEnvironmentVariable("STROVA_PROGRAM_DIR") + QStringLiteral("/svdlib.so");
}

// QVERIFY returns from this helper only, so after a failed open the test is marked as failed but
// carries on.
void Write(const QString& path, const QByteArray& content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

// The marker text keeps a file that cannot be opened apart from an empty one in comparisons.
QByteArray Read(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

} // namespace

class TestSvdlib : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    void* m_library = nullptr;
    TWipeFile m_wipe = nullptr;

    // The encoded name is a temporary that lives until the call returns, so the pointer is valid
    // only during the call.
    bool Wipe(const QString& path) { return m_wipe(QFile::encodeName(path).constData()); }

private slots:
    void initTestCase()
    {
        // Bound at run time by name, as the program does.
        m_library = dlopen(QFile::encodeName(LibraryPath()).constData(), RTLD_NOW | RTLD_LOCAL);
        QVERIFY2(m_library, dlerror());
        // dlsym knows no types: TWipeFile has to match the library's function exactly, as nothing
        // checks it.
        m_wipe = reinterpret_cast<TWipeFile>(dlsym(m_library, "WipeFile"));
        QVERIFY(m_wipe);
    }
    void cleanupTestCase()
    {
        // Runs even when initTestCase failed, so the handle may still be null.
        if (m_library)
            dlclose(m_library);
    }

    void emptyFileIsRemoved()
    {
        const QString path = m_dir.filePath("empty");
        Write(path, QByteArray());
        QVERIFY(Wipe(path));
        QVERIFY(!QFile::exists(path));
    }

    void onlyTheWordIsLeftBehind()
    {
        const QString path = m_dir.filePath("secret.txt");
        // The second name keeps the file's data reachable after the first is removed; without it
        // there would be nothing left to read.
        const QString link = m_dir.filePath("second-name");
        // 16 bytes 700 times make 11200, which is two stretches of 4096 and a remainder.
        Write(path, QByteArray("the PIN is 1234\n").repeated(700));
        QCOMPARE(::link(QFile::encodeName(path).constData(), QFile::encodeName(link).constData()),
                 0);
        QVERIFY(Wipe(path));
        QVERIFY(!QFile::exists(path));
        // The same content seen through a hard link the routine knew nothing of.
        QCOMPARE(Read(link), QByteArray("wiped"));
    }

    void heldReadOnlyOrMissingFilesAreLeftAlone()
    {
        const QString held = m_dir.filePath("held");
        Write(held, "keep me");
        // Another process holds the file open without sharing.
        QProcess holder;
        // cat waits for its input, so flock keeps the lock until the write channel is closed.
        holder.start("flock", {"--exclusive", held, "cat"});
        QVERIFY(holder.waitForStarted());
        // A started process need not hold the lock yet. The non-blocking attempt fails only once
        // it does.
        QTRY_VERIFY(QProcess::execute("flock", {"--exclusive", "--nonblock", held, "true"}) != 0);
        QVERIFY(!Wipe(held));
        QCOMPARE(Read(held), QByteArray("keep me"));
        holder.closeWriteChannel();
        QVERIFY(holder.waitForFinished());

        const QString readOnly = m_dir.filePath("read-only");
        Write(readOnly, "frozen");
        QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::ReadGroup);
        QVERIFY(!Wipe(readOnly));
        QCOMPARE(Read(readOnly), QByteArray("frozen"));

        QVERIFY(!Wipe(m_dir.filePath("missing")));
        QVERIFY(!m_wipe(nullptr));
        QVERIFY(!Wipe(m_dir.path())); // a folder is not a file
    }

    void blockRepeatsOverTheWholeLength()
    {
        // One byte more than 4096, so the last byte has to come from the start of the block again.
        const QString path = m_dir.filePath("4097");
        Write(path, QByteArray(4097, 'a'));
        unsigned char block[svd::kBlockSize];
        QVERIFY(svd::FillRandomBlock(block));
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR);
        QVERIFY(fd >= 0);
        QVERIFY(svd::OverwriteWithBlock(fd, block, 4097));
        ::close(fd);
        const QByteArray written = Read(path);
        QCOMPARE(written.size(), 4097);
        QCOMPARE(written.left(4096), QByteArray(reinterpret_cast<const char*>(block), 4096));
        QCOMPARE(written[4096], char(block[0]));
    }

    void everyCallDrawsANewBlock()
    {
        unsigned char first[svd::kBlockSize];
        unsigned char second[svd::kBlockSize];
        QVERIFY(svd::FillRandomBlock(first));
        QVERIFY(svd::FillRandomBlock(second));
        QVERIFY(memcmp(first, second, svd::kBlockSize) != 0);
    }

    void libraryCarriesTheDatabaseIcon()
    {
        const QByteArrayList images = ReadLibraryIcons(LibraryPath());
        QCOMPARE(images.size(), 3);
        const int sizes[] = {16, 32, 48};
        for (int i = 0; i < 3; ++i) {
            QVERIFY(images[i].startsWith("\x89PNG\r\n\x1a\n"));
            // IHDR: width and height, big-endian, at bytes 16 and 20.
            QCOMPARE(qFromBigEndian<quint32>(images[i].constData() + 16), quint32(sizes[i]));
            QCOMPARE(qFromBigEndian<quint32>(images[i].constData() + 20), quint32(sizes[i]));
        }
        QVERIFY(ReadLibraryIcons(m_dir.filePath("missing")).isEmpty());
        // The test program is a readable binary but carries no icons, so it gives an empty list
        // just as a missing file does.
        QVERIFY(ReadLibraryIcons(QCoreApplication::applicationFilePath()).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestSvdlib)
#include "tst_svdlib.moc"

/*
 * Tests MakePrivateFolder on a real temporary folder: a test builds a path of its own, calls the
 * function and reads the mode bits back from disk. Folders the call creates must end up with mode
 * 0700 under the umasks tried, while folders that were there before keep their mode. The umask and
 * the working folder belong to the whole process, so a test that changes one puts it back before
 * it checks the result on disk.
 */
#include "privatefolder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {

// Returns -1 when the path cannot be read, which no real mode can equal. stat follows links, so a
// link reports the mode of its target.
int Mode(const QString& path)
{
    struct stat info
    {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

// Sets the umask for one scope.
class TUmask
{
public:
    explicit TUmask(mode_t mask) : m_previous(::umask(mask)) {}
    ~TUmask() { ::umask(m_previous); }

private:
    mode_t m_previous;
};

bool MakeFolderWithMode(const QString& path, mode_t mode)
{
    const QByteArray native = QFile::encodeName(path);
    // The umask takes bits away from the mode given to mkdir, so chmod sets the wanted mode
    // afterwards: under umask 022, mkdir with 0777 would give only 0755.
    return ::mkdir(native.constData(), 0700) == 0 && ::chmod(native.constData(), mode) == 0;
}

} // namespace

class TestPrivateFolder : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    int m_serial = 0;

    QString Fresh(const char* tag)
    {
        return m_dir.filePath(QString::fromLatin1(tag) + QString::number(++m_serial));
    }

private slots:
    void foldersMadeArePrivateWhateverTheUmask_data()
    {
        QTest::addColumn<int>("mask");
        QTest::newRow("umask 000") << 0000;
        QTest::newRow("umask 022") << 0022;
        QTest::newRow("umask 077") << 0077;
        // mkdir alone would leave a folder its owner cannot write into.
        QTest::newRow("umask 277") << 0277;
    }
    void foldersMadeArePrivateWhateverTheUmask()
    {
        QFETCH(int, mask);
        const QString top = Fresh("made");
        // The trailing slash is part of the test: it must neither fail nor leave c with another
        // mode.
        const QString deepest = top + "/a/b/c/";
        {
            // A failing QVERIFY returns from the test at once; the destructor still restores the
            // umask then.
            const TUmask masked{mode_t(mask)};
            QVERIFY(MakePrivateFolder(deepest));
        }
        for (const QString& folder : {top, top + "/a", top + "/a/b", top + "/a/b/c"})
            QCOMPARE(Mode(folder), 0700);
    }

    void existingFoldersKeepTheirMode_data()
    {
        QTest::addColumn<int>("mask");
        QTest::addColumn<int>("mode");
        QTest::newRow("open folder, umask 000") << 0000 << 0777;
        QTest::newRow("shared folder, umask 022") << 0022 << 0755;
        QTest::newRow("sticky folder, umask 022") << 0022 << 01777;
        QTest::newRow("group folder, umask 077") << 0077 << 0750;
    }
    void existingFoldersKeepTheirMode()
    {
        QFETCH(int, mask);
        QFETCH(int, mode);
        const QString existing = Fresh("existing");
        QVERIFY(MakeFolderWithMode(existing, mode_t(mode)));
        {
            const TUmask masked{mode_t(mask)};
            QVERIFY(MakePrivateFolder(existing));
            QVERIFY(MakePrivateFolder(existing + "/new/inner"));
        }
        QCOMPARE(Mode(existing), mode);
        QCOMPARE(Mode(existing + "/new"), 0700);
        QCOMPARE(Mode(existing + "/new/inner"), 0700);
    }

    void aLinkToAFolderIsFollowedAndLeftAlone()
    {
        const QString real = Fresh("real");
        QVERIFY(MakeFolderWithMode(real, 0755));
        const QString link = Fresh("link");
        QVERIFY(QFile::link(real, link));
        QVERIFY(MakePrivateFolder(link + "/inside"));
        QCOMPARE(Mode(real), 0755);
        QCOMPARE(Mode(real + "/inside"), 0700);
        QVERIFY(QFileInfo(link).isSymLink());
    }

    void relativePathsAreTakenFromTheWorkingFolder()
    {
        const QString base = Fresh("relative");
        QVERIFY(MakeFolderWithMode(base, 0755));
        const QString previous = QDir::currentPath();
        QVERIFY(QDir::setCurrent(base));
        // The result is checked only after the working folder is restored. A QVERIFY here would
        // return early on failure and leave the later tests in base.
        const bool made = MakePrivateFolder("x/../y/z");
        QVERIFY(QDir::setCurrent(previous));
        QVERIFY(made);
        QCOMPARE(Mode(base + "/y/z"), 0700);
        // The pair x/.. must cancel out without leaving a folder x behind.
        QVERIFY(!QFileInfo::exists(base + "/x"));
    }

    void aFileInTheWayIsAFailure_data()
    {
        QTest::addColumn<QString>("below");
        QTest::newRow("the folder itself") << QString();
        QTest::newRow("a folder above") << QString("/below");
    }
    void aFileInTheWayIsAFailure()
    {
        QFETCH(QString, below);
        const QString file = Fresh("file");
        QFile blocker(file);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        QVERIFY(!MakePrivateFolder(file + below));
        QVERIFY(QFileInfo(file).isFile());
    }

    void anEmptyPathIsAFailure() { QVERIFY(!MakePrivateFolder(QString())); }
};

QTEST_GUILESS_MAIN(TestPrivateFolder)
#include "tst_privatefolder.moc"

/*
 * Tests which files the start-up check of the .svd type writes into a home folder that begins
 * empty. init makes a fresh temporary home and a new main window; Check writes a machine settings
 * file, points the window at it and runs the check directly. The tests then read the desktop entry
 * and the MIME package back, or compare the whole file list of the home. The installed file system
 * is shared state, so the test that swaps it puts m_files back.
 */
#include "../support/dialogdriver.h"
#include "../support/mainwindow.h"
#include "../support/files.h"
#include "linuxfilesystem.h"
#include "main.h"

#include <QDirIterator>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A file system on which the program seems to run from a USB stick.
class TOnAStick : public TLinuxFileSystem
{
public:
    TDriveKind DriveKind(const QString&) const override { return TDriveKind::Removable; }
};

} // namespace

// The start-up check of the .svd type: it fills in what is missing for the
// user and never replaces anything.
class TestFileType : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_home;
    TLinuxFileSystem m_files;
    std::unique_ptr<TfrmStrova> m_window;

    QString Home(const QString& relative) const { return m_home->filePath(relative); }
    QString Entry() const { return Home("data/applications/strova.desktop"); }
    QString Package() const { return Home("data/mime/packages/strova.xml"); }
    QString ProgramFolder() const
    {
        return QFileInfo(QCoreApplication::applicationFilePath()).absolutePath() + "/";
    }
    void Check(const QString& defaultDir = QString(), bool withKey = true)
    {
        // The block ends before the check runs because QSettings writes its values out at the
        // latest when it is destroyed. Without the key there is no etc/strova.ini at all, which
        // stands for a program that was not installed.
        if (withKey) {
            QSettings machine(Home("etc/strova.ini"), QSettings::IniFormat);
            machine.setValue("DefaultDir", defaultDir);
        }
        Parts(m_window).MachineSettingsFile() = Home("etc/strova.ini");
        Parts(m_window).CheckFileAssociation();
    }
    QStringList Files() const
    {
        QStringList files;
        QDirIterator it(m_home->path(), QDir::Files, QDirIterator::Subdirectories);
        // Cuts off the home path and the slash after it, so /tmp/x/etc/strova.ini is listed as
        // etc/strova.ini.
        while (it.hasNext())
            files << it.next().mid(m_home->path().size() + 1);
        files.sort();
        return files;
    }

private slots:
    void initTestCase()
    {
        QApplication::setApplicationName("Strova");
        InstallFileSystem(&m_files);
    }
    void init()
    {
        // The assignment deletes the previous home from disk; cleanup has already destroyed the
        // window that used it.
        m_home = std::make_unique<QTemporaryDir>();
        UseTemporaryHome(*m_home);
        m_window = NewMainWindow();
        // The constructor checks nothing; each test starts from an empty home.
        QCOMPARE(Files(), QStringList{});
    }
    void cleanup() { m_window.reset(); }

    void withoutAnInstallationOnlyTheTypeIsKnown()
    {
        Check(QString(), false);
        QVERIFY(Read(Package()).contains("<glob pattern=\"*.svd\"/>"));
        QVERIFY(!QFileInfo::exists(Entry()));
    }

    void installedFolderOrOwnFolderOpensTheFiles_data()
    {
        QTest::addColumn<bool>("exists");
        QTest::newRow("DefaultDir exists") << true;
        QTest::newRow("DefaultDir is gone") << false;
    }
    void installedFolderOrOwnFolderOpensTheFiles()
    {
        QFETCH(bool, exists);
        const QString installed = Home("opt/strova");
        if (exists)
            QDir().mkpath(installed);
        Check(installed);
        const QString program = (exists ? installed + "/" : ProgramFolder()) +
                                QFileInfo(QCoreApplication::applicationFilePath()).fileName();
        QVERIFY2(Read(Entry()).contains("Exec=" + program.toUtf8() + " %f\n"),
                 Read(Entry()).constData());
        QVERIFY(QFileInfo::exists(Package()));
    }

    void aSecondStartChangesNothing()
    {
        Check(Home("opt"));
        QFile entry(Entry());
        QVERIFY(entry.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // A foreign Exec line marks the entry, so a rewrite by the second check would show even if
        // the file list stayed the same.
        entry.write("[Desktop Entry]\nExec=/elsewhere/strova %f\n");
        entry.close();
        const QStringList files = Files();
        QDir().mkpath(Home("opt2"));
        Check(Home("opt2"));
        QCOMPARE(Read(Entry()), QByteArray("[Desktop Entry]\nExec=/elsewhere/strova %f\n"));
        QCOMPARE(Files(), files);
    }

    void fromARemovableDriveNothingIsWritten()
    {
        TOnAStick stick;
        InstallFileSystem(&stick);
        Check(Home("opt"));
        // stick is a local object, so m_files must be installed again before it goes out of scope.
        // The one file expected below is the settings file that Check wrote itself.
        InstallFileSystem(&m_files);
        QCOMPARE(Files(), QStringList{"etc/strova.ini"});
    }
};

QTEST_MAIN(TestFileType)
#include "tst_filetype.moc"

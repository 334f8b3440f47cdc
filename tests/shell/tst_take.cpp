#include "../support/answers.h"
#include "../support/files.h"
#include "../support/mainwindow.h"
#include "../support/ownxserver.h"
#include "../support/testdatabase.h"
#include "attachedfiles.h"
#include "databasesession.h"
#include "linuxfilesystem.h"
#include "main.h"
#include "takepage.h"
#include "taketool.h"
#include "tray.h"

#include <QCheckBox>
#include <QLabel>
#include <QSettings>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <sys/file.h>
#include <sys/stat.h>

namespace {

mode_t Mode(const QString& path)
{
    struct stat info
    {};
    ::stat(QFile::encodeName(path).constData(), &info);
    return info.st_mode & 0777;
}

bool LibraryMapped()
{
    return Read("/proc/self/maps").contains("svdlib.so");
}

// A file system whose free space is whatever the test says.
class TSmallDisk : public TLinuxFileSystem
{
public:
    qint64 FreeSpace(const QString&) const override { return free; }
    qint64 free = 10;
};

} // namespace

class TestTake : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;
    TLinuxFileSystem m_files;
    std::unique_ptr<TfrmStrova> m_window;
    int m_serial = 0;

    QString ProgramDir() const { return qEnvironmentVariable("STROVA_PROGRAM_DIR") + "/"; }
    QString Documents() const { return m_home.filePath("Documents/"); }
    TTakeMeAwayPage* Page() const { return m_window->Take->Page; }
    QString Target() const { return m_home.filePath(QStringLiteral("medium%1").arg(m_serial)); }
    QStringList Rows() const
    {
        QStringList rows;
        for (int i = 0; i < Page()->TakeListView->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* row = Page()->TakeListView->topLevelItem(i);
            rows << (row->checkState(0) == Qt::Checked ? "[x] " : "[ ] ") +
                        row->data(0, Qt::UserRole).toString();
        }
        return rows;
    }
    QString OpenDatabase()
    {
        const QString path = Documents() + QStringLiteral("open%1.svd").arg(m_serial);
        WriteTestDatabase(path, {{"G", {{"Login", ftString}}, {{"me"}}}});
        m_window->Session->Open(path);
        return path;
    }
    QString Start()
    {
        QString said;
        TModalScript script;
        script.On<TfRgnDialog>(Note(said));
        Page()->btnStartTake->click();
        return said;
    }

private slots:
    void initTestCase()
    {
        UseQuietHome(m_home);
        qputenv("XDG_DOCUMENTS_DIR", Documents().toLocal8Bit());
        InstallFileSystem(&m_files);
        QSettings(m_home.filePath("data/Strova Files/strova.ini"), QSettings::IniFormat)
            .setValue("Backup/Enabled", 0);
    }
    void init()
    {
        ++m_serial;
        QDir(Documents()).removeRecursively();
        QDir().mkpath(Documents());
        m_window = std::make_unique<TfrmStrova>(ProgramDir());
        QVERIFY(m_window->FormCreate({}));
        m_window->Session->DocumentsFolder = Documents();
        m_window->show();
    }
    void cleanup() { m_window.reset(); }

    void listAndRequiredSpace()
    {
        Write(Documents() + "a.svd", QByteArray(1000, 'a'));
        Write(Documents() + "notes.txt", "not a database");
        const QString open = OpenDatabase();
        m_window->Commands->Action(TCommand::TakeMeAway)->trigger();
        QCOMPARE(m_window->PageControl->currentWidget(), m_window->TakeWizardSheet);
        QStringList rows = Rows();
        QCOMPARE(rows.value(0), "[x] " + open);
        rows.removeFirst();
        QCOMPARE(rows, QStringList{"[ ] " + Documents() + "a.svd"});

        // The program and its help; the library and data files are not counted.
        const qint64 program = QFileInfo(ProgramDir() + "strova").size() +
                               QFileInfo(ProgramDir() + "strova.qch").size();
        QVERIFY(QFileInfo(ProgramDir() + "strova.qch").size() > 0);
        const qint64 database = QFileInfo(open).size();
        QCOMPARE(Page()->RequiredSpace(), program + database);
        Page()->TakeListView->topLevelItem(1)->setCheckState(0, Qt::Checked);
        QCOMPARE(Page()->RequiredSpace(), program + database + 1000);
        Page()->cbExeInstall->click();
        QVERIFY(!Page()->cbHelpInstall->isEnabled());
        QCOMPARE(Page()->RequiredSpace(), database + 1000);
        // A file gone since it was listed counts -1.
        QFile::remove(Documents() + "a.svd");
        Page()->ComputeRequiredSpace();
        QCOMPARE(Page()->RequiredSpace(), database - 1);
    }

    void subfolderOptionAddsTheTitleOnce_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("on");
        QTest::addColumn<QString>("result");
        QTest::newRow("added") << "/media/stick" << true << "/media/stick/Strova";
        QTest::newRow("added after a delimiter")
            << "/media/stick/" << true << "/media/stick/Strova";
        QTest::newRow("there already") << "/media/stick/Strova" << true << "/media/stick/Strova";
        QTest::newRow("taken off") << "/media/stick/Strova" << false << "/media/stick/";
        QTest::newRow("nothing to take off") << "/media/stick" << false << "/media/stick";
        QTest::newRow("empty") << "" << true << "";
    }
    void subfolderOptionAddsTheTitleOnce()
    {
        QFETCH(QString, path);
        QFETCH(bool, on);
        QFETCH(QString, result);
        QCOMPARE(WithTitleFolder(path, "Strova", on), result);
    }

    void subfolderToggledTwiceEndsWithOneTitle()
    {
        Page()->edTargetPath->setText("/media/stick");
        QVERIFY(Page()->cbFolder->isChecked());
        Page()->cbFolder->click(); // off: nothing to take off
        Page()->cbFolder->click(); // on
        QCOMPARE(Page()->edTargetPath->text(), QString("/media/stick/Strova"));
        Page()->cbFolder->click();
        Page()->cbFolder->click();
        QCOMPARE(Page()->edTargetPath->text(), QString("/media/stick/Strova"));
    }

    void startRefusesWhatCannotWork()
    {
        m_window->Commands->Action(TCommand::TakeMeAway)->trigger();
        Page()->edTargetPath->setText("relative/path");
        QCOMPARE(Start(), QString("Unknown path!"));
        QVERIFY(!QFileInfo::exists("relative"));

        TSmallDisk small;
        InstallFileSystem(&small);
        Page()->edTargetPath->setText(Target());
        const QString said = Start();
        InstallFileSystem(&m_files);
        QVERIFY2(
            said.startsWith("Cannot install selected files: There is not enought free disk space."),
            qPrintable(said));
        QVERIFY(!QFileInfo::exists(Target()));
        QCOMPARE(Page()->lblFreeSpace->text(), QString("10 Bytes"));
    }

    void copyTakesTheProgramAndTheHeldDatabase()
    {
        const QString open = OpenDatabase();
        // An attached file of the open database travels with it.
        const QByteArray key = m_window->Repository()->Groups()->At(0)->Items[0]->Key;
        const TAttachedFiles files(m_window->Session->DataFolder);
        QFile source(m_home.filePath("scan.pdf"));
        QVERIFY(source.open(QIODevice::WriteOnly) && source.write("%PDF scan") == 9);
        source.close();
        files.Attach(key, source.fileName(), m_window->Repository()->GetPassword());
        m_window->Commands->Action(TCommand::TakeMeAway)->trigger();
        // A path typed by hand gets the subfolder the box asks for.
        Page()->cbFolder->setChecked(true);
        Page()->edTargetPath->setText(Target());
        QCOMPARE(Start(), QString("Installation completed!"));
        QCOMPARE(Page()->edTargetPath->text(), Target() + "/Strova");
        QVERIFY(!QFileInfo::exists(Target() + "/strova"));
        const QString target = Target() + "/Strova/";
        QCOMPARE(Read(target + "Strova Files/" + key + "/scan.pdf"),
                 Read(files.FolderOf(key) + "scan.pdf"));
        QVERIFY(QFileInfo(target + "strova.portable").isFile());
        // The folder made for the copy is the user's alone, like what it holds.
        QCOMPARE(Mode(Target() + "/Strova"), mode_t(0700));
        for (const char* name : {"strova", "svdlib.so", "strova.dic", "strova.tip", "strova.qch"})
            QCOMPARE(Read(target + name), Read(ProgramDir() + name));
        QCOMPARE(Read(target + QFileInfo(open).fileName()), Read(open));
        QCOMPARE(Mode(target + "strova"), mode_t(0700));
        QCOMPARE(Mode(target + QFileInfo(open).fileName()), mode_t(0600));
        // The database is held again, and still saves.
        QVERIFY(m_window->Repository()->HeldFile());
        QVERIFY(m_window->Repository()->SetTitle("After the copy"));
        QCOMPARE(Page()->btnStartTake->text(), QString("&Start"));

        // The copy runs from where it landed, with its files beside it.
        QTemporaryDir elsewhere;
        QProcess copied;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("HOME", elsewhere.path());
        environment.insert("XDG_DATA_HOME", elsewhere.filePath("data"));
        environment.insert("XDG_CONFIG_HOME", elsewhere.filePath("config"));
        environment.insert("QT_QPA_PLATFORM", "xcb");
        copied.setProcessEnvironment(environment);
        copied.start(target + "strova", {});
        QVERIFY(copied.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(target + "Strova Files/Empty").isDir(), 20000);
        QVERIFY(!QFileInfo::exists(elsewhere.filePath("data/Strova Files")));
        QProcess search;
        search.start("xdotool", {"search", "--sync", "--onlyvisible", "--pid",
                                 QString::number(copied.processId())});
        QVERIFY(search.waitForFinished(20000));
        QVERIFY(!search.readAllStandardOutput().trimmed().isEmpty());
        copied.kill();
        copied.waitForFinished();
    }

    void missingSourceIsCountedAsAnError()
    {
        const QString gone = m_home.filePath("gone.txt");
        Write(gone, "soon gone");
        m_window->Commands->Action(TCommand::TakeMeAway)->trigger();
        Page()->cbExeInstall->click();
        Page()->AddFiles({gone});
        QFile::remove(gone);
        Page()->edTargetPath->setText(Target());
        QCOMPARE(Start(), QString("Installation finished with errors!"));
        QVERIFY(QFileInfo(Target()).isDir());
    }

    void removalCancelledLoadsAndReleasesTheLibrary()
    {
        bool loadedMeanwhile = false;
        {
            TModalScript script;
            script.On<QFileDialog>([&](QWidget* dialog) {
                loadedMeanwhile = LibraryMapped();
                static_cast<QDialog*>(dialog)->reject();
            });
            m_window->Commands->Action(TCommand::SafelyDelete)->trigger();
        }
        QVERIFY(loadedMeanwhile);
        QVERIFY(!LibraryMapped());
    }

    void removalOfAHeldFileSaysItIsInUse_data()
    {
        QTest::addColumn<bool>("link");
        QTest::newRow("held by another") << false;
        QTest::newRow("a symbolic link") << true;
    }
    void removalOfAHeldFileSaysItIsInUse()
    {
        QFETCH(bool, link);
        const QString file = m_home.filePath(QStringLiteral("held%1.txt").arg(m_serial));
        Write(file, "keep me");
        QString chosen = file;
        QFile holder(file);
        if (link) {
            chosen = m_home.filePath(QStringLiteral("link%1").arg(m_serial));
            QVERIFY(QFile::link(file, chosen));
        } else {
            QVERIFY(holder.open(QIODevice::ReadOnly));
            QCOMPARE(::flock(holder.handle(), LOCK_EX | LOCK_NB), 0);
        }
        QString question, message;
        {
            TModalScript script;
            script.On<QFileDialog>(Pick(chosen));
            script.On<TfRgnDialog>(Note(question, "Yes"));
            script.On<QMessageBox>(Answer(message, QMessageBox::Ok));
            m_window->Tray->pmiReliablydeletefile->trigger();
        }
        QCOMPARE(question, "Are you sure to delete " + chosen + " ?");
        QCOMPARE(message,
                 link ? "\"" + chosen +
                            "\" is a symbolic link: it was not removed, nor what it points to."
                      : "Strova cannot access the file \"" + chosen +
                            "\" because it is being used by another process!");
        QCOMPARE(Read(file), QByteArray("keep me"));
    }

    void removalWipesTheChosenFile()
    {
        const QString file = m_home.filePath("secret.txt");
        Write(file, "a secret");
        QString question;
        {
            TModalScript script;
            script.On<QFileDialog>(Pick(file));
            script.On<TfRgnDialog>(Note(question, "Yes"));
            m_window->Commands->Action(TCommand::SafelyDelete)->trigger();
        }
        QVERIFY(!QFileInfo::exists(file));
    }

    void removalWithoutTheLibrarySaysSoFirst()
    {
        QTemporaryDir bare;
        TfrmStrova window(bare.path());
        QString message;
        int choosers = 0;
        {
            TModalScript script;
            script.On<TfRgnDialog>(Note(message));
            script.On<QFileDialog>([&](QWidget* dialog) {
                ++choosers;
                static_cast<QDialog*>(dialog)->reject();
            });
            window.Commands->Action(TCommand::SafelyDelete)->trigger();
        }
        QVERIFY2(message.startsWith("ERROR!\n\n"), qPrintable(message));
        QCOMPARE(choosers, 0);
    }
};

STROVA_OWN_X_SERVER_MAIN(TestTake)
#include "tst_take.moc"

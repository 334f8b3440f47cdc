/*
 * Drives the main window through its Take me away page and its file removal command, then checks
 * what lies on disk and what the user was told. Each run of a test gets a new window, an emptied
 * documents folder and the next serial number, while the home folder lasts for the whole class. A
 * copy test triggers the command, types a target and calls Start(), which clicks the button and
 * hands back the text of the dialog that follows. Dialogs are modal, so their answers must be
 * registered in a TModalScript before the click or trigger that opens them.
 */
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

#include <csignal>
#include <cstring>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

// Follows symbolic links, as stat() does. A path that cannot be read leaves the zeroed struct and
// gives 0, which matches neither 0700 nor 0600.
mode_t Mode(const QString& path)
{
    struct stat info
    {};
    ::stat(QFile::encodeName(path).constData(), &info);
    // Keeps the nine permission bits only: a folder of mode 01777 would give 0777.
    return info.st_mode & 0777;
}

bool LibraryMapped()
{
    // The map lists what this process has loaded at this very moment, so the answer changes as
    // soon as the library is unloaded.
    return Read("/proc/self/maps").contains("svdlib.so");
}

// Runs a shell script as the unprivileged user "nobody": another user on
// the machine, who may try to make the copy land in a place of theirs.
int AsAnotherUser(const QString& script)
{
    // Changing the user id needs root, so the test has to run with that right. The result is the
    // script's exit code, or a negative number if setpriv could not be run.
    return QProcess::execute("setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups", "sh",
                                         "-c", script});
}

// Hidden and System bring in dot files, FIFOs and dangling links too. Sorting by name lets two
// listings be compared as lists. It does not go into subfolders, and a missing folder gives an
// empty list.
QStringList Everything(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

// A file system whose free space is whatever the test says.
class TSmallDisk : public TLinuxFileSystem
{
public:
    qint64 FreeSpace(const QString&) const override { return free; }
    // Ten bytes are too few for the program alone; the tests also expect this number on the page's
    // label.
    qint64 free = 10;
};

} // namespace

class TestTake : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;
    // Installed by its address for the whole run; a test that installs another file system must
    // put this one back.
    TLinuxFileSystem m_files;
    std::unique_ptr<TfrmStrova> m_window;
    // Keeps the names of one run apart from those of the others, since m_home is not emptied
    // between tests: the third run uses medium3 and open3.svd.
    int m_serial = 0;

    QString ProgramDir() const { return qEnvironmentVariable("STROVA_PROGRAM_DIR") + "/"; }
    QString Documents() const { return m_home.filePath("Documents/"); }
    TTakeMeAwayPage* Page() const { return Parts(m_window).Take()->Page; }
    // Only names the folder. Nothing here creates it, so a test can check whether the copy did.
    QString Target() const { return m_home.filePath(QStringLiteral("medium%1").arg(m_serial)); }
    // Puts the tick and the path into one string, such as "[x] /path/open1.svd", so that one
    // comparison covers state, path and order.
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
    // Writes a database with one group and one item into the documents folder and opens it in the
    // window's session. Call it before TakeMeAway is triggered if the page is to list it.
    QString OpenDatabase()
    {
        const QString path = Documents() + QStringLiteral("open%1.svd").arg(m_serial);
        WriteTestDatabase(path, {{"G", {{"Login", ftString}}, {{"me"}}}});
        m_window->Session()->Open(path);
        return path;
    }
    // The click returns only after the dialog is closed, so the script must exist first. Note()
    // puts the dialog's text into said, which stays empty if no dialog came.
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
        // Written before the first window starts, so that the setting is already there for each of
        // them.
        QSettings(m_home.filePath("data/Strova Files/strova.ini"), QSettings::IniFormat)
            .setValue("Backup/Enabled", 0);
    }
    void init()
    {
        ++m_serial;
        // A database left by an earlier test would show up as one more row in the list.
        QDir(Documents()).removeRecursively();
        QDir().mkpath(Documents());
        m_window = StartMainWindow(TWindowStart().From(ProgramDir()));
        QVERIFY(m_window);
        m_window->Session()->DocumentsFolder = Documents();
    }
    void cleanup() { m_window.reset(); }

    void listAndRequiredSpace()
    {
        Write(Documents() + "a.svd", QByteArray(1000, 'a'));
        // Lies beside the databases to show that only the .svd files are listed.
        Write(Documents() + "notes.txt", "not a database");
        const QString open = OpenDatabase();
        m_window->Commands()->Action(TCommand::TakeMeAway)->trigger();
        QCOMPARE(Parts(m_window).PageControl()->currentWidget(), Parts(m_window).TakeWizardSheet());
        QStringList rows = Rows();
        // The open database comes first and is ticked; the others found in the folder start
        // without a tick.
        QCOMPARE(rows.value(0), "[x] " + open);
        rows.removeFirst();
        QCOMPARE(rows, QStringList{"[ ] " + Documents() + "a.svd"});

        // The program and its help; the library and data files are not counted.
        const qint64 program = QFileInfo(ProgramDir() + "strova").size() +
                               QFileInfo(ProgramDir() + "strova.qch").size();
        // QFileInfo gives size 0 for a missing file, and the sum would then match without the help
        // being counted at all.
        QVERIFY(QFileInfo(ProgramDir() + "strova.qch").size() > 0);
        const qint64 database = QFileInfo(open).size();
        QCOMPARE(Page()->RequiredSpace(), program + database);
        Page()->TakeListView->topLevelItem(1)->setCheckState(0, Qt::Checked);
        QCOMPARE(Page()->RequiredSpace(), program + database + 1000);
        // Taking the program off takes its help off as well: both sizes leave the sum and the two
        // ticked databases remain.
        Page()->cbExeInstall->click();
        QVERIFY(!Page()->cbHelpInstall->isEnabled());
        QCOMPARE(Page()->RequiredSpace(), database + 1000);
        // A file gone since it was listed counts -1.
        QFile::remove(Documents() + "a.svd");
        // The row of the deleted file is still ticked, so its share goes from 1000 to -1: with an
        // open database of 5000 bytes the sum falls from 6000 to 4999.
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
        // Only the title goes and the delimiter before it stays, a form that the second row shows
        // can take the title again without a doubled slash.
        QTest::newRow("taken off") << "/media/stick/Strova" << false << "/media/stick/";
        QTest::newRow("nothing to take off") << "/media/stick" << false << "/media/stick";
        // An empty path must not turn into "/Strova", a folder at the root.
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
        // The box is ticked from the start, yet setting the text does not add the title. That is
        // why the first click below finds nothing to take off.
        QVERIFY(Page()->cbFolder->isChecked());
        Page()->cbFolder->click(); // off: nothing to take off
        Page()->cbFolder->click(); // on
        QCOMPARE(Page()->edTargetPath->text(), QString("/media/stick/Strova"));
        // Off gives "/media/stick/", and on again gives "/media/stick/Strova".
        Page()->cbFolder->click();
        Page()->cbFolder->click();
        QCOMPARE(Page()->edTargetPath->text(), QString("/media/stick/Strova"));
    }

    void startRefusesWhatCannotWork()
    {
        m_window->Commands()->Action(TCommand::TakeMeAway)->trigger();
        Page()->edTargetPath->setText("relative/path");
        QCOMPARE(Start(), QString("Unknown path!"));
        QVERIFY(!QFileInfo::exists("relative"));

        TSmallDisk small;
        // The page asks the installed file system for the free space, so the refusal can be tested
        // without a full disk.
        InstallFileSystem(&small);
        Page()->edTargetPath->setText(Target());
        const QString said = Start();
        // Put back before the checks: a failing one returns from the test at once, and small, a
        // local object, would be gone while still installed.
        InstallFileSystem(&m_files);
        QVERIFY2(
            said.startsWith("Cannot install selected files: There is not enought free disk space."),
            qPrintable(said));
        // The space is checked before anything is made, so not even the target folder exists.
        QVERIFY(!QFileInfo::exists(Target()));
        QCOMPARE(Page()->lblFreeSpace->text(), QString("10 Bytes"));
    }

    void copyTakesTheProgramAndTheHeldDatabase()
    {
        const QString open = OpenDatabase();
        // An attached file of the open database travels with it.
        const QByteArray key = m_window->Repository()->Groups()->At(0)->Items[0]->Key;
        // Used below both to attach the file and to find where its stored form lies.
        const TAttachedFiles files(m_window->Session()->DataFolder);
        QFile source(m_home.filePath("scan.pdf"));
        QVERIFY(source.open(QIODevice::WriteOnly) && source.write("%PDF scan") == 9);
        // Closed first so that the buffered bytes are on disk when Attach reads the file.
        source.close();
        files.Attach(key, source.fileName(), m_window->Repository()->GetPassword());
        m_window->Commands()->Action(TCommand::TakeMeAway)->trigger();
        // A path typed by hand gets the subfolder the box asks for.
        Page()->cbFolder->setChecked(true);
        Page()->edTargetPath->setText(Target());
        QCOMPARE(Start(), QString("Installation completed!"));
        QCOMPARE(Page()->edTargetPath->text(), Target() + "/Strova");
        // The program must not lie one level too high. File names are case-sensitive, so this is
        // the program file and not the folder "Strova" beside it.
        QVERIFY(!QFileInfo::exists(Target() + "/strova"));
        const QString target = Target() + "/Strova/";
        // Compared with the stored file in the data folder, not with scan.pdf as it was written
        // above.
        QCOMPARE(Read(target + "Strova Files/" + key + "/scan.pdf"),
                 Read(files.FolderOf(key) + "scan.pdf"));
        QVERIFY(QFileInfo(target + "strova.portable").isFile());
        // The folder made for the copy is the user's alone, like what it holds.
        QCOMPARE(Mode(Target() + "/Strova"), mode_t(0700));
        for (const char* name : {"strova", "svdlib.so", "strova.dic", "strova.tip", "strova.qch",
                                 "wordlist_en_eff.txt", "wordlist_en_eff.copyright"})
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
        // Home, data and config point to an empty folder, so a copy that used the user's places
        // instead of its own would leave traces there.
        environment.insert("HOME", elsewhere.path());
        environment.insert("XDG_DATA_HOME", elsewhere.filePath("data"));
        environment.insert("XDG_CONFIG_HOME", elsewhere.filePath("config"));
        // The search below looks for a real X window, so the copy has to use the X11 platform.
        environment.insert("QT_QPA_PLATFORM", "xcb");
        copied.setProcessEnvironment(environment);
        copied.start(target + "strova", {});
        QVERIFY(copied.waitForStarted());
        // The copy makes this folder while it starts, in its own time, so the check is repeated
        // for up to 20 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(target + "Strova Files/Empty").isDir(), 20000);
        QVERIFY(!QFileInfo::exists(elsewhere.filePath("data/Strova Files")));
        QProcess search;
        // With --sync the search waits until a visible window of that process exists and then
        // prints its id; empty output means that none was found.
        search.start("xdotool", {"search", "--sync", "--onlyvisible", "--pid",
                                 QString::number(copied.processId())});
        QVERIFY(search.waitForFinished(20000));
        QVERIFY(!search.readAllStandardOutput().trimmed().isEmpty());
        copied.kill();
        // Waits until the process has ended, so that it no longer uses the temporary folder when
        // that is removed.
        copied.waitForFinished();
    }

    // Another user may prepare the place the copy goes to: a link of theirs,
    // a folder of theirs above it, a FIFO in its place, a folder anyone may
    // write in. Take me away never writes there, and says why; the user's
    // own link is the user's choice and is followed.
    void takeMeAwayWritesOnlyIntoPlacesOfTheUsersOwn_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("prepared"); // run as the other user, in the shared folder
        QTest::addColumn<QString>("said");     // empty: the copy is made
        QTest::addColumn<QString>("landed");   // where the program then lies
        // The folder behind the link is open to everyone, so a copy that followed the link would
        // succeed. Only the refusal keeps it empty.
        QTest::newRow("another user's link in a shared folder")
            << "share" << "mkdir -m 777 evil && ln -s ../evil share/Strova"
            << "'SHARED/share/Strova' is a symbolic link of another user" << "";
        QTest::newRow("under a shared folder of another user")
            << "theirs" << "mkdir -m 1777 theirs" << "'SHARED/theirs' belongs to another user" << "";
        QTest::newRow("a FIFO in the folder's place")
            << "share" << "mkfifo share/Strova" << "'SHARED/share/Strova' is not a folder" << "";
        // Needs no script: the test makes this folder itself with mode 0777. Unlike share it has
        // no sticky bit, so any user could rename or remove what others put there.
        QTest::newRow("a folder anyone may write in")
            << "open" << "" << "others may write in 'SHARED/open'" << "";
        QTest::newRow("the user's own link")
            << "mylink" << "" << "" << "mine/Strova";
    }
    void takeMeAwayWritesOnlyIntoPlacesOfTheUsersOwn()
    {
        QFETCH(QString, typed);
        QFETCH(QString, prepared);
        QFETCH(QString, said);
        QFETCH(QString, landed);
        // A folder every user reaches, with a sticky folder all may write in.
        QTemporaryDir shared;
        const QString base = shared.path();
        // QTemporaryDir makes a folder for its owner alone; without this the other user could not
        // even enter it. The mode is set by chmod because the umask would narrow what mkpath
        // makes.
        QVERIFY(::chmod(QFile::encodeName(base).constData(), 01777) == 0);
        QVERIFY(QDir().mkpath(base + "/share"));
        QVERIFY(::chmod(QFile::encodeName(base + "/share").constData(), 01777) == 0);
        QVERIFY(QDir().mkpath(base + "/open"));
        QVERIFY(::chmod(QFile::encodeName(base + "/open").constData(), 0777) == 0);
        QVERIFY(QDir().mkpath(base + "/mine"));
        QVERIFY(QFile::link(base + "/mine", base + "/mylink"));
        if (!prepared.isEmpty())
            QCOMPARE(AsAnotherUser("cd '" + base + "' && " + prepared), 0);
        // Taken after the other user's preparation, so that their link, folder or FIFO counts as
        // already there.
        const QStringList before = Everything(base + "/share") + Everything(base);

        const QString open = OpenDatabase();
        m_window->Commands()->Action(TCommand::TakeMeAway)->trigger();
        Page()->cbFolder->setChecked(true);
        // The title is not typed; the ticked box adds it, so "share" leads to "share/Strova".
        Page()->edTargetPath->setText(base + "/" + typed);
        // With a umask of 0, the modes 0700 and 0600 expected below can come only from the copy
        // itself. The umask belongs to the whole process and is put back right after the click.
        const mode_t umask = ::umask(0); // the user's umask does not widen what is made
        const QString message = Start();
        ::umask(umask);
        if (said.isEmpty()) {
            QCOMPARE(message, QString("Installation completed!"));
            const QString target = base + "/" + landed + "/";
            QCOMPARE(Read(target + "strova"), Read(ProgramDir() + "strova"));
            QCOMPARE(Read(target + QFileInfo(open).fileName()), Read(open));
            QCOMPARE(Mode(target), mode_t(0700));
            QCOMPARE(Mode(target + "strova"), mode_t(0700));
            QCOMPARE(Mode(target + QFileInfo(open).fileName()), mode_t(0600));
            // The link is followed and stays a link; the copy does not replace it with a folder.
            QVERIFY(QFileInfo(base + "/mylink").isSymLink());
            return;
        }
        // The rows are built before the temporary folder exists, so its path is filled in here.
        said.replace("SHARED", base);
        QVERIFY2(message.startsWith("Cannot create '" + base + "/" + typed + "/Strova'!"),
                 qPrintable(message));
        QVERIFY2(message.contains(said), qPrintable(message));
        // Nothing was written anywhere: not into the other user's folders,
        // not into the shared ones.
        QCOMPARE(Everything(base + "/share") + Everything(base), before);
        // Only the row that prepared this folder has it; the same goes for "theirs" below.
        if (QFileInfo::exists(base + "/evil"))
            QCOMPARE(Everything(base + "/evil"), QStringList());
        if (QFileInfo::exists(base + "/theirs"))
            QCOMPARE(Everything(base + "/theirs"), QStringList());
        QCOMPARE(Everything(base + "/open"), QStringList());
    }

    // A copy cut short (a full medium, a file size limit) says what failed
    // and why, and leaves nothing of itself: no half copy with its marker,
    // and an earlier copy in the same place stays as it was.
    void anInstallationCutShortLeavesNothingBehind()
    {
        OpenDatabase();
        m_window->Commands()->Action(TCommand::TakeMeAway)->trigger();
        // Without the subfolder the files land in exactly the path typed, which the listings below
        // rely on.
        Page()->cbFolder->setChecked(false);
        const QString earlier = Target() + "/earlier";
        Page()->edTargetPath->setText(earlier);
        QCOMPARE(Start(), QString("Installation completed!"));
        QMap<QString, QByteArray> copied;
        // A subfolder is noted with an empty value: its name must survive, but there are no bytes
        // of it to compare.
        for (const QString& name : Everything(earlier))
            copied[name] = QFileInfo(earlier + "/" + name).isFile() ? Read(earlier + "/" + name) : "";
        QVERIFY(copied.contains("strova.portable"));

        const QString fresh = Target() + "/fresh";
        // The limit set below is 1 << 20, that is 1048576 bytes. A smaller program would fit under
        // it and nothing would be cut short.
        QVERIFY(QFileInfo(ProgramDir() + "strova").size() > (1 << 20));
        // The first path already holds a complete copy and the second holds nothing, so both
        // replacing and starting afresh are cut short.
        for (const QString& path : {earlier, fresh}) {
            Page()->edTargetPath->setText(path);
            // Writes past a mebibyte fail, as on a medium that is full.
            rlimit previous{};
            ::getrlimit(RLIMIT_FSIZE, &previous);
            // By default SIGXFSZ ends the process. Ignored, it lets the write fail with EFBIG,
            // which the page can then report.
            const auto handler = std::signal(SIGXFSZ, SIG_IGN);
            rlimit limit = previous;
            // Only the soft limit is lowered. The hard limit stays, so the old value can be set
            // again afterwards without special rights.
            limit.rlim_cur = 1 << 20;
            ::setrlimit(RLIMIT_FSIZE, &limit);
            const QString said = Start();
            ::setrlimit(RLIMIT_FSIZE, &previous);
            std::signal(SIGXFSZ, handler);
            // The program is the file that breaks the limit, so it is named first, with the
            // system's own text for the error.
            QVERIFY2(said.startsWith("Installation finished with errors!\n\nstrova: " +
                                     QString::fromLocal8Bit(std::strerror(EFBIG))),
                     qPrintable(said));
            QVERIFY2(said.endsWith("Nothing of this installation was left in '" + path + "'."),
                     qPrintable(said));
        }
        // Also holds if the folder itself is gone, since a missing folder lists as empty.
        QCOMPARE(Everything(fresh), QStringList());
        // Both sides are sorted by name, the map by its keys, so they can be compared directly. A
        // leftover temporary file would show up here.
        QCOMPARE(Everything(earlier), QStringList(copied.keys()));
        for (auto file = copied.cbegin(); file != copied.cend(); ++file)
            if (!file.value().isEmpty())
                QCOMPARE(Read(earlier + "/" + file.key()), file.value());
    }

    void missingSourceIsCountedAsAnError()
    {
        const QString gone = m_home.filePath("gone.txt");
        Write(gone, "soon gone");
        m_window->Commands()->Action(TCommand::TakeMeAway)->trigger();
        // Leaves the program out, so that the missing file is the first error reported.
        Page()->cbExeInstall->click();
        Page()->AddFiles({gone});
        // The file has to exist when it is added and be gone when the copy starts: this tests the
        // copying, not the adding.
        QFile::remove(gone);
        Page()->edTargetPath->setText(Target());
        const QString said = Start();
        // What failed, and why.
        QVERIFY2(said.startsWith("Installation finished with errors!\n\n"
                                 "gone.txt: No such file or directory\n"),
                 qPrintable(said));
        QVERIFY(QFileInfo(Target()).isDir());
    }

    void removalCancelledLoadsAndReleasesTheLibrary()
    {
        bool loadedMeanwhile = false;
        {
            TModalScript script;
            script.On<QFileDialog>([&](QWidget* dialog) {
                // Runs inside trigger(), while the command waits for the chooser. This is the only
                // moment at which the test can see the library loaded.
                loadedMeanwhile = LibraryMapped();
                static_cast<QDialog*>(dialog)->reject();
            });
            m_window->Commands()->Action(TCommand::SafelyDelete)->trigger();
        }
        QVERIFY(loadedMeanwhile);
        // Even a cancelled removal must let go of the library before the command returns.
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
        // Declared outside the branch because closing the file would drop the lock, which has to
        // last until the removal has been tried.
        QFile holder(file);
        if (link) {
            chosen = m_home.filePath(QStringLiteral("link%1").arg(m_serial));
            QVERIFY(QFile::link(file, chosen));
        } else {
            QVERIFY(holder.open(QIODevice::ReadOnly));
            // An flock belongs to the opened file, not to the process. A second open of the same
            // file is therefore refused the lock even here, just as if another program held it.
            QCOMPARE(::flock(holder.handle(), LOCK_EX | LOCK_NB), 0);
        }
        QString question, message;
        {
            TModalScript script;
            script.On<QFileDialog>(Pick(chosen));
            // Both rows answer Yes, so the file is kept by the refusal and not by the user's
            // answer.
            script.On<TfRgnDialog>(Note(question, "Yes"));
            script.On<QMessageBox>(Answer(message, QMessageBox::Ok));
            Parts(m_window).Command("pmiReliablydeletefile")->trigger();
        }
        QCOMPARE(question, "Are you sure to delete " + chosen + " ?");
        QCOMPARE(message,
                 link ? "\"" + chosen +
                            "\" is a symbolic link: it was not removed, nor what it points to."
                      : "Strova cannot access the file \"" + chosen +
                            "\" because it is being used by another process!");
        // For the link this also shows that the wiping did not go through it to the file it points
        // to.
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
            // No message box is scripted here, as an ordinary file that nobody holds goes after
            // the one question.
            script.On<TfRgnDialog>(Note(question, "Yes"));
            m_window->Commands()->Action(TCommand::SafelyDelete)->trigger();
        }
        QVERIFY(!QFileInfo::exists(file));
    }

    void removalWithoutTheLibrarySaysSoFirst()
    {
        QTemporaryDir bare;
        // Started from an empty program folder, where there is no library to load. It is a window
        // of its own beside the one made by init().
        TfrmStrova window(bare.path());
        QString message;
        int choosers = 0;
        {
            TModalScript script;
            script.On<TfRgnDialog>(Note(message));
            script.On<QFileDialog>([&](QWidget* dialog) {
                // Counts and rejects, so that a chooser opened by mistake makes the test fail
                // instead of hang.
                ++choosers;
                static_cast<QDialog*>(dialog)->reject();
            });
            window.Commands()->Action(TCommand::SafelyDelete)->trigger();
        }
        QVERIFY2(message.startsWith("ERROR!\n\n"), qPrintable(message));
        QCOMPARE(choosers, 0);
    }
};

STROVA_OWN_X_SERVER_MAIN(TestTake)
#include "tst_take.moc"

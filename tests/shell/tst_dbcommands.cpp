/*
 * Drives the main window's database commands the way a user would, with real files and real
 * dialogs. Each test starts a hidden window in a temporary home, makes its databases with
 * CreateDatabase, and queues answers in a TModalScript before the command that brings up a dialog,
 * since the command does not return until the dialog is closed. Results are read from the window's
 * parts, from the repository and from the bytes on disk. Other programs that hold, replace or
 * slowly write a file are played by processes of their own, and the tests wait for their output or
 * for the window's event loop before they look at the result.
 */
#include "../support/answers.h"
#include "../support/mainwindow.h"
#include "../support/dialogdriver.h"
#include "../support/grouplist.h"
#include "../support/modalscript.h"
#include "compress.h"
#include "createdialog.h"
#include "databasesession.h"
#include "dbfile.h"
#include "groupbar.h"
#include "itemlistmodel.h"
#include "itemlistpanel.h"
#include "labels.h"
#include "linuxfilesystem.h"
#include "logindialog.h"
#include "main.h"
#include "model.h"
#include "msgdialog.h"
#include "passworddialog.h"
#include "propertiesdialog.h"
#include "rc6.h"
#include "recentfiles.h"
#include "tray.h"

#include <QAction>
#include <QClipboard>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A missing file reads as empty, so tests that care whether it exists ask for that separately.
QByteArray Read(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Writes into the existing file rather than replacing it by name; the content is flushed when the
// QFile goes out of scope.
void Write(const QString& path, const QByteArray& content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

// The text of the next standard message box, which is then closed.
TModalScript::TAction NoteBox(QString& text)
{
    // The text is written through a reference when the box appears, so the string has to be
    // declared before the script that holds this action.
    return [&text](QWidget* box) {
        text = static_cast<QMessageBox*>(box)->text();
        static_cast<QMessageBox*>(box)->accept();
    };
}

} // namespace

// Holds one window per test and the helpers that make, replace and reread databases. The temporary
// home is shared by the tests, which is why database names must not repeat.
class TestDatabaseCommands : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;
    TLinuxFileSystem m_files;
    std::unique_ptr<TfrmStrova> m_window;
    // Counts on across the tests, so names run db1.svd, db2.svd and so on and no test meets
    // another's file.
    int m_serial = 0;

    QString NewPath() { return m_home.filePath(QStringLiteral("db%1.svd").arg(++m_serial)); }

    // A database with one group "Web" and one item.
    QString CreateDatabase(const QString& title, const QString& password = QString())
    {
        // The repository lives just for this call: its file is let go on return, and the window
        // can then open it.
        const QString path = NewPath();
        TRepository repository(path, password.toUtf8(), title.toUtf8());
        TGroupObject* group = repository.Groups()->Add(std::make_unique<TGroupObject>("Web"));
        group->Fields.Add(std::make_unique<TField>("Login", ftString));
        auto item = std::make_unique<TItemObject>(group);
        item->Values.Add(TValue(ftString))->SetText("me");
        group->Items.Add(std::move(item));
        // QVERIFY cannot be used in a function that returns a value, so the failure is reported by
        // hand and the path is returned all the same.
        if (!repository.Save())
            QTest::qFail("the test database could not be written", __FILE__, __LINE__);
        return path;
    }

    // The other side of a sync: a copy of `path` with one more item (and
    // maybe another password), renamed over it by a process of its own.
    void ReplaceFromElsewhere(const QString& path, const QByteArray& value,
                              const QByteArray& password = QByteArray(),
                              const QByteArray& oldPassword = QByteArray())
    {
        // Prepared next to the target, in the same folder, so that the final mv is a plain rename:
        // the name then leads to a different file while the window still holds the old one.
        const QString synced = m_home.filePath("synced.tmp");
        QFile::remove(synced);
        QVERIFY(QFile::copy(path, synced));
        {
            // The inner block ends this repository, and with it its hold on the copy, before the
            // copy is moved.
            TRepository theirs(synced, oldPassword, QByteArray());
            QVERIFY(theirs.Open());
            auto item = std::make_unique<TItemObject>(theirs.Groups()->At(0));
            item->Values.Add(TValue(ftString))->SetText(value);
            theirs.Groups()->At(0)->Items.Add(std::move(item));
            // There is no separate Save: setting the password writes the file, with the added item
            // in it. With the default arguments the password stays empty.
            QVERIFY(theirs.SetPassword(password));
        }
        // Exit code 0 means the rename took place; otherwise the test would wait for a change that
        // never came.
        QCOMPARE(QProcess::execute(QStringLiteral("mv"), {synced, path}), 0);
    }

    // The first values of the items of a database, read once it is closed.
    QStringList ItemsOf(const QString& path, const QByteArray& password = QByteArray())
    {
        // The window must have let the file go, or this would read a file still in use. Values
        // come in the order of the groups and, within them, of the items.
        TRepository reread(path, password, QByteArray());
        if (!reread.OpenForReading())
            return {QStringLiteral("<unreadable>")};
        QStringList values;
        for (const auto& group : *reread.Groups()) {
            for (const auto& item : group->Items)
                values << QString::fromUtf8(item->Values[0]->Text());
        }
        return values;
    }

private slots:
    void initTestCase() { InstallFileSystem(&m_files); }
    void init()
    {
        UseQuietHome(m_home); // what a test left open stays closed
        // Hidden, as most commands need no visible window; tests that depend on what is on screen
        // call show themselves.
        m_window = StartMainWindow(TWindowStart().Hidden());
        QVERIFY(m_window);
    }
    void cleanup() { m_window.reset(); }

    void openingTheOpenDatabaseAgainDoesNothing()
    {
        const QString path = CreateDatabase("Home");
        QVERIFY(m_window->Session()->Open(path));
        QCOMPARE(m_window->windowTitle(), QStringLiteral("Home - Strova"));
        QVERIFY(!Parts(m_window).TopPanel()->isHidden()); // no password: the warning strip
        // The companion copy exists as long as the database is open; later tests use its presence
        // or absence as the sign of an open or closed database.
        QVERIFY(QFile::exists(TRepository::CompanionNameOf(path)));
        // An empty script: the second Open is expected to bring up no dialog.
        TModalScript nothing;
        // False although the database is open: the result tells whether this call opened
        // something.
        QVERIFY(!m_window->Session()->Open(path));
        QCOMPARE(m_window->Repository()->FileName, path);
        QVERIFY(Parts(m_window).Tray()->IsEnabled());
        QVERIFY(Parts(m_window).Tray()->Hint().contains("Database: Home"));
    }

    void fileHeldElsewhereShowsTheMessageThenTheOpenDialog()
    {
        const QString path = CreateDatabase("Held");
        QProcess holder;
        holder.start(QStringLiteral(STROVA_HELPER), {"hold", path});
        // The helper writes a line once it has the file; opening before that would be a race that
        // the window could win.
        QVERIFY(holder.waitForReadyRead(20000));
        QString message;
        bool openDialog = false;
        TModalScript script;
        script.On<QMessageBox>([&](QWidget* box) {
            message = static_cast<QMessageBox*>(box)->text();
            static_cast<QMessageBox*>(box)->accept();
        });
        // The message is followed by the open dialog, so both need an answer or the call to Open
        // would not return.
        script.On<QFileDialog>([&](QWidget* dialog) {
            openDialog = true;
            static_cast<QDialog*>(dialog)->reject();
        });
        QVERIFY(!m_window->Session()->Open(path));
        QVERIFY(message.startsWith("Cannot open file!"));
        QVERIFY(message.contains("being used by another process"));
        QVERIFY(openDialog);
        QVERIFY(!m_window->Repository());
        // Closing its input tells the helper to let the file go and end.
        holder.closeWriteChannel();
        holder.waitForFinished();
    }

    // The password typed and confirmed in the create dialog opens the new
    // database: no login asks for it a third time. The offer of a Logins
    // group follows; No leaves the database without groups.
    void newProtectedDatabaseOpensWithoutAskingAgain()
    {
        const QString path = m_home.filePath("created.svd");
        int logins = 0;
        QString offer;
        TModalScript script;
        // Edit1 takes the title, Edit2 the file name, Edit3 and Edit4 the password and its
        // confirmation.
        script.On<TfrmCreate>([&](QWidget* d) {
            Type(d, "Edit1", "Family");
            Type(d, "Edit2", path);
            Type(d, "Edit3", "long enough");
            Type(d, "Edit4", "long enough");
            Press(d, "Create");
        });
        script.On<TfRgnDialog>(Note(offer, "No"));
        // Expected to stay unused. It is there so that an unwanted login is counted and cancelled
        // instead of waiting for input.
        script.On<TfrmLogin>([&](QWidget* d) {
            ++logins;
            Press(d, "Cancel");
        });
        m_window->Session()->New();
        QCOMPARE(logins, 0);
        QVERIFY(m_window->Repository());
        QCOMPARE(m_window->Repository()->Title, QStringLiteral("Family"));
        QCOMPARE(m_window->Repository()->GetPassword(), QByteArray("long enough"));
        // Byte 10 of the file is the password flag: 1 for a protected database, 0 for an open one.
        QCOMPARE(Read(path)[10], char(1));
        QVERIFY(offer.contains("Logins"));
        QCOMPARE(m_window->Repository()->Groups()->Count(), 0);
        QVERIFY(Parts(m_window).TopPanel()->isHidden());
        QCOMPARE(Parts(m_window).Recent()->Paths().first(), path);
    }

    // Yes to the offer makes the Logins group, saved at once.
    void newDatabaseStartsWithALoginsGroupOnYes()
    {
        // Another database is open first, so New also has to replace it in the window.
        QVERIFY(m_window->Session()->Open(CreateDatabase("Before")));
        const QString path = m_home.filePath("with-logins.svd");
        TModalScript script;
        script.On<TfrmCreate>([&](QWidget* d) {
            Type(d, "Edit2", path);
            Type(d, "Edit3", "pw");
            Type(d, "Edit4", "pw");
            Press(d, "Create");
        });
        script.On<TfRgnDialog>([](QWidget* d) { Press(d, "Yes"); });
        m_window->Session()->New();
        QVERIFY(m_window->Repository());
        QCOMPARE(m_window->Repository()->FileName, path);
        QCOMPARE(m_window->Repository()->Groups()->Count(), 1);
        // Closed before the file is read again, so what is checked below is the saved state, not
        // the one in memory.
        m_window->Session()->Close();
        TRepository reread(path, QByteArray("pw"), QByteArray());
        QVERIFY(reread.OpenForReading());
        QCOMPARE(reread.Groups()->Count(), 1);
        const TGroupObject* group = reread.Groups()->At(0);
        QCOMPARE(group->Name, QByteArray("Logins"));
        // Names and types are gathered into one list, so a single comparison covers their number,
        // order and types.
        QList<QPair<QByteArray, int>> fields;
        for (const auto& field : group->Fields)
            fields << qMakePair(field->Name, int(field->FieldType));
        QCOMPARE(fields, (QList<QPair<QByteArray, int>>{{"User name", ftString},
                                                        {"Password", ftString},
                                                        {"Address", ftString},
                                                        {"Notes", ftMemo}}));
        QCOMPARE(group->Template, QByteArray("<User name>{TAB}<Password>{ENTER}"));
    }

    void firstPasswordProtectsFileAndAttachments()
    {
        const QString path = CreateDatabase("Plain");
        QVERIFY(m_window->Session()->Open(path));
        // An attached file stored under the empty password.
        const QString key = QString::fromLatin1(m_window->Repository()->Groups()->At(0)->Items[0]->Key);
        // An item's attachments lie in a folder named by the item's key, under the data folder.
        QDir().mkpath(m_window->Session()->DataFolder + key);
        const QString attached = m_window->Session()->DataFolder + key + "/scan.pdf";
        const QByteArray payload = QByteArray("attached content ").repeated(4);
        QFile file(attached);
        QVERIFY(file.open(QIODevice::WriteOnly));
        const TDigest empty = DigestOfText(QByteArray());
        // An attached file is "svf", then the 16-byte digest of the password, then the content,
        // which begins at byte 19. Under the empty password the content is stored as it is.
        file.write("svf" + QByteArray(reinterpret_cast<const char*>(empty.data()), 16) + payload);
        file.close();
        // A plain file put there by hand, whose bytes merely look like a digest.
        const QString plain = m_window->Session()->DataFolder + key + "/copied.bin";
        // Same layout and same digest, but "abc" instead of "svf" at the start: the change of
        // password has to leave such a file alone.
        const QByteArray plainContent =
            "abc" + QByteArray(reinterpret_cast<const char*>(empty.data()), 16) + payload;
        QFile copied(plain);
        QVERIFY(copied.open(QIODevice::WriteOnly));
        copied.write(plainContent);
        copied.close();

        QString info;
        {
            TModalScript script;
            // Edit1, the current password, is left empty because there is none yet.
            script.On<TfrmPassword>([](QWidget* d) {
                Type(d, "Edit2", "secret99");
                Type(d, "Edit3", "secret99");
                Press(d, "OK");
            });
            script.On<TfRgnDialog>([&](QWidget* d) {
                info = static_cast<TfRgnDialog*>(d)->Message->text();
                Press(d, "OK");
            });
            m_window->Session()->ChangePassword();
        }
        QCOMPARE(info, QStringLiteral("Password successfully changed!"));
        QCOMPARE(Read(path)[10], char(1));
        QVERIFY(Parts(m_window).TopPanel()->isHidden());
        const QByteArray rekeyed = Read(attached);
        const TDigest secret = DigestOfText("secret99");
        // Bytes 3 to 18 now hold the digest of the new password, which shows that the header was
        // rewritten along with the content.
        QCOMPARE(rekeyed.mid(3, 16), QByteArray(reinterpret_cast<const char*>(secret.data()), 16));
        QByteArray decrypted = rekeyed.mid(19);
        QVERIFY(decrypted != payload);
        // Decrypts in place, which is why a copy of the content was taken. The first check shows
        // it was encrypted, this one that the new password restores it.
        DecryptBuffer(decrypted.data(), decrypted.size(), "secret99");
        QCOMPARE(decrypted, payload);
        QCOMPARE(Read(plain), plainContent);

        QString warning;
        {
            TModalScript script;
            // The current password is typed and the new ones stay empty, which takes the
            // protection off again.
            script.On<TfrmPassword>([](QWidget* d) {
                Type(d, "Edit1", "secret99");
                Press(d, "OK");
            });
            script.On<TfRgnDialog>([&](QWidget* d) {
                warning = static_cast<TfRgnDialog*>(d)->Message->text();
                Press(d, "OK");
            });
            m_window->Session()->ChangePassword();
        }
        QCOMPARE(warning, QStringLiteral(
                              "Database \"Plain\" (%1) is not protected by the password and can be "
                              "accessible to any user!")
                              .arg(path));
        // The flag is back to 0 and the warning strip is back, as for a database that never had a
        // password.
        QCOMPARE(Read(path)[10], char(0));
        QVERIFY(!Parts(m_window).TopPanel()->isHidden());
    }

    // The rows sit on the edge of the warning: six characters still bring "You risk!", seven do
    // not, and no password at all has a text of its own.
    void propertiesShowTheRisk_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("encryption");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("risk");
        QTest::newRow("none") << ""
                              << "None"
                              << "Set password"
                              << "Data are not protected!";
        QTest::newRow("six") << "123456"
                             << "RC6"
                             << "Change password"
                             << "You risk!";
        QTest::newRow("seven") << "1234567"
                               << "RC6"
                               << "Change password"
                               << "";
    }
    void propertiesShowTheRisk()
    {
        QFETCH(QString, password);
        QFETCH(QString, encryption);
        QFETCH(QString, button);
        QFETCH(QString, risk);
        // The dialog is built straight on a repository, without the main window, so the rows
        // differ in nothing but the password.
        TRepository repository(CreateDatabase("Props", password), password.toUtf8(), QByteArray());
        QVERIFY(repository.Open());
        TfrmSettings dialog(repository);
        QCOMPARE(dialog.edEncr->text(), encryption);
        // The ampersand marks the keyboard shortcut and is not part of the visible text.
        QCOMPARE(dialog.btnPSW->text().remove('&'), button);
        QCOMPARE(dialog.lblRisk->text(), risk);
        QCOMPARE(dialog.edGroups->text(), QStringLiteral("1"));
        QCOMPARE(dialog.edItems->text(), QStringLiteral("1"));
        QVERIFY(dialog.edSize->text().endsWith("Kb)"));
        QCOMPARE(TfrmSettings::SizeText(0), QStringLiteral("0 byte"));
        // Kilobytes count 1024 bytes: 2048 / 1024 gives 2.00.
        QCOMPARE(TfrmSettings::SizeText(2048), QStringLiteral("2048 byte (2.00Kb)"));
    }

    void readOnlyDatabaseSaysSoInTheCaption()
    {
        const QString path = CreateDatabase("Frozen");
        // Has to come before Open, which is when the database learns that it may not be written.
        m_files.SetReadOnly(path, true);
        QVERIFY(m_window->Session()->Open(path));
        QCOMPARE(m_window->windowTitle(), QStringLiteral("Frozen (Read-only) - Strova"));
        QVERIFY(!m_window->Commands()->Action(TCommand::Save)->isEnabled());
        m_files.SetReadOnly(path, false);
    }

    void failedLoadIsShownReadOnly()
    {
        const QString path = CreateDatabase("Broken");
        QByteArray content = Read(path);
        // Cuts the file short after at most 46 bytes and puts 4 and then 12 bytes in place of the
        // rest, so the start is still recognised but the load fails further on.
        content = content.left(40 + 6) + QByteArray("\x2c\x01\0\0", 4) + QByteArray(12, ' ');
        content[11] = 12;
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        QString message;
        TModalScript script;
        script.On<QMessageBox>([&](QWidget* box) {
            message = static_cast<QMessageBox*>(box)->text();
            static_cast<QMessageBox*>(box)->accept();
        });
        // Open still succeeds after a failed load: the database is shown, but read-only, so that
        // what was not loaded cannot be saved away.
        QVERIFY(m_window->Session()->Open(path));
        QVERIFY(message.contains("could not open 'db"));
        QVERIFY(message.contains("read-only"));
        QVERIFY(m_window->Repository()->ReadOnly);
        QVERIFY(m_window->windowTitle().contains("(Read-only)"));
        // A save on the read-only database must not touch the file; its bytes are compared with
        // the damaged content right after.
        m_window->Session()->Save();
        QCOMPARE(Read(path), content);
    }

    // A damaged file: its flags and digest disagree, or its load failed.
    QString DamagedFile(bool flagCleared)
    {
        // The two kinds of damage end differently. With the flag cleared the file still carries
        // the digest of "secret", and opening is refused; with the content cut short the database
        // opens read-only after a message.
        const QString path =
            flagCleared ? CreateDatabase("Flagged", "secret") : CreateDatabase("Broken");
        QByteArray content = Read(path);
        if (flagCleared) {
            content[10] = 0;
        } else {
            content = content.left(40 + 6) + QByteArray("\x2c\x01\0\0", 4) + QByteArray(12, ' ');
            content[11] = 12;
        }
        Write(path, content);
        return path;
    }

    void damagedProtectedFlagIsACorruptedFile()
    {
        const QString path = DamagedFile(true);
        const QByteArray before = Read(path);
        QString message;
        TModalScript script;
        script.On<QMessageBox>(NoteBox(message));
        QVERIFY(!m_window->Session()->Open(path));
        QVERIFY2(message.contains("corrupted"), qPrintable(message));
        QVERIFY(!m_window->Repository());
        QCOMPARE(Read(path), before);
        // A refused file must leave no companion copy behind, as there is no open database to
        // remove it later.
        QVERIFY(!QFile::exists(TRepository::CompanionNameOf(path)));
    }

    void unreadableFileSaysWhy()
    {
        // A folder with a database's name exists but cannot be read as a file, so the reason has
        // to come from the system and not from a check of the file type.
        const QString folder = m_home.filePath("a folder.svd");
        QVERIFY(QDir().mkpath(folder));
        QString message;
        TModalScript script;
        script.On<QMessageBox>(NoteBox(message));
        QVERIFY(!m_window->Session()->Open(folder));
        QVERIFY2(message.contains("directory"), qPrintable(message));
        QVERIFY(!message.contains("supported file type"));
    }

    // Made by a build with another header passphrase, the file's header
    // does not decode here: the right password hears why, not "wrong".
    void aFileMadeWithAnotherHeaderKeySaysSo()
    {
        const QString path = NewPath();
        {
            TRepository made(path, "right", "Elsewhere");
            // Set before Save, so the header is written under the other key while the password
            // itself stays the right one.
            made.HeaderKey = HexEncode("another build's header passphrase");
            made.Groups()->Add(std::make_unique<TGroupObject>("Kept"));
            QVERIFY(made.Save());
        }
        QString message;
        TModalScript script;
        // One login is answered, with the right password; the message has to follow at once,
        // without asking again.
        script.On<TfrmLogin>([](QWidget* d) {
            Type(d, "Edit1", "right");
            Press(d, "OK");
        });
        script.On<QMessageBox>(NoteBox(message));
        QVERIFY(!m_window->Session()->Open(path));
        QVERIFY2(message.contains("another header key"), qPrintable(message));
        QVERIFY(!m_window->Repository());
    }

    // Its own companion copy would be the file itself, deleted at the exit.
    void aDatabaseNamedLikeACompanionCopyOutlivesTheWindow()
    {
        const QString path = m_home.filePath("w.~$~");
        // A database under an ordinary name is copied to the special one, so the content is sound
        // and the name alone causes the read-only opening.
        QVERIFY(QFile::copy(CreateDatabase("Named"), path));
        const QByteArray before = Read(path);
        QString message;
        TModalScript script;
        script.On<TfRgnDialog>(Note(message));
        QVERIFY(m_window->Session()->Open(path));
        QVERIFY2(message.contains("read-only"), qPrintable(message));
        QVERIFY(m_window->Repository()->ReadOnly);
        // A real close, not just a reset of the pointer, so the removal of companion copies at the
        // exit is run through.
        m_window->close();
        QCOMPARE(Read(path), before);
    }

    // The last database was moved away and another user made a FIFO in its
    // place: the window still comes up, saying what is there.
    void startUpWithAFifoInTheLastDatabasesPlaceSaysSo()
    {
        if (::geteuid() != 0)
            QSKIP("a FIFO of another user needs root to set up");
        QTemporaryDir shared;
        // Writable by everyone with the sticky bit, as /tmp is, so that the other user can create
        // the FIFO there.
        QCOMPARE(::chmod(QFile::encodeName(shared.path()).constData(), 01777), 0);
        const QString fifo = shared.filePath("moved.svd");
        // Runs mkfifo under user and group 65534, so the FIFO belongs to neither root nor this
        // test.
        QCOMPARE(QProcess::execute("setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups",
                                               "mkfifo", fifo}),
                 0);
        // The window made by init goes first, so that the settings written here are the ones the
        // next window reads.
        m_window.reset();
        QSettings ini(m_home.filePath("data/Strova Files/strova.ini"), QSettings::IniFormat);
        ini.setValue("AtStartup/OpenMode", 0);
        ini.setValue("AtStartup/RecentFile", fifo);
        // Puts the values on disk now; the new window reads the file through its own QSettings.
        ini.sync();
        QString message;
        // A plain open of a FIFO waits until a writer appears, so a start that simply opened the
        // name would hang here and show no box.
        TModalScript script;
        script.On<QMessageBox>(NoteBox(message));
        m_window = std::make_unique<TfrmStrova>(qEnvironmentVariable("STROVA_PROGRAM_DIR"));
        // The start succeeds although the last database could not be opened; there is just no
        // repository.
        QVERIFY(m_window->FormCreate({}));
        QVERIFY2(message.contains("named pipe"), qPrintable(message));
        QVERIFY(!m_window->Repository());
    }

    void failedOpenHidesThePreviousGroups()
    {
        QVERIFY(m_window->Session()->Open(CreateDatabase("Before")));
        QCOMPARE(ShownRows(Parts(m_window).GroupList()).size(), 1);
        const QString broken = DamagedFile(false);
        // Starts at -1, so the final comparison with 0 also proves that the box came up and the
        // count was taken.
        int groupsBehind = -1;
        TModalScript script;
        script.On<QMessageBox>([&](QWidget* box) {
            // Counted while the box is on screen, the moment when groups of the previous database
            // would still be seen behind it.
            groupsBehind = int(ShownTexts(Parts(m_window).GroupList()).count("Web"));
            static_cast<QMessageBox*>(box)->accept();
        });
        QVERIFY(m_window->Session()->Open(broken));
        QCOMPARE(groupsBehind, 0);
    }

    void saveAsNeverWritesOverTheOpenFile()
    {
        const QString path = DamagedFile(false);
        const QByteArray damaged = Read(path);
        {
            TModalScript script;
            // The failed load shows its message first; it has a script of its own so that the box
            // answered below is the one about replacing.
            script.On<QMessageBox>([](QWidget* box) { static_cast<QMessageBox*>(box)->accept(); });
            QVERIFY(m_window->Session()->Open(path));
        }
        QVERIFY(m_window->Repository()->ReadOnly);
        QString message;
        TModalScript script;
        script.On<QFileDialog>(Pick(path));
        script.On<QMessageBox>([](QWidget* box) { // the dialog asks before replacing
            static_cast<QMessageBox*>(box)->button(QMessageBox::Yes)->click();
        });
        script.On<TfRgnDialog>(Note(message));
        m_window->Session()->SaveAs();
        QVERIFY2(message.contains("it is the file that is open"), qPrintable(message));
        QCOMPARE(m_window->Repository()->FileName, path);
        // Compared twice, while the database is open and again after Close, since closing could
        // write as well.
        QCOMPARE(Read(path), damaged);
        m_window->Session()->Close();
        QCOMPARE(Read(path), damaged);
    }

    void saveAsTakesTheDatabaseAndItsCompanionAlong()
    {
        const QString path = CreateDatabase("Moving");
        QVERIFY(m_window->Session()->Open(path));
        const QString target = m_home.filePath("moved.svd");
        TModalScript script;
        script.On<QFileDialog>(Pick(target));
        m_window->Session()->SaveAs();
        QCOMPARE(m_window->Repository()->FileName, target);
        // The old name is given up in full: its companion is gone and it no longer counts as in
        // use, while the new name does.
        QVERIFY(!QFile::exists(TRepository::CompanionNameOf(path)));
        QVERIFY(m_files.IsInUse(target));
        QVERIFY(!m_files.IsInUse(path));
        QCOMPARE(m_window->windowTitle(), QStringLiteral("Moving - Strova"));
    }

    void saveAsOntoAHeldFileNamesIt()
    {
        QVERIFY(m_window->Session()->Open(CreateDatabase("Mine")));
        const QString held = CreateDatabase("Theirs");
        QProcess holder;
        holder.start(QStringLiteral(STROVA_HELPER), {"hold", held});
        QVERIFY(holder.waitForReadyRead(20000));
        QString message;
        TModalScript script;
        script.On<QFileDialog>(Pick(held));
        // The file exists, so the file dialog asks about replacing it first. After Yes the window
        // meets the other process's hold and has to name the file.
        script.On<QMessageBox>([](QWidget* box) {
            static_cast<QMessageBox*>(box)->button(QMessageBox::Yes)->click();
        });
        script.On<TfRgnDialog>(Note(message));
        m_window->Session()->SaveAs();
        QVERIFY2(message.contains(held), qPrintable(message));
        holder.closeWriteChannel();
        holder.waitForFinished();
    }

    // A command whose save fails leaves the window as the file is.
    void failedSaveLeavesTheWindowAsTheFileIs()
    {
        const QString path = CreateDatabase("Plain");
        QVERIFY(m_window->Session()->Open(path));
        // Saving goes through a file of this name; a folder standing there makes that step fail
        // before the database itself is touched.
        QVERIFY(QDir().mkpath(TLinuxFileSystem::SavingName(path)));
        const QByteArray before = Read(path);
        QString message;
        {
            TModalScript script;
            script.On<TfrmPassword>([](QWidget* d) {
                Type(d, "Edit2", "secret99");
                Type(d, "Edit3", "secret99");
                Press(d, "OK");
            });
            script.On<TfRgnDialog>(Note(message));
            m_window->Session()->ChangePassword();
        }
        QVERIFY2(message.contains("Cannot save"), qPrintable(message));
        // The state shown must still be that of a database without password: strip visible, no
        // password set, Lock disabled.
        QVERIFY(!Parts(m_window).TopPanel()->isHidden());
        QVERIFY(m_window->Repository()->HasPassword() == false);
        QVERIFY(!m_window->Commands()->Action(TCommand::Lock)->isEnabled());
        {
            TModalScript script;
            script.On<TfrmSettings>([](QWidget* d) {
                Type(d, "edTitle", "Renamed");
                Press(d, "OK");
            });
            // The second attempt changes the title and fails for the same reason, so caption,
            // title and bytes must be the old ones.
            script.On<TfRgnDialog>(Note(message));
            m_window->Session()->ShowProperties();
        }
        QCOMPARE(m_window->windowTitle(), QStringLiteral("Plain - Strova"));
        QCOMPARE(m_window->Repository()->Title, QByteArray("Plain"));
        QCOMPARE(Read(path), before);
    }

    void propertiesShowTheSizeOnDiskAfterAFailedLoad()
    {
        const QString path = DamagedFile(false);
        {
            TModalScript script;
            script.On<QMessageBox>([](QWidget* box) { static_cast<QMessageBox*>(box)->accept(); });
            QVERIFY(m_window->Session()->Open(path));
        }
        TfrmSettings dialog(*m_window->Repository());
        // The size comes from the file on disk, not from the content in memory, which a failed
        // load leaves incomplete.
        QVERIFY2(dialog.edSize->text().startsWith(QString::number(Read(path).size()) + " byte"),
                 qPrintable(dialog.edSize->text()));
        QVERIFY(dialog.edSize->isReadOnly());
        QVERIFY(!dialog.edSize->hasFrame());
    }

    void propertiesRefuseAnEmptyTitle()
    {
        QVERIFY(m_window->Session()->Open(CreateDatabase("Titled")));
        QString message;
        bool stillOpen = false;
        TModalScript script;
        script.On<TfrmSettings>([&](QWidget* d) {
            // Blanks alone count as an empty title.
            Type(d, "edTitle", "  ");
            Press(d, "OK");
            // Looked at between OK and Cancel: if the dialog is still there after OK, the title
            // was refused and can be corrected.
            stillOpen = d->isVisible();
            Press(d, "Cancel");
        });
        script.On<TfRgnDialog>(Note(message));
        m_window->Session()->ShowProperties();
        QCOMPARE(message, QStringLiteral("Incorrect database title!"));
        QVERIFY(stillOpen);
        QCOMPARE(m_window->Repository()->Title, QByteArray("Titled"));
    }

    void failedNewKeepsTheDialogWithWhatWasTyped()
    {
        const QString open = CreateDatabase("Open here");
        QVERIFY(m_window->Session()->Open(open));
        const QString good = m_home.filePath("after-all.svd");
        QStringList messages;
        QString titleKept;
        TModalScript script;
        // One dialog goes through three attempts: a folder that does not exist, the file open in
        // this window, and at last a usable name. The title is typed once, so the created database
        // shows that it survived both refusals.
        script.On<TfrmCreate>([&](QWidget* d) {
            Type(d, "Edit1", "Typed title");
            Type(d, "Edit2", m_home.filePath("no/such/folder/new.svd"));
            Press(d, "Create");
            Type(d, "Edit2", open);
            Press(d, "Create");
            titleKept = static_cast<TfrmCreate*>(d)->Edit1->text();
            Type(d, "Edit2", good);
            Press(d, "Create");
        });
        script.On<TfRgnDialog>([&](QWidget* d) {
            messages << static_cast<TfRgnDialog*>(d)->Message->text();
            Press(d, "OK");
        });
        // An action answers one dialog and is then used up, so the second message needs a second
        // one.
        script.On<TfRgnDialog>([&](QWidget* d) {
            messages << static_cast<TfRgnDialog*>(d)->Message->text();
            Press(d, "OK");
        });
        m_window->Session()->New();
        QCOMPARE(messages.size(), 2);
        QVERIFY2(messages[0].contains("No such file"), qPrintable(messages[0]));
        QVERIFY2(messages[1].contains("open in this window"), qPrintable(messages[1]));
        QCOMPARE(titleKept, QStringLiteral("Typed title"));
        QCOMPARE(m_window->Repository()->FileName, good);
        QCOMPARE(m_window->Repository()->Title, QByteArray("Typed title"));
    }

    void placeholderFitsWithoutScrolling()
    {
        const QString path = m_home.filePath("empty.svd");
        {
            TRepository empty(path, QByteArray(), "Empty");
            // Saved without groups, so the group list has nothing but its placeholder row to show.
            QVERIFY(empty.Save());
        }
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        QVERIFY(m_window->Session()->Open(path));
        Parts(m_window).CommonPanel()->SetExpanded("Groups", true);
        // The list appears through the event loop after the panel is expanded, so its visibility
        // is waited for.
        QTRY_VERIFY(Parts(m_window).GroupList()->isVisible());
        QCOMPARE(ShownRows(Parts(m_window).GroupList()).size(), 1);
        QVERIFY(!Parts(m_window).GroupList()->horizontalScrollBar()->isVisible());
        // No scroll bar alone could also mean a clipped row, so the row's rectangle is checked
        // against the visible area too.
        const QRect shown = Parts(m_window).GroupList()->visualRect(ShownRows(Parts(m_window).GroupList()).value(0));
        QVERIFY(Parts(m_window).GroupList()->viewport()->rect().contains(shown));
    }

    void recentListKeepsFiveNewestFirst()
    {
        QStringList paths;
        // Seven databases for a list of five: R6 down to R2 remain, R0 and R1 drop out.
        for (int i = 0; i < 7; ++i) {
            paths << CreateDatabase(QStringLiteral("R%1").arg(i));
            QVERIFY(m_window->Session()->Open(paths.last()));
        }
        const QStringList expected{paths[6], paths[5], paths[4], paths[3], paths[2]};
        QCOMPARE(Parts(m_window).Recent()->Paths(), expected);
        // Opening a listed file again moves it to the front and leaves no second entry; the other
        // four keep their order.
        QVERIFY(m_window->Session()->Open(paths[5]));
        QCOMPARE(Parts(m_window).Recent()->Paths(),
                 QStringList({paths[5], paths[6], paths[4], paths[3], paths[2]}));
        // The desktop's own list of recent documents is kept up as well, in the test's home.
        QVERIFY(QFile(m_home.filePath("data/recently-used.xbel")).exists());
        QVERIFY(Read(m_home.filePath("data/recently-used.xbel"))
                    .contains(QFileInfo(paths[5]).fileName().toUtf8()));
    }

    void lockAndUnlockThroughTheTrayMenu()
    {
        QVERIFY(m_window->Session()->Open(CreateDatabase("Unprotected")));
        // The menu sets up its entries when it is about to show, so the signal is sent by hand
        // before each look at them.
        emit Parts(m_window).Tray()->Menu().aboutToShow();
        QVERIFY(!Parts(m_window).Command("pmiLock")->isVisible()); // could never be unlocked

        const QString path = CreateDatabase("Safe", "open sesame");
        {
            TModalScript script;
            script.On<TfrmLogin>([](QWidget* d) {
                Type(d, "Edit1", "open sesame");
                Press(d, "OK");
            });
            QVERIFY(m_window->Session()->Open(path));
        }
        m_window->show();
        // Stands for a password copied from an item; locking has to take it off the clipboard.
        QGuiApplication::clipboard()->setText("a copied password");
        emit Parts(m_window).Tray()->Menu().aboutToShow();
        QVERIFY(Parts(m_window).Command("pmiLock")->isVisible());
        QVERIFY(!Parts(m_window).Command("pmiUnlock")->isVisible());
        QVERIFY(Parts(m_window).Command("pmiRestore")->isEnabled());
        Parts(m_window).Command("pmiLock")->trigger();
        QVERIFY(m_window->Session()->IsLocked());
        // Image 1 is shown while locked, image 0 otherwise.
        QCOMPARE(Parts(m_window).Tray()->Image(), 1);
        const QMimeData* left = QGuiApplication::clipboard()->mimeData();
        // Both are accepted as cleared: no clipboard data at all, or data without text.
        QVERIFY(!left || !left->hasText());

        emit Parts(m_window).Tray()->Menu().aboutToShow();
        QVERIFY(!Parts(m_window).Command("pmiLock")->isVisible());
        QVERIFY(Parts(m_window).Command("pmiUnlock")->isVisible());
        QVERIFY(!Parts(m_window).Command("pmiRestore")->isEnabled());
        QVERIFY(!Parts(m_window).Command("pmiOptions")->isEnabled());
        {
            // Unlocking asks for the database's password, so the login is queued before the entry
            // is triggered.
            TModalScript script;
            script.On<TfrmLogin>([](QWidget* d) {
                Type(d, "Edit1", "open sesame");
                Press(d, "OK");
            });
            Parts(m_window).Command("pmiUnlock")->trigger();
        }
        QVERIFY(!m_window->Session()->IsLocked());
        QCOMPARE(Parts(m_window).Tray()->Image(), 0);
    }

    // Exit ends the program from the tray whatever the window's state, and
    // the settings keep the panels as the user left them.
    void exitFromTheTrayEndsTheProgram_data()
    {
        QTest::addColumn<QString>("state");
        QTest::newRow("shown") << "shown";
        QTest::newRow("minimised") << "minimised";
        QTest::newRow("hidden in the tray") << "hidden";
        QTest::newRow("locked") << "locked";
    }
    void exitFromTheTrayEndsTheProgram()
    {
        QFETCH(QString, state);
        // The password is what makes the "locked" row possible, as a database without one cannot
        // be locked.
        const QString path = CreateDatabase("Tray", "open sesame");
        {
            TModalScript script;
            script.On<TfrmLogin>([](QWidget* d) {
                Type(d, "Edit1", "open sesame");
                Press(d, "OK");
            });
            QVERIFY(m_window->Session()->Open(path));
        }
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        if (state == "minimised")
            m_window->showMinimized();
        else if (state == "hidden")
            m_window->hide();
        else if (state == "locked")
            m_window->Session()->Lock();
        // Set up before Exit is triggered; the window has to report its closing once, from
        // whichever state it was in.
        QSignalSpy closed(m_window.get(), &TfrmStrova::Closed);
        emit Parts(m_window).Tray()->Menu().aboutToShow();
        QVERIFY(Parts(m_window).Command("Exit1")->isEnabled());
        Parts(m_window).Command("Exit1")->trigger();
        QCOMPARE(closed.count(), 1);
        QVERIFY(!m_window->Repository());
        QVERIFY(!QFile::exists(TRepository::CompanionNameOf(path)));
        const QSettings ini(m_home.filePath("data/Strova Files/strova.ini"), QSettings::IniFormat);
        // A child widget of a hidden or minimised window need not count as visible itself, yet the
        // settings must say 1 in all four states, as the user never switched the panels off.
        QCOMPARE(ini.value("MainWindow/CommonPanel_Visible").toInt(), 1);
        QCOMPARE(ini.value("MainWindow/StatusBar_Visible").toInt(), 1);
        QCOMPARE(ini.value("MainWindow/ItemCard_Visible").toInt(), 1);
        QVERIFY(ini.value("MainWindow/ItemsPanel_Width").toInt() > 0);
        QCOMPARE(ini.value("AtStartup/RecentFile").toString(), path);
    }

    void listWidthIsKeptThroughARunWithoutDatabase()
    {
        // A temporary QSettings object: its value reaches the file at the end of the statement,
        // before the new window reads it.
        QSettings(m_home.filePath("data/Strova Files/strova.ini"), QSettings::IniFormat)
            .setValue("MainWindow/ItemsPanel_Width", 321);
        m_window = StartMainWindow();
        QVERIFY(m_window);
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        // Closes without having opened a database, so the list had no real width to report and the
        // stored 321 has to survive.
        QVERIFY(m_window->close());
        const QSettings ini(m_home.filePath("data/Strova Files/strova.ini"), QSettings::IniFormat);
        QCOMPARE(ini.value("MainWindow/ItemsPanel_Width").toInt(), 321);
    }

    void fileReplacedElsewhereIsReadAgainWhileIdle()
    {
        const QString path = CreateDatabase("Synced");
        QVERIFY(m_window->Session()->Open(path));
        ReplaceFromElsewhere(path, "from the laptop");
        // Nothing is called on the window: the wait runs the event loop, in which the replaced
        // file is noticed and read again.
        QTRY_COMPARE(m_window->Repository()->TotalItems(), 2);
        QVERIFY(!m_window->Repository()->ChangedElsewhere());
        QVERIFY(!m_window->Repository()->ReadOnly);
        QVERIFY(m_window->statusBar()->currentMessage().contains("changed by another program"));
        QCOMPARE(Parts(m_window).ItemsPanel()->ItemList->rowCount(), 2);
        // The last check is on the file: closing must not put the old content back over the other
        // program's version.
        m_window->Session()->Close();
        QCOMPARE(ItemsOf(path), (QStringList{"me", "from the laptop"}));
    }

    void changeMadeWhileTheFileWasReplacedIsKeptWithTheirs()
    {
        const QString path = CreateDatabase("Synced", "old password");
        TModalScript script;
        // The two logins are answered in the order they are queued, the old password at Open and
        // the new one when the replaced file is read.
        script.On<TfrmLogin>([](QWidget* d) {
            Type(d, "Edit1", "old password");
            Press(d, "OK");
        });
        // The file's new password is asked for once, when it is read again.
        script.On<TfrmLogin>([](QWidget* d) {
            Type(d, "Edit1", "new password");
            Press(d, "OK");
        });
        QVERIFY(m_window->Session()->Open(path));
        ReplaceFromElsewhere(path, "theirs", "new password", "old password");
        // The user's change meets the replaced file before the watcher does.
        TGroupObject* group = m_window->Repository()->Groups()->At(0);
        // Added to the model directly, so nothing is saved until the call to Save. The group
        // pointer is not used after that, as reading the file again may replace the groups.
        auto item = std::make_unique<TItemObject>(group);
        item->Values.Add(TValue(ftString))->SetText("mine");
        group->Items.Add(std::move(item));
        m_window->Session()->Save();
        // One item from the start, one from the other program, one added here.
        QTRY_COMPARE(m_window->Repository()->TotalItems(), 3);
        QCOMPARE(script.Remaining(), 0);
        QVERIFY(!m_window->Repository()->ChangedElsewhere());
        m_window->Session()->Close();
        // The file keeps the other program's password, and its item comes before the one added
        // here.
        QCOMPARE(ItemsOf(path, "new password"), (QStringList{"me", "theirs", "mine"}));
    }

    // Another version of `path`, from elsewhere: its title and `items` items
    // "n", large enough that writing it 4 KiB at a time takes a while.
    QString OtherVersion(const QString& path, const QByteArray& title, int items)
    {
        const QString other = path + ".other";
        // A leftover of an earlier call has the same name; each new version starts from no file.
        QFile::remove(other);
        TRepository theirs(other, QByteArray(), title);
        TGroupObject* group = theirs.Groups()->Add(std::make_unique<TGroupObject>("Web"));
        group->Fields.Add(std::make_unique<TField>("Login", ftString));
        for (int i = 0; i < items; ++i) {
            auto item = std::make_unique<TItemObject>(group);
            // The number makes the items differ, and the 600 dots give the bulk: 300 items carry
            // more than 180,000 bytes of text.
            item->Values.Add(TValue(ftString))
                ->SetText(QByteArray::number(i) + QByteArray(600, '.'));
            group->Items.Add(std::move(item));
        }
        if (!theirs.Save())
            QTest::qFail("the other version could not be written", __FILE__, __LINE__);
        return other;
    }

    // Opened while a sync tool writes a newer version over it in place, an
    // older companion copy of an ended run beside it: the window waits for
    // the writer and shows its version; the old copy is kept and named.
    void openingWaitsForAFileWrittenInPlace()
    {
        const QString path = CreateDatabase("V1");
        const QByteArray v1 = Read(path);
        const QString companion = TRepository::CompanionNameOf(path);
        // Plays the companion copy that an ended run left behind: older content than the file has
        // now, and marked read-only.
        Write(companion, v1);
        QVERIFY(m_files.SetReadOnly(companion, true));
        QVERIFY(QFile::remove(path));
        // QFile::rename does not replace a file, hence the removal before it. This version also
        // has to move away before V3 is made, as OtherVersion uses the same name for both.
        QVERIFY(QFile::rename(OtherVersion(path, "V2", 2), path));
        const QString v3 = OtherVersion(path, "V3", 300);
        QProcess writer;
        writer.start(QStringLiteral(STROVA_HELPER), {"writeslowly", v3, path});
        // Output from the helper means that writing has begun, so Open meets a file that is part
        // V2 and part V3.
        QVERIFY(writer.waitForReadyRead(20000));
        QString message;
        TModalScript script;
        script.On<TfRgnDialog>(Note(message));
        QVERIFY(m_window->Session()->Open(path));
        // What is shown is what the writer wrote whole (it may not have
        // exited yet once it let the file go).
        QVERIFY(writer.state() == QProcess::NotRunning || writer.waitForFinished(30000));
        QCOMPARE(writer.exitCode(), 0);
        QCOMPARE(Read(path), Read(v3));
        QCOMPARE(m_window->windowTitle(), QStringLiteral("V3 - Strova"));
        QCOMPARE(m_window->Repository()->TotalItems(), 300);
        QVERIFY(!m_window->Repository()->ReadOnly);
        // The name is put together from the original: db7.svd would be kept as "db7 (conflict copy
        // 1).svd".
        const QString kept = QFileInfo(path).path() + "/" + QFileInfo(path).completeBaseName() +
                             " (conflict copy 1).svd";
        QVERIFY2(message.contains(kept), qPrintable(message));
        QCOMPARE(Read(kept), v1);
        m_window->Session()->Close();
        // Closing removes the companion as usual; the old content lives on in the conflict copy.
        QVERIFY(!QFile::exists(companion));
    }

    // The sync loop met a file written in place while it is open: it is
    // read again once the writer is done, never half written.
    void fileWrittenInPlaceWhileOpenIsReadOnceWritten()
    {
        const QString path = CreateDatabase("Synced");
        QVERIFY(m_window->Session()->Open(path));
        const QString v2 = OtherVersion(path, "Synced", 300);
        QProcess writer;
        writer.start(QStringLiteral(STROVA_HELPER), {"writeslowly", v2, path});
        QVERIFY(writer.waitForReadyRead(20000));
        // Writing takes a while, so the wait is up to 30 seconds. The item count goes from 1 to
        // 300 once the whole file has been read.
        QTRY_COMPARE_WITH_TIMEOUT(m_window->Repository()->TotalItems(), 300, 30000);
        // A read in the middle of the writing would have failed and turned the database read-only,
        // so this also tells that the window waited.
        QVERIFY(!m_window->Repository()->ReadOnly);
        QVERIFY(!m_window->Repository()->ChangedElsewhere());
    }

    // A run was killed the moment its new content took the name, after
    // another program had renamed its version over the file: opening keeps
    // that version as a copy of its own and says so.
    void killRightAfterTheExchangeKeepsTheOtherVersion()
    {
        const QString path = CreateDatabase("Mine");
        const QString theirs = OtherVersion(path, "Theirs", 3);
        // Read now, before the helper works with that file.
        const QByteArray theirContent = Read(theirs);
        QProcess killed;
        killed.start(QStringLiteral(STROVA_HELPER), {"exchangekilled", path, theirs});
        QVERIFY(killed.waitForFinished(20000));
        // CrashExit is how QProcess reports a process ended by a signal; a normal exit would mean
        // the helper was not cut off at the intended point.
        QCOMPARE(killed.exitStatus(), QProcess::CrashExit);
        QString message;
        TModalScript script;
        script.On<TfRgnDialog>(Note(message));
        QVERIFY(m_window->Session()->Open(path));
        // The name holds the killed run's own content, and the other version is found beside it as
        // a conflict copy.
        QCOMPARE(m_window->windowTitle(), QStringLiteral("Mine - Strova"));
        const QString kept = QFileInfo(path).path() + "/" + QFileInfo(path).completeBaseName() +
                             " (conflict copy 1).svd";
        QVERIFY2(message.contains(kept), qPrintable(message));
        QCOMPARE(Read(kept), theirContent);
        // What the killed run left under the saving name must be gone, or it would be taken for an
        // unfinished save again.
        QVERIFY(!QFile::exists(TLinuxFileSystem::SavingName(path)));
    }

    void fileThatCannotBeReadAgainIsNeverWrittenOver()
    {
        const QString path = CreateDatabase("Synced");
        QVERIFY(m_window->Session()->Open(path));
        const QString broken = m_home.filePath("broken.tmp");
        // Has nothing of a database in it, so reading it again is bound to fail.
        Write(broken, "a half-synced file, no database");
        QString message;
        TModalScript script;
        // Queued before the file is replaced, because the message appears from within the event
        // loop during one of the waits below.
        script.On<TfRgnDialog>(Note(message));
        QCOMPARE(QProcess::execute(QStringLiteral("mv"), {broken, path}), 0);
        QTRY_VERIFY(m_window->Repository()->ReadOnly);
        QTRY_COMPARE(script.Remaining(), 0);
        QVERIFY(message.contains("cannot be read again"));
        QVERIFY(!Parts(m_window).FileWarningPanel()->isHidden());
        QVERIFY(m_window->windowTitle().contains("Read-only"));
        QCOMPARE(m_window->Repository()->TotalItems(), 1); // still shown
        // With the database read-only, saving must leave the foreign content as it is, even though
        // the window still shows the old items.
        m_window->Session()->Save();
        QCOMPARE(Read(path), QByteArray("a half-synced file, no database"));
    }

    void askedToEndTheProgramEndsAsTheSessionEnd_data()
    {
        QTest::addColumn<int>("number");
        // The numbers are stored as int, since the column type has to be one that QTest can fetch.
        QTest::newRow("SIGTERM (kill, the desktop session)") << int(SIGTERM);
        QTest::newRow("SIGHUP (its terminal closed)") << int(SIGHUP);
        QTest::newRow("SIGINT (Ctrl+C)") << int(SIGINT);
    }
    // The program itself, with a database open, asked to end by a signal:
    // it ends as at the session's end, state written, companion gone.
    void askedToEndTheProgramEndsAsTheSessionEnd()
    {
        QFETCH(int, number);
        const QString path = CreateDatabase("Ended");
        const QString companion = TRepository::CompanionNameOf(path);
        QProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // What the sanitizer finds at the exit of a program ended by a
        // signal is not this test's business.
        environment.insert("ASAN_OPTIONS", "detect_leaks=0");
        program.setProcessEnvironment(environment);
        program.start(qEnvironmentVariable("STROVA_PROGRAM_DIR") + "/strova", {path});
        // The companion copy is the outside sign that the program has started and opened its
        // database; a signal sent earlier could meet it half started.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(companion), 30000);
        QCOMPARE(::kill(pid_t(program.processId()), number), 0);
        QVERIFY(program.waitForFinished(30000));
        // NormalExit tells that the program handled the signal and ended by itself; a signal left
        // to its default action would show as CrashExit.
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        QVERIFY(!QFile::exists(companion));
        QSettings ini(m_home.filePath("data/Strova Files/strova.ini"), QSettings::IniFormat);
        // The last database is written to the settings at the exit, so finding it there shows that
        // the closing steps were run.
        QCOMPARE(ini.value("AtStartup/RecentFile").toString(), path);
    }

    // The command removes text, which could be a password, and leaves other content: the picture
    // has to survive it, the text must not.
    void clearingTheClipboardKeepsPictures()
    {
        QClipboard* clipboard = QGuiApplication::clipboard();
        QImage picture(8, 8, QImage::Format_RGB32);
        picture.fill(Qt::red);
        clipboard->setImage(picture);
        m_window->Commands()->Action(TCommand::ClearClipboard)->trigger();
        QVERIFY(clipboard->mimeData()->hasImage());
        clipboard->setText("secret");
        m_window->Commands()->Action(TCommand::ClearClipboard)->trigger();
        QVERIFY(!clipboard->mimeData() || !clipboard->mimeData()->hasText());
    }
};

// Starts a full application, as these tests need widgets and the clipboard.
QTEST_MAIN(TestDatabaseCommands)
#include "tst_dbcommands.moc"

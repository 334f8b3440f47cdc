/*
 * Runs a real main window through locking and unlocking a password-protected database, mostly with
 * the tray switched off and once with it on. init() gives each test a fresh window and a newly
 * written, unlocked database; the test then locks it through Lock() and works the lock panel or
 * the login dialog. ContentShown() searches the texts of the visible widgets for the strings in
 * kContent, so those strings must stay in step with the records OpenDatabase() writes. The tray
 * setting is static state shared by the tests: init() sets it and cleanup() takes it back.
 */
#include "../support/dialogdriver.h"
#include "../support/mainwindow.h"
#include "../support/mnemonics.h"
#include "../support/modalscript.h"
#include "../support/testdatabase.h"
#include "commandtable.h"
#include "databasesession.h"
#include "itemlistpanel.h"
#include "linuxfilesystem.h"
#include "lockpanel.h"
#include "logindialog.h"
#include "main.h"
#include "tray.h"
#include "welcomepanel.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QToolBar>

namespace {

// What the database holds that a locked window must not show: group,
// field and item names and values.
const QStringList kContent{"Mailboxes", "Cards", "Login", "PIN", "anna-mail", "anna.k",
                           "Tr0ub4dor", "Savings card", "4321"};

// Every text the window shows now: its visible labels, buttons, boxes,
// lists, text views and the status bar.
QStringList ShownTexts(QMainWindow& window)
{
    // The status bar paints its message itself, so no child label holds that text and the loop
    // below would miss it.
    QStringList texts{window.statusBar()->currentMessage()};
    for (QWidget* widget : window.findChildren<QWidget*>()) {
        // isVisible() is false as soon as one ancestor is hidden, so widgets on a hidden page drop
        // out here, while those merely scrolled out of view still count.
        if (!widget->isVisible())
            continue;
        if (auto* label = qobject_cast<QLabel*>(widget))
            texts << label->text();
        else if (auto* button = qobject_cast<QAbstractButton*>(widget))
            texts << button->text();
        else if (auto* line = qobject_cast<QLineEdit*>(widget))
            texts << line->text();
        else if (auto* edit = qobject_cast<QTextEdit*>(widget))
            texts << edit->toPlainText();
        else if (auto* box = qobject_cast<QComboBox*>(widget))
            for (int i = 0; i < box->count(); ++i)
                texts << box->itemText(i);
        // This reads the model, not the painted cells, so rows scrolled out of sight count too.
        // Rows are counted under the root index, which for a tree means its top level.
        if (auto* view = qobject_cast<QAbstractItemView*>(widget); view && view->model())
            for (int row = 0; row < view->model()->rowCount(); ++row)
                for (int column = 0; column < view->model()->columnCount(); ++column)
                    texts << view->model()->index(row, column).data().toString();
    }
    return texts;
}

// Gives the entries of kContent found in the window's texts, empty when none shows. The match is a
// case-sensitive substring: "Tr0ub4dor" finds the stored "Tr0ub4dor&3", and a form label
// containing "Login" or "PIN" would count as content as well. The newline between texts keeps an
// entry from matching across two widgets.
QStringList ContentShown(QMainWindow& window)
{
    QStringList found;
    const QString all = ShownTexts(window).join(QLatin1Char('\n'));
    for (const QString& text : kContent)
        if (all.contains(text))
            found << text;
    return found;
}

} // namespace

// Locking where the desktop has no tray: the window stays and shows only
// the unlock form; with a tray, it goes into the tray as before.
class TestWindowLock : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;
    TLinuxFileSystem m_files;
    std::unique_ptr<TfrmStrova> m_window;
    int m_serial = 0;

    // Looked up on every call because the window is rebuilt for each test. The tests also ask for
    // it while unlocked, so the panel must exist then, only hidden.
    TLockPanel* Form() const { return m_window->findChild<TLockPanel*>("LockPanel"); }
    QLineEdit* PasswordBox() const { return Form()->edPassword; }

    // A failed check returns from this helper alone, but QTest records it, and since init() calls
    // this last the test function is then skipped.
    void OpenDatabase()
    {
        // The home directory is shared by all tests, so the counter gives each database its own
        // file: lock1.svd, lock2.svd and so on.
        const QString path = m_home.filePath(QStringLiteral("lock%1.svd").arg(++m_serial));
        QVERIFY(WriteTestDatabase(
            path,
            {{"Mailboxes",
              {{"Name", ftString}, {"Login", ftString}, {"Password", ftString}},
              {{"anna-mail", "anna.k", "Tr0ub4dor&3"}}},
             {"Cards", {{"Name", ftString}, {"PIN", ftString}}, {{"Savings card", "4321"}}}},
            "open sesame"));
        // The answers must be in place before Open(), which runs the password prompt and returns
        // only after it. Nothing remaining afterwards proves that the prompt really came up.
        TModalScript script;
        script.On<TfrmLogin>([](QWidget* dialog) {
            Type(dialog, "Edit1", "open sesame");
            Press(dialog, "OK");
        });
        QVERIFY(m_window->Session()->Open(path));
        QCOMPARE(script.Remaining(), 0);
        // The password prompt had the focus: the window takes it back.
        m_window->activateWindow();
        // Ctrl+L is a shortcut of the window and takes effect only while the window is active.
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        Parts(m_window).ItemsPanel()->SelectRow(0);
        QVERIFY(!ContentShown(*m_window).isEmpty()); // the walk sees what is there
    }

    // "Ctrl+L" presses the shortcut; any other value takes the idle path.
    void Lock(const QString& how)
    {
        if (how == "Ctrl+L") {
            QTest::keyClick(m_window.get(), Qt::Key_L, Qt::ControlModifier);
        } else {
            // Restarting the timer with one millisecond makes it fire almost at once, so the lock
            // comes from the timer's own timeout, which needs the event loop and hence the wait.
            Parts(m_window).IdleTimer()->start(1);
            QTRY_VERIFY_WITH_TIMEOUT(m_window->Session()->IsLocked(), 30000);
        }
        QVERIFY(m_window->Session()->IsLocked());
    }

    // Keys are added to whatever the box already holds, so a second attempt works only if the
    // refused password was cleared first.
    void TypeAndUnlock(const QString& password, bool byEnter)
    {
        PasswordBox()->setFocus();
        QTest::keyClicks(PasswordBox(), password);
        if (byEnter)
            QTest::keyClick(PasswordBox(), Qt::Key_Return);
        else
            QTest::mouseClick(Form()->btnUnlock, Qt::LeftButton);
    }

private slots:
    void initTestCase()
    {
        UseQuietHome(m_home);
        InstallFileSystem(&m_files);
    }
    void init()
    {
        TTrayIcon::SetAvailable(false);
        m_window = StartMainWindow(TWindowStart().Active());
        QVERIFY(m_window);
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        OpenDatabase();
    }
    void cleanup()
    {
        m_window.reset();
        TTrayIcon::SetAvailable(std::nullopt);
    }

    void lockKeepsTheWindowAndShowsOnlyTheForm_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Ctrl+L") << "Ctrl+L";
        QTest::newRow("idle time") << "idle";
    }
    void lockKeepsTheWindowAndShowsOnlyTheForm()
    {
        QFETCH(QString, how);
        const QString title = m_window->windowTitle();
        QVERIFY(title.contains("Browsed"));
        Lock(how);
        QVERIFY(m_window->isVisible());
        QVERIFY(!m_window->isMinimized());
        QCOMPARE(m_window->windowTitle(), title);
        QVERIFY(Form()->isVisible());
        QCOMPARE(Form()->lblTitle->text(), QStringLiteral("Browsed"));
        QTRY_VERIFY(PasswordBox()->hasFocus());
        QVERIFY(Form()->btnUnlock->isVisible());
        QVERIFY(Form()->btnCloseDatabase->isVisible());
        // OpenDatabase() has checked that the same search finds content before locking, so an
        // empty result here means something.
        QCOMPARE(ContentShown(*m_window), QStringList());
        QCOMPARE(MnemonicClashes(m_window.get()), QStringList());
        for (QWidget* control : {static_cast<QWidget*>(PasswordBox()),
                                 static_cast<QWidget*>(Form()->btnUnlock),
                                 static_cast<QWidget*>(Form()->btnCloseDatabase)}) {
            QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(control);
            QVERIFY(accessible && !accessible->text(QAccessible::Name).isEmpty());
        }
        // Nothing reaches the database past the form.
        for (TCommand command : {TCommand::EditItem, TCommand::AddItem, TCommand::Save,
                                 TCommand::Search, TCommand::Copy, TCommand::Print,
                                 TCommand::EditGroup, TCommand::PasswordGenerator})
            QVERIFY(!m_window->Commands()->Action(command)->isEnabled());
        // Someone who can't give the password must still be able to close the database or leave
        // the program.
        QVERIFY(m_window->Commands()->Action(TCommand::Close)->isEnabled());
        QVERIFY(m_window->Commands()->Action(TCommand::Exit)->isEnabled());
    }

    void wrongPasswordKeepsTheFormAndSaysSo()
    {
        Lock("Ctrl+L");
        TModalScript script; // no dialog may come up
        // One letter short of the right password, so a near match must be refused too.
        TypeAndUnlock("open sesam", true);
        QVERIFY(m_window->Session()->IsLocked());
        QVERIFY(Form()->isVisible());
        QVERIFY(Form()->lblRefused->isVisible());
        QVERIFY(Form()->lblRefused->text().contains("Wrong password"));
        QVERIFY(PasswordBox()->text().isEmpty());
        QVERIFY(PasswordBox()->hasFocus());
        QCOMPARE(ContentShown(*m_window), QStringList());
        QCOMPARE(script.Remaining(), 0);
    }

    void rightPasswordBringsTheContentBack_data()
    {
        QTest::addColumn<bool>("byEnter");
        QTest::newRow("Enter") << true;
        QTest::newRow("Unlock") << false;
    }
    void rightPasswordBringsTheContentBack()
    {
        QFETCH(bool, byEnter);
        Lock("Ctrl+L");
        // The refusal comes first on purpose. Were "wrong" left in the box, the next call would
        // submit "wrongopen sesame"; it also makes the refusal label show, so that the check after
        // locking again has something to prove.
        TypeAndUnlock("wrong", byEnter);
        TypeAndUnlock("open sesame", byEnter);
        QVERIFY(!m_window->Session()->IsLocked());
        QVERIFY(!Form()->isVisible());
        QVERIFY(Parts(m_window).Standard()->isVisible());
        QCOMPARE(Parts(m_window).ListRows(), QStringList({"anna-mail", "Savings card"}));
        QVERIFY(m_window->Commands()->Action(TCommand::EditItem)->isEnabled());
        // Locked again, the form asks afresh.
        Lock("Ctrl+L");
        QVERIFY(!Form()->lblRefused->isVisible());
        QVERIFY(PasswordBox()->text().isEmpty());
    }

    // Closing needs no password and must end the locked state too, leaving the welcome panel in a
    // window that stays open.
    void closeDatabaseFromTheForm()
    {
        Lock("Ctrl+L");
        QTest::mouseClick(Form()->btnCloseDatabase, Qt::LeftButton);
        QVERIFY(!m_window->Session()->IsOpen());
        QVERIFY(!m_window->Session()->IsLocked());
        QVERIFY(!Form()->isVisible());
        QVERIFY(Parts(m_window).Welcome()->isVisible());
        QVERIFY(m_window->isVisible());
    }

    void withATrayTheWindowGoesIntoIt()
    {
        // The window was started without a tray, so this passes only if locking asks for the tray
        // at that moment and not once at startup.
        TTrayIcon::SetAvailable(true);
        Lock("Ctrl+L");
        QVERIFY(m_window->isHidden());
        QVERIFY(!Form()->isVisible());
        TModalScript script;
        // Here the password is asked for by the login dialog instead of the panel, and
        // UnlockProgram() returns only once it is answered.
        script.On<TfrmLogin>([](QWidget* dialog) {
            Type(dialog, "Edit1", "open sesame");
            Press(dialog, "OK");
        });
        m_window->UnlockProgram();
        QCOMPARE(script.Remaining(), 0);
        QVERIFY(!m_window->Session()->IsLocked());
        QVERIFY(m_window->isVisible());
    }
};

QTEST_MAIN(TestWindowLock)
#include "tst_windowlock.moc"

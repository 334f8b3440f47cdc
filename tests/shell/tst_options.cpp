/*
 * Drives the options dialog, the main window and the database session through their settings file,
 * clipboard and timers, and checks both what is stored and what takes effect. Before each test
 * init() leaves a settings file holding one key and starts a window from it; cleanup() destroys
 * the window again. The tests share the temporary home, so a test that changes the file by hand
 * must destroy the window and call Start() before the change is read. Modal dialogs block their
 * caller, so a TModalScript is given its handlers before the call that opens one, and the handlers
 * pass results out through captured locals.
 */
#include "../support/answers.h"
#include "../support/mainwindow.h"
#include "../support/testdatabase.h"
#include "autopastecontroller.h"
#include "clipboard.h"
#include "databasesession.h"
#include "linuxfilesystem.h"
#include "logindialog.h"
#include "main.h"
#include "optionsdialog.h"
#include "tray.h"

#include <QCheckBox>
#include <QClipboard>
#include <QKeySequenceEdit>
#include <QMimeData>
#include <QRadioButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

class TestOptions : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;
    // Installed by address in initTestCase(), and declared before m_window so that a window still
    // alive at destruction goes first.
    TLinuxFileSystem m_files;
    std::unique_ptr<TfrmStrova> m_window;

    QString Ini() const { return m_home.filePath("data/Strova Files/strova.ini"); }
    // An absent key gives an invalid QVariant, which toInt() turns into 0. To show that a key was
    // not written, test isValid() instead.
    QVariant IniValue(const QString& key) const
    {
        return QSettings(Ini(), QSettings::IniFormat).value(key);
    }
    // The assignment destroys an earlier window only after the new one has been built. A restart
    // within a test therefore calls m_window.reset() first, so that two windows never overlap.
    void Start()
    {
        m_window = StartMainWindow();
        QVERIFY(m_window);
    }
    // A clipboard with no data or no text reads as an empty string, so a cleared one compares
    // equal to QString().
    QString ClipboardText() const
    {
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        return data && data->hasText() ? data->text() : QString();
    }

private slots:
    void initTestCase()
    {
        UseTemporaryHome(m_home);
        QApplication::setApplicationName("Strova");
        InstallFileSystem(&m_files);
    }
    void init()
    {
        QDir().mkpath(m_home.filePath("data/Strova Files"));
        // m_home lasts for the whole run; without this, keys written by one test would show up in
        // the next.
        QFile::remove(Ini());
        QSettings ini(Ini(), QSettings::IniFormat);
        ini.setValue("AtStartup/OpenMode", 1);
        // ini lives until init() returns, so its destructor would write only after Start(). This
        // puts the key on disk before the window is built.
        ini.sync();
        Start();
    }
    void cleanup()
    {
        m_window.reset();
        // Qt Test runs cleanup() after a failed test too, so the short delay set by the clipboard
        // test cannot leak into others.
        SetClipboardClearDelay(std::chrono::milliseconds(0));
    }

    void customFileMustBeThere_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty") << ""
                               << "Enter a custom file name here";
        QTest::newRow("missing") << "/nowhere/at/all.svd"
                                 << "Custom file not found!";
    }
    void customFileMustBeThere()
    {
        QFETCH(QString, file);
        QFETCH(QString, message);
        // A QVERIFY inside the handler returns from the handler alone. What matters is noted in
        // these locals and checked once ShowOptions() has returned.
        QString said;
        bool stillOpen = false;
        bool focused = false;
        TModalScript script;
        script.On<TfrmOptions>([&](QWidget* widget) {
            auto* dialog = static_cast<TfrmOptions*>(widget);
            QVERIFY(!dialog->Edit1->isEnabled());
            dialog->RadioButton3->click();
            QVERIFY(dialog->Edit1->isEnabled());
            dialog->Edit1->setText(file);
            dialog->btnOK->click(); // returns once the message is answered
            // Both notes must be taken before reject(), which hides the dialog whatever the OK
            // button did.
            stillOpen = dialog->isVisible();
            // Asked of the dialog rather than of the application, so the answer does not depend on
            // the dialog being the active window.
            focused = dialog->focusWidget() == dialog->Edit1;
            dialog->reject();
        });
        script.On<TfRgnDialog>(Note(said));
        m_window->ShowOptions();
        QCOMPARE(said, message);
        QVERIFY(stillOpen);
        QVERIFY(focused);
        // Cancelled: nothing written.
        QCOMPARE(IniValue("AtStartup/OpenMode").toInt(), 1);
        QVERIFY(!IniValue("AtStartup/CustomFile").isValid());
    }

    void okWritesWhatWasChosen()
    {
        const QString custom = m_home.filePath("custom.svd");
        // The file has to exist, or OK would answer with a message and keep the dialog open, as
        // customFileMustBeThere() shows.
        QVERIFY(WriteTestDatabase(custom, {{"G"}}));
        {
            TModalScript script;
            script.On<TfrmOptions>([&](QWidget* widget) {
                auto* dialog = static_cast<TfrmOptions*>(widget);
                // init() stored open mode 1, which is the second button; the third one is stored
                // as 2.
                QVERIFY(dialog->RadioButton2->isChecked());
                QVERIFY(dialog->CheckBox3->isChecked());
                dialog->RadioButton3->click();
                dialog->Edit1->setText(custom);
                dialog->CheckBox3->setChecked(false);
                dialog->CheckBox1->setChecked(false);
                dialog->edClearClipboardAfter->setValue(5);
                dialog->edLockAfterIdle->setValue(10);
                QVERIFY(!dialog->cbDeleteKey->isChecked());
                dialog->cbDeleteKey->setChecked(true);
                dialog->RzHotKeyEdit1->setKeySequence(QKeySequence("Ctrl+Shift+K"));
                dialog->btnOK->click();
            });
            m_window->ShowOptions();
        }
        QCOMPARE(IniValue("AtStartup/OpenMode").toInt(), 2);
        QCOMPARE(IniValue("AtStartup/CustomFile").toString(), custom);
        QCOMPARE(IniValue("SecSettings/ConfirmationAtExit").toInt(), 0);
        QCOMPARE(IniValue("SecSettings/ClearClipboardAtExit").toInt(), 0);
        // No control for this was touched and init() wrote no such key, so the 1 shows that OK
        // writes unchanged defaults as well.
        QCOMPARE(IniValue("SecSettings/ClearClipboardAtLock").toInt(), 1);
        QCOMPARE(IniValue("SecSettings/ClearClipboardAfter").toInt(), 5);
        QCOMPARE(IniValue("SecSettings/LockAfterIdle").toInt(), 10);
        QCOMPARE(IniValue("SecSettings/DeleteKeyDeletes").toInt(), 1);
        QCOMPARE(IniValue("MainWindow/AutoPaste_Key").toString(), QString("Ctrl+Shift+K"));
        // The key and the options are already in force in the running window, before any restart.
        QCOMPARE(Parts(m_window).AutoPaste()->Key(), QKeySequence("Ctrl+Shift+K"));
        QVERIFY(!Parts(m_window).Options().confirmationAtExit);

        // A restart reads them back, and the dialog shows them.
        m_window.reset();
        Start();
        TProgramOptions seen;
        TModalScript again;
        again.On<TfrmOptions>([&](QWidget* widget) {
            auto* dialog = static_cast<TfrmOptions*>(widget);
            seen = dialog->Values();
            QCOMPARE(dialog->RzHotKeyEdit1->keySequence(), QKeySequence("Ctrl+Shift+K"));
            dialog->reject();
        });
        m_window->ShowOptions();
        // Shows that the handler ran; otherwise seen would still hold the values it was
        // constructed with.
        QCOMPARE(again.Remaining(), 0);
        QCOMPARE(seen.openMode, 2);
        QCOMPARE(seen.customFile, custom);
        QCOMPARE(seen.clearClipboardAfter, 5);
        QCOMPARE(seen.lockAfterIdle, 10);
        QVERIFY(seen.deleteKeyDeletes);
        QVERIFY(!seen.confirmationAtExit);
    }

    void hotKeyIsOneKeyWithShiftCtrlAlt_data()
    {
        QTest::addColumn<QKeySequence>("typed");
        QTest::addColumn<QKeySequence>("kept");
        QTest::newRow("plain") << QKeySequence("Ctrl+Alt+V") << QKeySequence("Ctrl+Alt+V");
        // A key sequence can hold several strokes typed one after the other; only the first,
        // Ctrl+K, is kept.
        QTest::newRow("second key dropped") << QKeySequence("Ctrl+K, X") << QKeySequence("Ctrl+K");
        QTest::newRow("meta dropped") << QKeySequence("Meta+Shift+F5") << QKeySequence("Shift+F5");
        QTest::newRow("nothing") << QKeySequence() << QKeySequence();
    }
    void hotKeyIsOneKeyWithShiftCtrlAlt()
    {
        QFETCH(QKeySequence, typed);
        QFETCH(QKeySequence, kept);
        QCOMPARE(HotKeyOf(typed), kept);
        TfrmOptions dialog({}, QString());
        // The field is given the raw sequence and read back at once, so it must do the same
        // reduction as HotKeyOf() by itself.
        dialog.RzHotKeyEdit1->setKeySequence(typed);
        QCOMPARE(dialog.RzHotKeyEdit1->keySequence(), kept);
        // The button restores Ctrl+Alt+V from whatever the row left in the field, an empty
        // sequence included.
        dialog.btnDefault->click();
        QCOMPARE(dialog.RzHotKeyEdit1->keySequence(), QKeySequence("Ctrl+Alt+V"));
    }

    void onlyOneDialogAtATime()
    {
        int dialogs = 0;
        TModalScript script;
        script.On<TfrmOptions>([&](QWidget* widget) {
            Parts(m_window).Command("pmiOptions")->trigger(); // while it is open
            // Counts by type among the top-level widgets, hidden ones too. A total of 0 would mean
            // that the handler never ran, 2 that the second command opened another dialog.
            for (QWidget* top : QApplication::topLevelWidgets())
                dialogs += qobject_cast<TfrmOptions*>(top) ? 1 : 0;
            static_cast<QDialog*>(widget)->reject();
        });
        m_window->Commands()->Action(TCommand::Options)->trigger();
        QCOMPARE(dialogs, 1);
    }

    void clipboardIsClearedOnlyWhileItHoldsOurs()
    {
        SetClipboardClearDelay(std::chrono::milliseconds(150));
        CopySecretText("secret one");
        QCOMPARE(ClipboardText(), QString("secret one"));
        QTRY_COMPARE(ClipboardText(), QString());

        CopySecretText("secret two");
        // The clearing of this copy, under way: once it is over, the
        // clipboard has been looked at.
        QTimer* clearing = nullptr;
        // The running timer is looked up among the clipboard's children. If none is active the
        // pointer stays null and the test stops at the next check.
        for (QTimer* timer : QGuiApplication::clipboard()->findChildren<QTimer*>())
            clearing = timer->isActive() ? timer : clearing;
        QVERIFY(clearing);
        QSignalSpy due(clearing, &QTimer::timeout);
        QGuiApplication::clipboard()->setText("the user's own text");
        // The text being intact proves something only after the timer has fired, so the wait is
        // for its signal and not for a fixed time.
        QTRY_VERIFY_WITH_TIMEOUT(!due.isEmpty(), 30000);
        QCOMPARE(ClipboardText(), QString("the user's own text"));
    }

    void idleProgramLocksItself()
    {
        const QString path = m_home.filePath("locked.svd");
        // Given a password, so that opening it brings up the login dialog, which the script below
        // answers.
        QVERIFY(WriteTestDatabase(path, {{"G"}}, "pw"));
        {
            TModalScript script;
            script.On<TfrmLogin>([](QWidget* dialog) {
                Type(dialog, "Edit1", "pw");
                Press(dialog, "OK");
            });
            QVERIFY(m_window->Session()->Open(path));
        }
        // Input starts the idle time again. The timer keeps whole seconds
        // at this length: two of them gone are seen to come back.
        constexpr int kIdle = 3600 * 1000;
        Parts(m_window).IdleTimer()->start(kIdle);
        // Waits until fewer than 3,598,000 of the 3,600,000 ms remain. A restart by the key press
        // then lifts the value clearly above left.
        QTRY_VERIFY_WITH_TIMEOUT(Parts(m_window).IdleTimer()->remainingTime() < kIdle - 2000, 30000);
        const int left = Parts(m_window).IdleTimer()->remainingTime();
        // Shift alone counts as input but types nothing and triggers no command.
        QTest::keyClick(m_window.get(), Qt::Key_Shift);
        QVERIFY(Parts(m_window).IdleTimer()->remainingTime() > left);
        QVERIFY(!m_window->Session()->IsLocked());
        // Left alone, it locks.
        Parts(m_window).IdleTimer()->start(300);
        // The start with 300 ms replaced the hour-long interval. The 30 seconds are only an upper
        // limit for a slow machine.
        QTRY_VERIFY_WITH_TIMEOUT(m_window->Session()->IsLocked(), 30000);
    }

    void sessionEndClosesWithoutAsking()
    {
        // The temporary QSettings is destroyed at the end of the statement, which writes the key
        // out before the restart below.
        QSettings(Ini(), QSettings::IniFormat).setValue("SecSettings/ConfirmationAtExit", 1);
        m_window.reset();
        Start();
        // With confirmation off, closing without a question would prove nothing.
        QVERIFY(Parts(m_window).Options().confirmationAtExit);
        QSignalSpy closed(m_window.get(), &TfrmStrova::Closed);
        TModalScript script; // any question would be left unanswered
        m_window->EndSession();
        QCOMPARE(closed.count(), 1);
        QCOMPARE(script.Remaining(), 0);
        // Skipping the question must leave the user's setting as it was.
        QCOMPARE(IniValue("SecSettings/ConfirmationAtExit").toInt(), 1);
    }
};

QTEST_MAIN(TestOptions)
#include "tst_options.moc"

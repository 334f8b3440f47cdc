#include "../support/autopasterequest.h"
#include "../support/gtkform.h"
#include "../support/keyechowindow.h"
#include "../support/mainwindow.h"
#include "../support/modalscript.h"
#include "../support/ownxserver.h"
#include "../support/testdatabase.h"
#include "autopastecontroller.h"
#include "autopastedialog.h"
#include "databasesession.h"
#include "foregroundwindow.h"
#include "keyboardstate.h"
#include "linuxfilesystem.h"
#include "main.h"
#include "optionsdialog.h"
#include "x11hotkey.h"

#include <QDateTime>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The key as the user presses it: a lock that is on stays on (xdotool's
// --clearmodifiers would turn Caps Lock off and on around it).
void PressHotKey(const QString& keys = QStringLiteral("ctrl+alt+v"))
{
    QCOMPARE(TOwnXServer::Run("xdotool", {"key", keys}), 0);
}

int OpenChoosers()
{
    // The cast gives null for other kinds of top-level window, and a chooser that exists but is
    // hidden adds 0, so the sum is the number of choosers on screen.
    int count = 0;
    for (QWidget* widget : QApplication::topLevelWidgets())
        count += qobject_cast<TfrmAutoPaste*>(widget) && widget->isVisible() ? 1 : 0;
    return count;
}

} // namespace

// AutoPaste as a user meets it: the hot key over another program's window,
// the chooser, and the record typed into that window.
class TestAutoPasteTyping : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;
    // InstallFileSystem is given this object's address, so it has to outlive the window. Members
    // are destroyed in reverse order of declaration, which is why it stands before m_window.
    TLinuxFileSystem m_files;
    std::unique_ptr<TfrmStrova> m_window;
    std::unique_ptr<TKeyEchoWindow> m_echo;
    // The window id that Start returned, for comparing with ForegroundWindow; init rejects 0.
    unsigned long m_target = 0;

private slots:
    void initTestCase()
    {
        UseQuietHome(m_home);
        InstallFileSystem(&m_files);
        m_window = StartMainWindow();
        QVERIFY(m_window);
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        const QString path = m_home.filePath("typing.svd");
        QList<QByteArrayList> forms;
        for (const TGtkFormRecord& record : GtkFormRecords())
            forms << QByteArrayList{record.name, record.user, record.password};
        QVERIFY(WriteTestDatabase(
            path, {{"Web",
                    {{"User name", ftString}, {"Password", ftString}},
                    {{"Me", "Pa55 word!"}},
                    false,
                    "<User name>{TAB}<Password>{ENTER}"},
                   {"Forms",
                    {{"Name", ftString}, {"User name", ftString}, {"Password", ftString}},
                    forms,
                    false,
                    "<User name>{TAB}<Password>{ENTER}"},
                   {"Codes",
                    {{"Name", ftString}, {"User name", ftString}, {"TOTP", ftString}},
                    {{"Two-step", "sam", "MZXW6YTBOI"}},
                    false,
                    "<User name>{TAB}<TOTP>{ENTER}"}}));
        QVERIFY(m_window->Session()->Open(path));
        QVERIFY(Parts(m_window).AutoPaste()->IsActive());
    }
    void init()
    {
        // Another program's window, in front.
        m_echo = std::make_unique<TKeyEchoWindow>();
        m_target = m_echo->Start();
        QVERIFY(m_target != 0);
        QTRY_COMPARE(ForegroundWindow(), m_target);
    }
    void cleanup() { m_echo.reset(); }
    void cleanupTestCase()
    {
        m_window->Session()->Close();
        QVERIFY(!Parts(m_window).AutoPaste()->IsActive());
        m_window.reset();
    }

    void hotKeyTypesTheChosenRecordIntoTheWindowInFront_data()
    {
        QTest::addColumn<bool>("capsLock");
        QTest::newRow("caps lock off") << false;
        QTest::newRow("caps lock on") << true;
    }
    void hotKeyTypesTheChosenRecordIntoTheWindowInFront()
    {
        QFETCH(bool, capsLock);
        if (capsLock) {
            QCOMPARE(TOwnXServer::Run("xdotool", {"key", "Caps_Lock"}), 0);
            QTRY_VERIFY(ReadKeyboardState().capsLock);
        }
        int choosersSeen = -1;
        TModalScript script;
        script.On<TfrmAutoPaste>([&](QWidget* widget) {
            auto* chooser = static_cast<TfrmAutoPaste*>(widget);
            // A second press while it is open changes nothing; the spy
            // hears it after AutoPaste has.
            QSignalSpy pressed(Parts(m_window).AutoPaste()->HotKey(), &TX11HotKey::Pressed);
            PressHotKey();
            QTRY_VERIFY_WITH_TIMEOUT(!pressed.isEmpty(), 30000);
            choosersSeen = OpenChoosers();
            QVERIFY(QTest::qWaitForWindowActive(chooser, 30000));
            QTRY_VERIFY(chooser->btnOK->isEnabled());
            chooser->btnOK->click();
        });
        PressHotKey();
        // Over when AutoPaste has typed, for the chooser runs inside it.
        QTRY_COMPARE_WITH_TIMEOUT(script.Remaining(), 0, 30000);
        QCOMPARE(m_echo->FieldsAfterMark(*Parts(m_window).AutoPaste()->Keyboard()),
                 (QStringList{"Me", "Pa55 word!"}));
        QCOMPARE(m_echo->Enters(), 1);
        QCOMPARE(choosersSeen, 1);
        // Off for the typing, the user's Caps Lock is back as it was.
        QCOMPARE(ReadKeyboardState().capsLock, capsLock);
        if (capsLock) { // the server as the next test expects it
            QCOMPARE(TOwnXServer::Run("xdotool", {"key", "Caps_Lock"}), 0);
            QTRY_VERIFY(!ReadKeyboardState().capsLock);
        }
        // The main window is back where it was, behind the window typed into.
        QVERIFY(m_window->isVisible());
        QCOMPARE(ForegroundWindow(), m_target);
    }

    // A GTK program's form gets the record exactly as stored.
    void hotKeyTypesTheChosenRecordIntoAGtkForm_data()
    {
        AddGtkFormRecordRows();
    }
    void hotKeyTypesTheChosenRecordIntoAGtkForm()
    {
        QFETCH(QString, name);
        QFETCH(QString, printed);
        TGtkForm form(TGtkForm::TBackend::X11);
        QVERIFY2(form.Start(), "zenity never got the focus");
        TModalScript script;
        ChooseWhenFocused(script, name);
        PressHotKey();
        QTRY_COMPARE_WITH_TIMEOUT(script.Remaining(), 0, 30000);
        QCOMPARE(form.Submitted(), printed);
    }

    // A one-time code field types the code of the moment, never the seed.
    void oneTimeCodeIsTypedAsItsCode()
    {
        const qint64 before = QDateTime::currentSecsSinceEpoch();
        TModalScript script;
        ChooseWhenFocused(script, "Two-step");
        PressHotKey();
        QTRY_COMPARE_WITH_TIMEOUT(script.Remaining(), 0, 30000);
        const QStringList fields =
            m_echo->FieldsAfterMark(*Parts(m_window).AutoPaste()->Keyboard());
        const qint64 after = QDateTime::currentSecsSinceEpoch();
        QCOMPARE(m_echo->Enters(), 1);
        QCOMPARE(fields.size(), 2);
        QCOMPARE(fields[0], QStringLiteral("sam"));
        // Any code of the time the typing took, as oathtool makes it.
        QStringList codes;
        for (qint64 time = before; time <= after; ++time) {
            QProcess oathtool;
            oathtool.start("oathtool", {"--base32", "--totp", QStringLiteral("--now=@%1").arg(time),
                                        "MZXW6YTBOI"});
            QVERIFY(oathtool.waitForFinished());
            codes << QString::fromLatin1(oathtool.readAllStandardOutput()).trimmed();
        }
        QVERIFY2(codes.contains(fields[1]), qPrintable(fields[1]));
    }

    // The window the key was pressed over closes while the chooser is
    // open: the window in front afterwards gets nothing, and the status
    // bar says why.
    void targetClosedWhileChoosingGetsNothing()
    {
        auto* hint = m_window->findChild<QLabel*>("HintPane");
        QVERIFY(hint);
        TKeyEchoWindow next;
        TModalScript script;
        script.On<TfrmAutoPaste>([&](QWidget* widget) {
            auto* chooser = static_cast<TfrmAutoPaste*>(widget);
            QVERIFY(QTest::qWaitForWindowActive(chooser, 30000));
            m_echo.reset();
            QVERIFY(next.Start() != 0);
            chooser->btnOK->click();
        });
        PressHotKey();
        QTRY_COMPARE_WITH_TIMEOUT(script.Remaining(), 0, 30000);
        QTRY_VERIFY2_WITH_TIMEOUT(hint->text().contains("has closed"), qPrintable(hint->text()),
                                  30000);
        QCOMPARE(next.FieldsAfterMark(*Parts(m_window).AutoPaste()->Keyboard()),
                 (QStringList{"", ""}));
        QCOMPARE(next.Enters(), 0);
    }

    void changedHotKeyTakesEffectAtOnce()
    {
        auto change = [this](const char* key) {
            TModalScript script;
            script.On<TfrmOptions>([key](QWidget* widget) {
                auto* dialog = static_cast<TfrmOptions*>(widget);
                dialog->RzHotKeyEdit1->setKeySequence(QKeySequence(key));
                dialog->btnOK->click();
            });
            m_window->ShowOptions();
        };
        change("Ctrl+Alt+B");
        // The old key is free again: it reaches the window in front.
        SetForegroundWindow(m_target);
        QTRY_COMPARE(ForegroundWindow(), m_target);
        {
            TModalScript none; // a chooser would be closed, not left waiting
            PressHotKey("ctrl+alt+v");
            QTRY_VERIFY_WITH_TIMEOUT(m_echo->Combinations().contains("Ctrl+Alt+V"), 30000);
            QCOMPARE(OpenChoosers(), 0);
        }
        {
            TModalScript script;
            script.On<TfrmAutoPaste>(
                [](QWidget* chooser) { static_cast<TfrmAutoPaste*>(chooser)->btnCancel->click(); });
            PressHotKey("ctrl+alt+b");
            QTRY_COMPARE_WITH_TIMEOUT(script.Remaining(), 0, 30000);
        }

        // Without a database it is only stored, and taken at the next opening.
        const QString path = m_window->Repository()->FileName;
        m_window->Session()->Close();
        change("Ctrl+Alt+V");
        QVERIFY(!Parts(m_window).AutoPaste()->IsActive());
        QCOMPARE(Parts(m_window).AutoPaste()->Key(), QKeySequence("Ctrl+Alt+V"));
        QVERIFY(m_window->Session()->Open(path));
        QVERIFY(Parts(m_window).AutoPaste()->IsActive());
    }

    // What a desktop shortcut runs where no key can be held for Strova.
    void commandLineRequestStartsAutoPaste()
    {
        const QString strova = qEnvironmentVariable("STROVA_PROGRAM_DIR") + "/strova";
        {
            TModalScript script;
            script.On<TfrmAutoPaste>([](QWidget* widget) {
                auto* chooser = static_cast<TfrmAutoPaste*>(widget);
                QTRY_VERIFY(chooser->btnOK->isEnabled());
                chooser->btnOK->click();
            });
            QProcess request;
            request.start(strova, {"--autopaste"});
            QTRY_COMPARE_WITH_TIMEOUT(m_echo->Fields(), (QStringList{"Me", "Pa55 word!"}), 30000);
            QTRY_COMPARE_WITH_TIMEOUT(request.state(), QProcess::NotRunning, 30000);
            QCOMPARE(request.exitCode(), 0);
        }
        // With no database open it says so.
        const QString path = m_window->Repository()->FileName;
        m_window->Session()->Close();
        QProcess refused;
        refused.start(strova, {"--autopaste"});
        QTRY_VERIFY_WITH_TIMEOUT(refused.state() == QProcess::NotRunning, 30000);
        QCOMPARE(refused.exitCode(), 1);
        QVERIFY2(refused.readAllStandardError().contains("no database is open in Strova"),
                 "no reason given");
        QVERIFY(m_window->Session()->Open(path));
        // Nothing listens in another runtime folder: Strova is not running there.
        QTemporaryDir elsewhere;
        QProcess alone;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("XDG_RUNTIME_DIR", elsewhere.path());
        alone.setProcessEnvironment(environment);
        alone.start(strova, {"--autopaste"});
        QTRY_COMPARE_WITH_TIMEOUT(alone.state(), QProcess::NotRunning, 30000);
        QCOMPARE(alone.exitCode(), 1);
        QVERIFY(alone.readAllStandardError().contains("Strova is not running"));
        // The socket is the user's alone.
        const QFileInfo socket(qEnvironmentVariable("XDG_RUNTIME_DIR") + "/strova-autopaste");
        QVERIFY(socket.exists());
        QCOMPARE(socket.permissions() & (QFileDevice::ReadOther | QFileDevice::WriteOther |
                                         QFileDevice::ReadGroup | QFileDevice::WriteGroup),
                 QFileDevice::Permissions());
    }

    void cancelledChooserTypesNothing()
    {
        TModalScript script;
        script.On<TfrmAutoPaste>([](QWidget* chooser) {
            QVERIFY(QTest::qWaitForWindowActive(chooser, 30000));
            static_cast<TfrmAutoPaste*>(chooser)->btnCancel->click();
        });
        PressHotKey();
        QTRY_VERIFY_WITH_TIMEOUT(script.Remaining() == 0, 30000);
        QTRY_COMPARE(ForegroundWindow(), m_target);
        // Anything AutoPaste had typed would come before the mark.
        QCOMPARE(m_echo->FieldsAfterMark(*Parts(m_window).AutoPaste()->Keyboard()),
                 (QStringList{"", ""}));
        QCOMPARE(m_echo->Enters(), 0);
    }
};

STROVA_OWN_X_SERVER_MAIN(TestAutoPasteTyping)
#include "tst_autopastetyping.moc"

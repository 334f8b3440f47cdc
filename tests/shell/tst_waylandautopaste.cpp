#include "../support/autopasterequest.h"
#include "../support/gtkform.h"
#include "../support/keyechowindow.h"
#include "../support/mainwindow.h"
#include "../support/modalscript.h"
#include "../support/ownsway.h"
#include "../support/testdatabase.h"
#include "autopastecontroller.h"
#include "autopastedialog.h"
#include "databasesession.h"
#include "linuxfilesystem.h"
#include "main.h"
#include "waylandkeyboard.h"

#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

// AutoPaste in a Wayland session as a sway user meets it: the desktop's
// shortcut runs `strova --autopaste`, the chooser takes the focus, and once
// it closes the record is typed into the window that had the focus before.
class TestWaylandAutoPaste : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;
    TLinuxFileSystem m_files;
    std::unique_ptr<TfrmStrova> m_window;
    std::unique_ptr<TWaylandKeyboard> m_seatKeyboard;

private slots:
    void initTestCase()
    {
        // A seat with a keyboard, as every desktop has. Without one Qt takes
        // its windows' activation from the compositor's configure events,
        // and loses track of it when AutoPaste's own keyboard comes and goes.
        QString missing;
        m_seatKeyboard = TWaylandKeyboard::Connect(missing);
        QVERIFY2(m_seatKeyboard, qPrintable(missing));
        m_seatKeyboard->Begin(U"");
        UseQuietHome(m_home);
        InstallFileSystem(&m_files);
        m_window = StartMainWindow();
        QVERIFY(m_window);
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        // Exposed comes before the compositor shows it; then it takes the
        // focus, which would take it from a window started before.
        QTRY_VERIFY_WITH_TIMEOUT(m_window->isActiveWindow(), 30000);
        QVERIFY(Parts(m_window).AutoPaste()->OnWayland());
        QCOMPARE(Parts(m_window).AutoPaste()->Unavailable(), QString());
        const QString path = m_home.filePath("typing.svd");
        QList<QByteArrayList> forms;
        for (const TGtkFormRecord& record : GtkFormRecords())
            forms << QByteArrayList{record.name, record.user, record.password};
        QVERIFY(WriteTestDatabase(
            path, {{"Web",
                    {{"User name", ftString}, {"Password", ftString}},
                    {{kTypedUser.toUtf8(), kTypedPassword.toUtf8()}},
                    false,
                    "<User name>{TAB}<Password>{ENTER}"},
                   {"Forms",
                    {{"Name", ftString}, {"User name", ftString}, {"Password", ftString}},
                    forms,
                    false,
                    "<User name>{TAB}<Password>{ENTER}"}}));
        QVERIFY(m_window->Session()->Open(path));
        QVERIFY(Parts(m_window).AutoPaste()->IsActive());
    }
    void cleanupTestCase()
    {
        m_window->Session()->Close();
        m_window.reset();
    }

    void requestTypesTheChosenRecordIntoTheWindowThatHadTheFocus()
    {
        TKeyEchoWindow echo;
        QVERIFY2(echo.Start() != 0, "the echo window never got the focus");
        QTRY_COMPARE_WITH_TIMEOUT(TOwnSway::FocusedAppId(), QString("keyecho"), 30000);
        bool chooserHadFocus = false;
        TModalScript script;
        script.On<TfrmAutoPaste>([&](QWidget* widget) {
            auto* chooser = static_cast<TfrmAutoPaste*>(widget);
            QTRY_VERIFY_WITH_TIMEOUT(chooser->isActiveWindow(), 30000);
            chooserHadFocus = true;
            QTRY_VERIFY(chooser->btnOK->isEnabled());
            chooser->btnOK->click();
        });
        QCOMPARE(RequestAutoPaste(), 0);
        // Over when AutoPaste has typed, for the chooser runs inside it.
        QTRY_COMPARE_WITH_TIMEOUT(script.Remaining(), 0, 30000);
        QCOMPARE(echo.FieldsAfterMark(*Parts(m_window).AutoPaste()->Keyboard()),
                 (QStringList{kTypedUser, kTypedPassword}));
        QCOMPARE(echo.Enters(), 1);
        QVERIFY(chooserHadFocus);
        QVERIFY(m_window->isVisible());
    }

    // A native GTK program's form gets the record exactly as stored.
    void requestTypesTheChosenRecordIntoAGtkForm_data()
    {
        AddGtkFormRecordRows();
    }
    void requestTypesTheChosenRecordIntoAGtkForm()
    {
        QFETCH(QString, name);
        QFETCH(QString, printed);
        TGtkForm form(TGtkForm::TBackend::Wayland);
        QVERIFY2(form.Start(), "zenity never got the focus");
        TModalScript script;
        ChooseWhenFocused(script, name);
        QCOMPARE(RequestAutoPaste(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(script.Remaining(), 0, 30000);
        QCOMPARE(form.Submitted(), printed);
    }

    void cancelledChooserTypesNothing()
    {
        TKeyEchoWindow echo;
        QVERIFY(echo.Start() != 0);
        QTRY_COMPARE_WITH_TIMEOUT(TOwnSway::FocusedAppId(), QString("keyecho"), 30000);
        TModalScript script;
        script.On<TfrmAutoPaste>([](QWidget* widget) {
            auto* chooser = static_cast<TfrmAutoPaste*>(widget);
            QTRY_VERIFY_WITH_TIMEOUT(chooser->isActiveWindow(), 30000);
            chooser->btnCancel->click();
        });
        QCOMPARE(RequestAutoPaste(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(script.Remaining(), 0, 30000);
        // The focus back where it was; anything AutoPaste had typed would
        // come before the mark.
        QTRY_COMPARE_WITH_TIMEOUT(TOwnSway::FocusedAppId(), QString("keyecho"), 30000);
        QCOMPARE(echo.FieldsAfterMark(*Parts(m_window).AutoPaste()->Keyboard()),
                 (QStringList{"", ""}));
        QCOMPARE(echo.Enters(), 0);
    }

    // The window AutoPaste was asked for closes while the chooser is open:
    // the next window the compositor gives the focus gets nothing, and the
    // status bar says why.
    void targetClosedWhileChoosingGetsNothing()
    {
        auto* hint = m_window->findChild<QLabel*>("HintPane");
        std::optional<TKeyEchoWindow> target(std::in_place);
        QVERIFY(target->Start() != 0);
        QTRY_COMPARE_WITH_TIMEOUT(TOwnSway::FocusedAppId(), QString("keyecho"), 30000);
        TKeyEchoWindow next;
        TModalScript script;
        script.On<TfrmAutoPaste>([&](QWidget* widget) {
            auto* chooser = static_cast<TfrmAutoPaste*>(widget);
            QTRY_VERIFY_WITH_TIMEOUT(chooser->isActiveWindow(), 30000);
            target.reset();
            QVERIFY(next.Start() != 0);
            chooser->btnOK->click();
        });
        QCOMPARE(RequestAutoPaste(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(script.Remaining(), 0, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(hint->text().contains("has closed"), 30000);
        QCOMPARE(next.FieldsAfterMark(*Parts(m_window).AutoPaste()->Keyboard()),
                 (QStringList{"", ""}));
        QCOMPARE(next.Enters(), 0);
    }

    // Asked again while the chooser waits behind another window, AutoPaste
    // brings it forward instead of refusing.
    void secondRequestBringsTheChooserForward()
    {
        TKeyEchoWindow echo;
        QVERIFY(echo.Start() != 0);
        QTRY_COMPARE_WITH_TIMEOUT(TOwnSway::FocusedAppId(), QString("keyecho"), 30000);
        TKeyEchoWindow over;
        int again = -1;
        bool forward = false;
        TModalScript script;
        script.On<TfrmAutoPaste>([&](QWidget* widget) {
            auto* chooser = static_cast<TfrmAutoPaste*>(widget);
            QTRY_VERIFY_WITH_TIMEOUT(chooser->isActiveWindow(), 30000);
            QVERIFY(over.Start() != 0);
            QTRY_VERIFY_WITH_TIMEOUT(!chooser->isActiveWindow(), 30000);
            again = RequestAutoPaste();
            forward = QTest::qWaitFor([&] { return chooser->isActiveWindow(); }, 30000);
            chooser->btnCancel->click();
        });
        QCOMPARE(RequestAutoPaste(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(script.Remaining(), 0, 30000);
        QCOMPARE(again, 0);
        QVERIFY(forward);
    }

    // A window in full screen would hide the chooser: the request is
    // refused, saying why, and nothing is typed.
    void fullScreenTargetIsRefusedSayingWhy()
    {
        TKeyEchoWindow echo;
        QVERIFY(echo.Start() != 0);
        QTRY_COMPARE_WITH_TIMEOUT(TOwnSway::FocusedAppId(), QString("keyecho"), 30000);
        QCOMPARE(TOwnSway::Message({"fullscreen", "enable"}), 0);
        TModalScript script;
        script.On<TfrmAutoPaste>([](QWidget* widget) { static_cast<QDialog*>(widget)->reject(); });
        QProcess request;
        request.start(qEnvironmentVariable("STROVA_PROGRAM_DIR") + "/strova", {"--autopaste"});
        QVERIFY(QTest::qWaitFor([&] { return request.state() == QProcess::NotRunning; }, 30000));
        const QByteArray said = request.readAllStandardError();
        TOwnSway::Message({"fullscreen", "disable"});
        QCOMPARE(request.exitCode(), 1);
        QVERIFY2(said.contains("full screen"), said.constData());
        QCOMPARE(script.Remaining(), 1); // no chooser came up
        QCOMPARE(echo.FieldsAfterMark(*Parts(m_window).AutoPaste()->Keyboard()),
                 (QStringList{"", ""}));
    }

    // With no other window to go back to, the focus stays with Strova:
    // typing then would type into Strova itself.
    void focusKeptByStrovaTypesNothingAndSaysSo()
    {
        auto* hint = m_window->findChild<QLabel*>("HintPane");
        QVERIFY(hint);
        QTRY_VERIFY_WITH_TIMEOUT(m_window->isActiveWindow(), 30000);
        TModalScript script;
        script.On<TfrmAutoPaste>([](QWidget* widget) {
            auto* chooser = static_cast<TfrmAutoPaste*>(widget);
            QTRY_VERIFY(chooser->btnOK->isEnabled());
            chooser->btnOK->click();
        });
        QCOMPARE(RequestAutoPaste(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(hint->text().contains("typed nothing"), 30000);
        QVERIFY(m_window->isActiveWindow());
        for (const QLineEdit* box : m_window->findChildren<QLineEdit*>())
            QVERIFY2(!box->text().contains(QString::fromUtf8("J\u00f6rg")), "typed into Strova");
    }
};

STROVA_OWN_SWAY_MAIN(TestWaylandAutoPaste)
#include "tst_waylandautopaste.moc"

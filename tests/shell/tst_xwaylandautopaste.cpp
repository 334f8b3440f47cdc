#include "../support/autopasterequest.h"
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

#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

// AutoPaste from Strova run as an X program of a Wayland session, on
// XWayland, where the session's type is not said: the shortcut's request,
// the chooser, and the record typed into a native Wayland window.
class TestXwaylandAutoPaste : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;
    TLinuxFileSystem m_files;
    std::unique_ptr<TfrmStrova> m_window;

private slots:
    void initTestCase()
    {
        QCOMPARE(QGuiApplication::platformName(), QString("xcb"));
        UseQuietHome(m_home);
        InstallFileSystem(&m_files);
        m_window = StartMainWindow();
        QVERIFY(m_window);
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        // It takes the focus once shown, which would take it from a window
        // started before.
        QTRY_VERIFY_WITH_TIMEOUT(m_window->isActiveWindow(), 30000);
        const QString path = m_home.filePath("typing.svd");
        QVERIFY(WriteTestDatabase(path, {{"Web",
                                          {{"User name", ftString}, {"Password", ftString}},
                                          {{kTypedUser.toUtf8(), kTypedPassword.toUtf8()}},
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

    void requestTypesIntoANativeWaylandWindow()
    {
        auto* hint = m_window->findChild<QLabel*>("HintPane");
        QVERIFY(hint);
        TKeyEchoWindow echo;
        QVERIFY2(echo.Start("wayland") != 0, "the echo window never got the focus");
        QTRY_COMPARE_WITH_TIMEOUT(TOwnSway::FocusedAppId(), QString("keyecho"), 30000);
        TModalScript script;
        ChooseWhenFocused(script);
        QCOMPARE(RequestAutoPaste(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(script.Remaining(), 0, 30000);
        QCOMPARE(echo.FieldsAfterMark(*Parts(m_window).AutoPaste()->Keyboard()),
                 (QStringList{kTypedUser, kTypedPassword}));
        QCOMPARE(echo.Enters(), 1);
        QVERIFY2(!hint->text().contains("AutoPaste"), qPrintable(hint->text()));
    }
};

STROVA_ENVIRONMENT_MAIN(TOwnXwaylandSession, TestXwaylandAutoPaste, QApplication)
#include "tst_xwaylandautopaste.moc"

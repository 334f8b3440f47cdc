#include "../support/privatebus.h"
#include "../support/mainwindow.h"
#include "../support/modalscript.h"
#include "../support/testdatabase.h"
#include "autopastecontroller.h"
#include "autopastedialog.h"
#include "portalhotkey.h"
#include "databasesession.h"
#include "linuxfilesystem.h"
#include "main.h"

#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The stand-in RemoteDesktop portal, started with `arguments`; true once it
// is on the bus.
bool StartPortal(QProcess& portal, const QStringList& arguments)
{
    portal.start(QCoreApplication::applicationDirPath() + "/fakeportal", arguments);
    return portal.waitForStarted() && portal.waitForReadyRead(10000) &&
           portal.readLine().trimmed() == "ready";
}

void StopPortal(QProcess& portal)
{
    portal.terminate();
    portal.waitForFinished(3000);
}

} // namespace

// AutoPaste in a GNOME or KDE Wayland session, where only the desktop's
// portal can type: the session runs while a database is open, the user is
// asked once, and a refusal shows in the status bar.
class TestPortalAutoPaste : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;
    TLinuxFileSystem m_files;
    QProcess m_portal;
    std::unique_ptr<TfrmStrova> m_window;
    QString m_path;

    QString StoredToken() const
    {
        return QSettings(m_window->SettingsFileName(), QSettings::IniFormat)
            .value("MainWindow/AutoPaste_RestoreToken")
            .toString();
    }
    // What the portal has printed since the last Forget.
    QString Said()
    {
        m_portal.waitForReadyRead(100);
        m_said += QString::fromUtf8(m_portal.readAll());
        return m_said;
    }
    void Forget()
    {
        Said();
        m_said.clear();
    }
    QString m_said;

private slots:
    void initTestCase()
    {
        // A Wayland session with no compositor to lend a keyboard.
        qputenv("XDG_SESSION_TYPE", "wayland");
        qputenv("WAYLAND_DISPLAY", "/nonexistent/wayland-socket");
        QVERIFY(StartPortal(m_portal, {"--token", "tok-9"}));
        UseQuietHome(m_home);
        InstallFileSystem(&m_files);
        m_window = StartMainWindow();
        QVERIFY(m_window);
        QVERIFY(Parts(m_window).AutoPaste()->OnWayland());
        QVERIFY(Parts(m_window).AutoPaste()->Keyboard());
        QVERIFY(!Parts(m_window).AutoPaste()->IsActive());
        m_path = m_home.filePath("portal.svd");
        QVERIFY(WriteTestDatabase(m_path, {{"Web", {{"User name", ftString}}, {{"me"}}}}));
    }
    void cleanupTestCase()
    {
        m_window->Session()->Close();
        m_window.reset();
        StopPortal(m_portal);
    }

    void sessionRunsWhileADatabaseIsOpenAndIsAskedOnce()
    {
        QVERIFY(m_window->Session()->Open(m_path));
        QTRY_VERIFY(Parts(m_window).AutoPaste()->IsActive());
        QCOMPARE(StoredToken(), "tok-9");
        QVERIFY(Said().contains("select 1 2 \n")); // no token yet
        Forget();
        m_window->Session()->Close();
        QVERIFY(!Parts(m_window).AutoPaste()->IsActive());
        QTRY_VERIFY(Said().contains("close"));
        // The next opening hands the token back: the portal need not ask.
        Forget();
        QVERIFY(m_window->Session()->Open(m_path));
        QTRY_VERIFY(Parts(m_window).AutoPaste()->IsActive());
        QVERIFY(Said().contains("select 1 2 tok-9"));
        {
            // Asked to start, it shows the chooser.
            TModalScript script;
            script.On<TfrmAutoPaste>(
                [](QWidget* chooser) { static_cast<TfrmAutoPaste*>(chooser)->btnCancel->click(); });
            QCOMPARE(Parts(m_window).AutoPaste()->Answer("autopaste"), QByteArray("ok"));
            QTRY_COMPARE(script.Remaining(), 0);
        }
        m_window->Session()->Close();
    }

    void refusalTurnsAutoPasteOffAndSaysWhy()
    {
        StopPortal(m_portal);
        QVERIFY(StartPortal(m_portal, {"--deny"}));
        QVERIFY(m_window->Session()->Open(m_path));
        auto* hint = m_window->findChild<QLabel*>("HintPane");
        QTRY_COMPARE(hint->text(), "AutoPaste is off: typing was not allowed on the desktop");
        QVERIFY(!Parts(m_window).AutoPaste()->IsActive());
        QCOMPARE(Parts(m_window).AutoPaste()->Answer("autopaste"),
                 QByteArray("refused AutoPaste is off: typing was not allowed on the desktop"));
        m_window->Session()->Close();
    }

    // Where the desktop offers global shortcuts, the key is bound through
    // it while a database is open, and its press starts AutoPaste.
    void hotKeyIsBoundThroughThePortal()
    {
        StopPortal(m_portal);
        QVERIFY(StartPortal(m_portal, {}));
        m_said.clear();
        TModalScript script;
        script.On<TfrmAutoPaste>(
            [](QWidget* chooser) { static_cast<TfrmAutoPaste*>(chooser)->btnCancel->click(); });
        QVERIFY(m_window->Session()->Open(m_path));
        QTRY_VERIFY(Said().contains("bind autopaste CTRL+ALT+v\n"));
        QTRY_VERIFY(Parts(m_window).AutoPaste()->PortalHotKey()->IsRegistered());
        QTRY_VERIFY(Parts(m_window).AutoPaste()->IsActive());
        m_portal.write("press\n");
        QTRY_COMPARE(script.Remaining(), 0);
        QVERIFY2(!Said().contains("session"), qPrintable(Said())); // each its own session
        // A new key in Options is proposed at once.
        Parts(m_window).AutoPaste()->SetKey(QKeySequence("Ctrl+Alt+B"));
        QTRY_VERIFY(Said().contains("bind autopaste CTRL+ALT+b\n"));
        m_window->Session()->Close();
        QVERIFY(!Parts(m_window).AutoPaste()->PortalHotKey()->IsRegistered());
        Parts(m_window).AutoPaste()->SetKey(QKeySequence("Ctrl+Alt+V"));
    }
};

STROVA_PRIVATE_BUS_MAIN(TestPortalAutoPaste, QApplication)
#include "tst_portalautopaste.moc"

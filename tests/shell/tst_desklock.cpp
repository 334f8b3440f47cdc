/*
 * Runs Strova's main window on a session bus of the test's own and checks when a desktop's
 * ActiveChanged signal locks the open database. A test opens a freshly written database first,
 * then makes a TDesktop and emits through it. Locking is awaited by polling. That nothing locked
 * is checked only after Probe has shown the earlier signal delivered; without that wait the check
 * would pass simply because nothing had arrived yet.
 */
#include "../support/privatebus.h"
#include "../support/mainwindow.h"
#include "../support/modalscript.h"
#include "../support/testdatabase.h"
#include "clipboard.h"
#include "databasesession.h"
#include "linuxfilesystem.h"
#include "logindialog.h"
#include "lockpanel.h"
#include "main.h"

#include <QClipboard>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The desktop's side of the test's own session bus: a connection of its
// own, whose signals reach Strova in the order they were sent.
class TDesktop : public QObject
{
    Q_OBJECT

public:
    // connectToBus keeps connections by name within the process. A second TDesktop alive at the
    // same time would get this same connection, and the first destructor would take the name away
    // from both.
    TDesktop() : m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, "desktop"))
    {
        // Listens on sessionBus(), not on m_bus, so that a probe takes the same road as the
        // signals meant for Strova. The empty service name accepts any sender, as m_bus registers
        // no name of its own.
        QDBusConnection::sessionBus().connect(QString(), kProbePath, kProbeInterface, "Probe",
                                              this, SLOT(Heard()));
    }
    ~TDesktop() override { QDBusConnection::disconnectFromBus("desktop"); }

    // Says what a desktop's screen saver says.
    bool Emit(const QString& path, const QString& interface, bool active)
    {
        // A round trip on Strova's connection: what it listens for is in place.
        if (!QDBusConnection::sessionBus().interface()->isServiceRegistered("org.freedesktop.DBus"))
            return false;
        // The bus handles one connection's messages in order, so its answer to the call above
        // proves that earlier subscriptions are registered. Sending only queues the signal: true
        // does not mean that it has been received.
        QDBusMessage signal = QDBusMessage::createSignal(path, interface, "ActiveChanged");
        signal << active;
        return m_bus.send(signal);
    }
    // A signal after everything said before; true once Strova's side has
    // heard it, so has had the rest too.
    bool Probe()
    {
        // Read before sending, so that only a later arrival ends the wait. With one probe heard
        // already, before is 1 and the wait lasts until m_heard is 2. qWaitFor runs the event
        // loop, which is what lets Heard be called.
        const int before = m_heard;
        return m_bus.send(QDBusMessage::createSignal(kProbePath, kProbeInterface, "Probe")) &&
               QTest::qWaitFor([&] { return m_heard > before; }, 30000);
    }

private slots:
    void Heard() { ++m_heard; }

private:
    static constexpr char kProbePath[] = "/org/strova/Test";
    static constexpr char kProbeInterface[] = "org.strova.Test";
    QDBusConnection m_bus;
    int m_heard = 0;
};

} // namespace

// The open database locks when the desktop says its user has left.
class TestDeskLock : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;
    // Handed over by address once for all tests, and declared before m_window so that it is
    // destroyed after it.
    TLinuxFileSystem m_files;
    std::unique_ptr<TfrmStrova> m_window;

    void OpenDatabase(const QByteArray& password)
    {
        const QString path = m_home.filePath("desk.svd");
        // The data rows share one home and one path, so the file of the previous row has to go. On
        // the first row there is none, and the result is ignored.
        QFile::remove(path);
        QVERIFY(WriteTestDatabase(path, {{"Web", {{"Login", ftString}}, {{"anna"}}}}, password));
        TModalScript script;
        // Registered before Open, because the login dialog is answered while Open is still
        // running.
        script.On<TfrmLogin>([password](QWidget* dialog) {
            Type(dialog, "Edit1", QString::fromUtf8(password));
            Press(dialog, "OK");
        });
        QVERIFY(m_window->Session()->Open(path));
        // An empty password brings up no login, so the handler must be left over, count 1. Any
        // other password must have used it, count 0.
        QCOMPARE(script.Remaining(), password.isEmpty() ? 1 : 0);
        QVERIFY(!m_window->Session()->IsLocked());
    }

private slots:
    void initTestCase()
    {
        UseQuietHome(m_home);
        InstallFileSystem(&m_files);
    }
    void init()
    {
        m_window = StartMainWindow();
        QVERIFY(m_window);
    }
    void cleanup() { m_window.reset(); }

    void screenSaverLocks_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("interface");
        // KDE's row has the freedesktop interface on a different path, so path and interface have
        // to be varied as a pair.
        QTest::newRow("freedesktop") << "/org/freedesktop/ScreenSaver"
                                     << "org.freedesktop.ScreenSaver";
        QTest::newRow("KDE") << "/ScreenSaver" << "org.freedesktop.ScreenSaver";
        QTest::newRow("GNOME") << "/org/gnome/ScreenSaver" << "org.gnome.ScreenSaver";
    }
    void screenSaverLocks()
    {
        QFETCH(QString, path);
        QFETCH(QString, interface);
        OpenDatabase("a password");
        // Gives the lock something to clear; without it the clipboard check below would prove
        // nothing.
        CopySecretText(QStringLiteral("anna"));
        TDesktop desktop;
        QVERIFY(desktop.Emit(path, interface, true));
        QTRY_VERIFY_WITH_TIMEOUT(m_window->Session()->IsLocked(), 30000);
        // An emptied clipboard may show as no data at all, as data without text or as empty text,
        // so all three are accepted.
        const QMimeData* left = QGuiApplication::clipboard()->mimeData();
        QVERIFY(!left || !left->hasText() || left->text().isEmpty());
        // No tray here: the window stays, showing the unlock form.
        QVERIFY(m_window->isVisible());
        QVERIFY(!m_window->isMinimized());
        QVERIFY(m_window->findChild<TLockPanel*>("LockPanel")->isVisible());
    }

    void nothingLocksOtherwise_data()
    {
        QTest::addColumn<bool>("active");
        QTest::addColumn<bool>("option");
        QTest::addColumn<QByteArray>("password");
        // Each row changes one of the three conditions under which screenSaverLocks sees a lock:
        // the signal's value, the option, or a password to unlock with. Keep the other two as they
        // are, or a row no longer shows which condition held the lock back.
        QTest::newRow("the screen saver ends") << false << true << QByteArray("a password");
        QTest::newRow("the option is off") << true << false << QByteArray("a password");
        QTest::newRow("no password to unlock with") << true << true << QByteArray();
    }
    void nothingLocksOtherwise()
    {
        QFETCH(bool, active);
        QFETCH(bool, option);
        QFETCH(QByteArray, password);
        Parts(m_window).Options().lockWhenLeft = option;
        OpenDatabase(password);
        TDesktop desktop;
        QVERIFY(desktop.Emit("/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver", active));
        QVERIFY(desktop.Probe());
        QVERIFY(!m_window->Session()->IsLocked());
    }
};

STROVA_PRIVATE_BUS_MAIN(TestDeskLock, QApplication)
#include "tst_desklock.moc"

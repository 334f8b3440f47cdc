#include "../support/privatebus.h"
#include "../support/mainwindow.h"
#include "../support/modalscript.h"
#include "../support/testdatabase.h"
#include "clipboard.h"
#include "databasesession.h"
#include "linuxfilesystem.h"
#include "logindialog.h"
#include "main.h"

#include <QClipboard>
#include <QMimeData>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Says on the test's own session bus what a desktop's screen saver says.
bool Emit(const QString& path, const QString& interface, bool active)
{
    QProcess send;
    send.start("dbus-send", {"--session", "--type=signal", path, interface + ".ActiveChanged",
                             active ? "boolean:true" : "boolean:false"});
    return send.waitForFinished(10000) && send.exitCode() == 0;
}

} // namespace

// The open database locks when the desktop says its user has left.
class TestDeskLock : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;
    TLinuxFileSystem m_files;
    std::unique_ptr<TfrmStrova> m_window;

    void OpenDatabase(const QByteArray& password)
    {
        const QString path = m_home.filePath("desk.svd");
        QFile::remove(path);
        QVERIFY(WriteTestDatabase(path, {{"Web", {{"Login", ftString}}, {{"anna"}}}}, password));
        TModalScript script;
        script.On<TfrmLogin>([password](QWidget* dialog) {
            Type(dialog, "Edit1", QString::fromUtf8(password));
            Press(dialog, "OK");
        });
        QVERIFY(m_window->Session()->Open(path));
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
        CopySecretText(QStringLiteral("anna"));
        QVERIFY(Emit(path, interface, true));
        QTRY_VERIFY_WITH_TIMEOUT(m_window->Session()->IsLocked(), 1000);
        const QMimeData* left = QGuiApplication::clipboard()->mimeData();
        QVERIFY(!left || !left->hasText() || left->text().isEmpty());
    }

    void nothingLocksOtherwise_data()
    {
        QTest::addColumn<bool>("active");
        QTest::addColumn<bool>("option");
        QTest::addColumn<QByteArray>("password");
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
        QVERIFY(Emit("/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver", active));
        QTest::qWait(500);
        QVERIFY(!m_window->Session()->IsLocked());
    }
};

STROVA_PRIVATE_BUS_MAIN(TestDeskLock, QApplication)
#include "tst_desklock.moc"

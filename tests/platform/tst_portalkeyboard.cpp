#include "../support/privatebus.h"
#include "portalhotkey.h"
#include "portalkeyboard.h"
#include "portalrequest.h"
#include "sendkeys.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

namespace {

// The stand-in portal of the test, and what it prints.
class TFakePortal
{
public:
    explicit TFakePortal(const QStringList& arguments = {})
    {
        m_process.start(QCoreApplication::applicationDirPath() + "/fakeportal", arguments);
        m_started = m_process.waitForStarted() && Wait("ready");
    }
    ~TFakePortal()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(3000))
            m_process.kill();
    }
    bool Started() const { return m_started; }
    // Every line printed so far.
    QStringList Lines()
    {
        m_process.waitForReadyRead(50);
        while (m_process.canReadLine())
            m_lines << QString::fromUtf8(m_process.readLine().trimmed());
        return m_lines;
    }
    QStringList Keys()
    {
        return Lines().filter(QRegularExpression("^key "));
    }
    // Gives up only after 30 s, for a line that is coming.
    bool Wait(const QString& line)
    {
        return QTest::qWaitFor([&] { return Lines().contains(line); }, 30000);
    }

private:
    QProcess m_process;
    QStringList m_lines;
    bool m_started = false;
};

// A started session of the keyboard; false when it was refused.
bool StartSession(TPortalKeyboard& keyboard, const QString& token = {})
{
    QSignalSpy started(&keyboard, &TPortalKeyboard::Started);
    QSignalSpy refused(&keyboard, &TPortalKeyboard::Refused);
    keyboard.Start(token);
    (void)QTest::qWaitFor([&] { return !started.isEmpty() || !refused.isEmpty(); }, 30000);
    return !started.isEmpty() && keyboard.IsStarted();
}

// The portal answers the calls of this connection in order: once it has
// answered this one, it has had (and printed) every call sent before.
bool PortalHasHadEverything()
{
    QDBusMessage get = QDBusMessage::createMethodCall(
        kPortalService, kPortalPath, "org.freedesktop.DBus.Properties", "Get");
    get << QStringLiteral("org.freedesktop.portal.RemoteDesktop") << QStringLiteral("version");
    return QDBusConnection::sessionBus().call(get, QDBus::Block, 30000).type() ==
           QDBusMessage::ReplyMessage;
}

} // namespace

// Typing through the desktop's RemoteDesktop portal, against a stand-in
// portal on a private session bus: what is asked of the user, and the keys.
class TestPortalKeyboard : public QObject
{
    Q_OBJECT

private slots:
    // Whatever this machine has installed, only the stand-in answers: the
    // test's bus starts nothing on demand.
    void theTestsBusActivatesNothing()
    {
        QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
        QVERIFY(bus);
        QCOMPARE(bus->activatableServiceNames().value(),
                 QStringList{QStringLiteral("org.freedesktop.DBus")});
    }
    void typesTheSequenceAsKeysyms_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("keys");
        QTest::newRow("letters and a capital beyond ASCII")
            << QString::fromUtf8("a\u00c9") << QStringList{"key 61 1", "key 61 0", "key c9 1", "key c9 0"};
        QTest::newRow("euro sign and a character of no keysym name")
            << QString::fromUtf8("\u20ac\u65e5")
            << QStringList{"key 20ac 1", "key 20ac 0", "key 10065e5 1", "key 10065e5 0"};
        // A letter repeated in braces is typed as its capital, as elsewhere.
        QTest::newRow("tab, enter and a repeat")
            << "{TAB}~{x 2}"
            << QStringList{"key ff09 1", "key ff09 0", "key ff0d 1", "key ff0d 0",
                           "key 58 1",   "key 58 0",   "key 58 1",   "key 58 0"};
        QTest::newRow("shift held around a key")
            << "+b" << QStringList{"key ffe1 1", "key 62 1", "key 62 0", "key ffe1 0"};
    }
    void typesTheSequenceAsKeysyms()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, keys);
        TFakePortal portal;
        QVERIFY(portal.Started());
        TPortalKeyboard keyboard;
        QVERIFY(StartSession(keyboard));
        QVERIFY(SendKeySequence(keyboard, text, true));
        QTRY_COMPARE(portal.Keys(), keys);
    }

    // Asked once: the token of the first session lets the next start
    // without asking, and it is kept until the user revokes it.
    void restoreTokenIsHandedBack()
    {
        TFakePortal portal({"--token", "tok-1"});
        QVERIFY(portal.Started());
        TPortalKeyboard keyboard;
        QSignalSpy started(&keyboard, &TPortalKeyboard::Started);
        QVERIFY(StartSession(keyboard));
        QCOMPARE(started.value(0).value(0).toString(), "tok-1");
        // The whole line has to match, so this also proves that no token was sent along.
        QVERIFY(portal.Lines().contains("select 1 2")); // no token yet
        keyboard.Stop();
        QVERIFY(portal.Wait("close"));
        QVERIFY(!keyboard.IsStarted());
        QVERIFY(StartSession(keyboard, "tok-1"));
        QVERIFY(portal.Lines().contains("select 1 2 tok-1"));
    }

    // Given up while the portal was still asking (a database closed and
    // opened again): the old answers do not steer the new session, and the
    // session the portal made for the old one is closed.
    void lateAnswersOfAnAbandonedSessionAreIgnored()
    {
        TFakePortal portal({"--slow"});
        QVERIFY(portal.Started());
        TPortalKeyboard keyboard;
        QSignalSpy refused(&keyboard, &TPortalKeyboard::Refused);
        keyboard.Start(QString());
        QVERIFY(portal.Wait("create"));
        keyboard.Stop();
        QVERIFY(StartSession(keyboard));
        QTRY_VERIFY(portal.Lines().contains("close"));
        // The keys come after every call the keyboard made before them.
        QVERIFY(SendKeySequence(keyboard, "a", true));
        QTRY_COMPARE(portal.Keys(), (QStringList{"key 61 1", "key 61 0"}));
        QVERIFY(keyboard.IsStarted());
        QCOMPARE(refused.count(), 0);
        QCOMPARE(portal.Lines().count("start"), 1);
        QVERIFY(!portal.Lines().join('\n').contains("session"));
    }

    void refusalTypesNothingAndSaysWhy()
    {
        TFakePortal portal({"--deny"});
        QVERIFY(portal.Started());
        TPortalKeyboard keyboard;
        QSignalSpy refused(&keyboard, &TPortalKeyboard::Refused);
        QVERIFY(!StartSession(keyboard));
        QCOMPARE(refused.value(0).value(0).toString(), "typing was not allowed on the desktop");
        QVERIFY(!keyboard.TypeCharacter(U'a', 1));
        QVERIFY(PortalHasHadEverything());
        QCOMPARE(portal.Keys(), QStringList());
    }

    void sessionEndedByTheDesktopIsReported()
    {
        TFakePortal portal({"--close-after-start"});
        QVERIFY(portal.Started());
        TPortalKeyboard keyboard;
        QSignalSpy refused(&keyboard, &TPortalKeyboard::Refused);
        QVERIFY(StartSession(keyboard));
        QVERIFY(portal.Wait("closed"));
        // Refused also reports the end of a session that had already started, so a user of the
        // class must expect it after Started too.
        QTRY_COMPARE(refused.count(), 1);
        QCOMPARE(refused.value(0).value(0).toString(), "the desktop ended the typing session");
        QVERIFY(!keyboard.IsStarted());
        QVERIFY(!keyboard.TypeCharacter(U'a', 1));
    }

    // The key Strova proposes to the GlobalShortcuts portal, written as the
    // freedesktop shortcuts write triggers.
    void hotKeyTriggerNotation_data()
    {
        QTest::addColumn<QKeySequence>("key");
        QTest::addColumn<QString>("trigger");
        // Modifiers become upper-case names and letters become small. The logo key comes after
        // CTRL whatever the order in which the key was written, and keys such as PgUp and the
        // comma take their X keysym names, Prior and comma.
        QTest::newRow("the default") << QKeySequence("Ctrl+Alt+V") << "CTRL+ALT+v";
        QTest::newRow("function key") << QKeySequence("Shift+F12") << "SHIFT+F12";
        QTest::newRow("logo key") << QKeySequence("Meta+Ctrl+K") << "CTRL+LOGO+k";
        QTest::newRow("digit") << QKeySequence("Alt+1") << "ALT+1";
        QTest::newRow("named key") << QKeySequence("Ctrl+PgUp") << "CTRL+Prior";
        QTest::newRow("space") << QKeySequence("Ctrl+Alt+Space") << "CTRL+ALT+space";
        QTest::newRow("punctuation") << QKeySequence("Ctrl+,") << "CTRL+comma";
        QTest::newRow("none") << QKeySequence() << "";
    }
    void hotKeyTriggerNotation()
    {
        QFETCH(QKeySequence, key);
        QFETCH(QString, trigger);
        QCOMPARE(TPortalHotKey::Trigger(key), trigger);
    }

    void offeredOnlyWithAKeyboard()
    {
        QString missing;
        // Must come before any helper runs, while the private bus has no portal at all.
        QVERIFY(!TPortalKeyboard::Offered(missing));
        QCOMPARE(missing, "the desktop has no RemoteDesktop portal");
        {
            // The inner block ends this helper before the next one starts, so the two never offer
            // the portal at the same time.
            TFakePortal portal({"--pointer-only"});
            QVERIFY(portal.Started());
            QVERIFY(!TPortalKeyboard::Offered(missing));
            QCOMPARE(missing, "the desktop's RemoteDesktop portal offers no keyboard");
        }
        TFakePortal portal;
        QVERIFY(portal.Started());
        QVERIFY(TPortalKeyboard::Offered(missing));
    }
};

STROVA_PRIVATE_BUS_MAIN(TestPortalKeyboard, QCoreApplication)
#include "tst_portalkeyboard.moc"

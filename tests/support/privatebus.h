#pragma once

#include "environmentmain.h"

#include <QByteArray>
#include <QProcess>
#include <QString>

// A session bus of the test's own (dbus-daemon), for tests that play the
// desktop's services. Start it before anything connects to the session bus:
// it sets DBUS_SESSION_BUS_ADDRESS.
class TPrivateBus
{
public:
    ~TPrivateBus()
    {
        m_daemon.terminate();
        m_daemon.waitForFinished(3000);
    }

    bool Start(QString& error)
    {
        m_daemon.start("dbus-daemon", {"--session", "--nofork", "--print-address"});
        if (!m_daemon.waitForStarted() || !m_daemon.waitForReadyRead(10000)) {
            error = QStringLiteral("dbus-daemon did not start");
            return false;
        }
        qputenv("DBUS_SESSION_BUS_ADDRESS", m_daemon.readLine().trimmed());
        return true;
    }

private:
    QProcess m_daemon;
};

// A main for a test on a private session bus; `Application` is the kind of
// application object it needs.
#define STROVA_PRIVATE_BUS_MAIN(TestObject, Application)                                           \
    STROVA_ENVIRONMENT_MAIN(TPrivateBus, TestObject, Application)

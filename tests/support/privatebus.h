#pragma once

#include "environmentmain.h"

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// A session bus of the test's own (dbus-daemon), for tests that play the
// desktop's services. Its configuration names no service folder, so nothing
// on it can be started on demand: whatever the machine has installed (a
// real portal, a keyring), only what the test starts answers. Start it
// before anything connects to the session bus: it sets
// DBUS_SESSION_BUS_ADDRESS.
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
        if (!m_folder.isValid()) {
            error = QStringLiteral("no folder for the bus");
            return false;
        }
        const QString configuration = m_folder.filePath(QStringLiteral("bus.conf"));
        QFile file(configuration);
        const QByteArray text =
            "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
            " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
            "<busconfig>\n"
            "  <type>session</type>\n"
            "  <listen>unix:dir=" +
            QFile::encodeName(m_folder.path()) +
            "</listen>\n"
            "  <auth>EXTERNAL</auth>\n"
            "  <policy context=\"default\">\n"
            "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
            "    <allow eavesdrop=\"true\"/>\n"
            "    <allow own=\"*\"/>\n"
            "  </policy>\n"
            "</busconfig>\n";
        if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size()) {
            error = QStringLiteral("no configuration for the bus");
            return false;
        }
        file.close();
        m_daemon.start(QStringLiteral("dbus-daemon"),
                       {QStringLiteral("--config-file=") + configuration,
                        QStringLiteral("--nofork"), QStringLiteral("--print-address")});
        m_daemon.waitForStarted();
        while (!m_daemon.canReadLine() && m_daemon.waitForReadyRead(10000)) {
        }
        if (!m_daemon.canReadLine()) {
            error = QStringLiteral("dbus-daemon did not start: ") +
                    QString::fromLocal8Bit(m_daemon.readAllStandardError());
            return false;
        }
        qputenv("DBUS_SESSION_BUS_ADDRESS", m_daemon.readLine().trimmed());
        return true;
    }

private:
    QTemporaryDir m_folder;
    QProcess m_daemon;
};

// A main for a test on a private session bus; `Application` is the kind of
// application object it needs.
#define STROVA_PRIVATE_BUS_MAIN(TestObject, Application)                                           \
    STROVA_ENVIRONMENT_MAIN(TPrivateBus, TestObject, Application)

#pragma once

#include "environmentmain.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QStringList>

#include <fcntl.h>
#include <unistd.h>

// An X server of the test's own (Xvfb with openbox), for tests that change
// the keyboard layout or the lock states, which no other test may see.
// Start it before the QApplication: it sets DISPLAY and the xcb platform.
class TOwnXServer
{
public:
    ~TOwnXServer() { Stop(); }

    // False, with `error` saying why, when the server cannot be had. A
    // server no client could reach (seen once with other suites' servers
    // starting and ending beside it on one machine) is given up for a new
    // one, three times at most.
    bool Start(QString& error)
    {
        QStringList errors;
        for (int attempt = 0; attempt < 3; ++attempt) {
            QString failed;
            if (StartOnce(failed))
                return true;
            errors << failed;
            Stop();
        }
        error = errors.join(QStringLiteral("; then "));
        return false;
    }

private:
    void Stop()
    {
        for (QProcess* process : {&m_windowManager, &m_server}) {
            if (process->state() == QProcess::NotRunning)
                continue;
            process->terminate();
            if (!process->waitForFinished(3000))
                process->kill();
            process->waitForFinished(1000);
        }
    }

    bool StartOnce(QString& error)
    {
        int channel[2];
        if (::pipe(channel) != 0) {
            error = QStringLiteral("no pipe");
            return false;
        }
        const int writeEnd = channel[1];
        m_server.setChildProcessModifier([writeEnd] { ::fcntl(writeEnd, F_SETFD, 0); });
        m_server.start(QStringLiteral("Xvfb"),
                       {QStringLiteral("-displayfd"), QString::number(writeEnd),
                        QStringLiteral("-screen"), QStringLiteral("0"),
                        QStringLiteral("1024x768x24"), QStringLiteral("-nolisten"),
                        QStringLiteral("tcp")});
        ::close(writeEnd);
        QByteArray number;
        char c = 0;
        while (::read(channel[0], &c, 1) == 1 && c != '\n')
            number += c;
        ::close(channel[0]);
        if (!m_server.waitForStarted() || number.isEmpty()) {
            error = QStringLiteral("Xvfb did not start: ") + m_server.errorString();
            return false;
        }
        display = QStringLiteral(":") + QString::fromLatin1(number);
        qputenv("DISPLAY", display.toLatin1());
        qputenv("QT_QPA_PLATFORM", "xcb");
        // An X session of its own, whatever desktop the tests run in.
        qunsetenv("WAYLAND_DISPLAY");
        qunsetenv("XDG_SESSION_TYPE");
        // A home of its own: window managers started side by side share
        // nothing (openbox keeps a cache and a session there).
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* variable : {"HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME",
                                     "XDG_DATA_HOME", "XDG_STATE_HOME"})
            environment.insert(QLatin1String(variable), m_home.path());
        m_windowManager.setProcessEnvironment(environment);
        m_windowManager.setProcessChannelMode(QProcess::MergedChannels);
        m_windowManager.start(QStringLiteral("openbox"), {});
        if (!m_windowManager.waitForStarted()) {
            error = QStringLiteral("openbox did not start: ") + m_windowManager.errorString();
            return false;
        }
        // Windows mapped before the window manager is up may never get the
        // focus. A loaded machine (a build beside the tests) can take a
        // while; a server or window manager that ended will not come back.
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 60000) {
            QProcess probe;
            probe.start(QStringLiteral("xprop"),
                        {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")});
            probe.waitForFinished();
            if (probe.readAllStandardOutput().contains("window id"))
                return true;
            for (QProcess* process : {&m_server, &m_windowManager}) {
                if (process->state() == QProcess::NotRunning || process->waitForFinished(50)) {
                    error = QStringLiteral("%1 on %2 ended (exit code %3): %4")
                                .arg(process->program(), display)
                                .arg(process->exitCode())
                                .arg(QString::fromLocal8Bit(process->readAllStandardError() +
                                                            process->readAllStandardOutput()));
                    return false;
                }
            }
        }
        error = QStringLiteral("openbox did not manage %1 within 60 s").arg(display);
        return false;
    }

public:
    // Runs an X client of the test's display to its end; its exit code.
    static int Run(const QString& program, const QStringList& arguments)
    {
        QProcess process;
        process.start(program, arguments);
        if (!process.waitForFinished(20000))
            return -1;
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    }

    QString display;

private:
    QTemporaryDir m_home;
    QProcess m_server;
    QProcess m_windowManager;
};

// A main for a test that needs the X server of its own.
#define STROVA_OWN_X_SERVER_MAIN(TestObject)                                                       \
    STROVA_ENVIRONMENT_MAIN(TOwnXServer, TestObject, QApplication)

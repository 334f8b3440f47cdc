#pragma once

#include "environmentmain.h"

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QThread>

#include <unistd.h>

// A Wayland compositor of the test's own: sway on its headless back-end,
// with no input devices of its own, so that only the test types. sway
// refuses to run as root: under root it runs as "nobody", in a runtime
// folder of that user's, and the test reaches it through the socket's path.
// Start it before the QApplication: it sets WAYLAND_DISPLAY and the wayland
// platform, and takes DISPLAY away.
class TOwnSway
{
public:
    // With `xwayland`, sway runs X programs too (started through Exec).
    explicit TOwnSway(bool xwayland = false) : m_xwayland(xwayland) {}
    ~TOwnSway()
    {
        m_sway.terminate();
        if (!m_sway.waitForFinished(3000))
            m_sway.kill();
        m_sway.waitForFinished(1000);
        if (!m_folder.isEmpty())
            QDir(m_folder).removeRecursively();
    }

    bool Start(QString& error)
    {
        constexpr uid_t kNobody = 65534;
        const bool root = ::getuid() == 0;
        char pattern[] = "/tmp/strova-sway-XXXXXX";
        if (!::mkdtemp(pattern)) {
            error = QStringLiteral("no folder for sway");
            return false;
        }
        m_folder = QString::fromLatin1(pattern);
        QFile config(m_folder + QStringLiteral("/config"));
        if (!config.open(QIODevice::WriteOnly) ||
            config.write(QByteArray(m_xwayland ? "xwayland enable\n" : "xwayland disable\n") +
                         "focus_follows_mouse no\nmouse_warping none\n"
                         "output HEADLESS-1 resolution 1024x768\n") < 0) {
            error = QStringLiteral("no sway configuration");
            return false;
        }
        config.close();
        if (root && (::chown(pattern, kNobody, kNobody) != 0 ||
                     ::chown(QFile::encodeName(config.fileName()).constData(), kNobody,
                             kNobody) != 0)) {
            error = QStringLiteral("the sway folder cannot be given to nobody");
            return false;
        }
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("PATH"), qEnvironmentVariable("PATH"));
        environment.insert(QStringLiteral("HOME"), m_folder);
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_folder);
        environment.insert(QStringLiteral("WLR_BACKENDS"), QStringLiteral("headless"));
        environment.insert(QStringLiteral("WLR_LIBINPUT_NO_DEVICES"), QStringLiteral("1"));
        environment.insert(QStringLiteral("WLR_RENDERER"), QStringLiteral("pixman"));
        environment.insert(QStringLiteral("WLR_HEADLESS_OUTPUTS"), QStringLiteral("1"));
        m_sway.setProcessEnvironment(environment);
        m_sway.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        const QStringList sway{QStringLiteral("sway"), QStringLiteral("-c"), config.fileName()};
        if (root)
            m_sway.start(QStringLiteral("setpriv"),
                         QStringList{QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                                     QStringLiteral("--clear-groups")} +
                             sway);
        else
            m_sway.start(sway.first(), sway.mid(1));
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 30000 && m_sway.state() != QProcess::NotRunning) {
            const QStringList sockets = QDir(m_folder).entryList(
                {QStringLiteral("wayland-*")}, QDir::System | QDir::NoDotAndDotDot);
            for (const QString& name : sockets) {
                if (name.endsWith(QLatin1String(".lock")))
                    continue;
                display = m_folder + QLatin1Char('/') + name;
                qputenv("WAYLAND_DISPLAY", QFile::encodeName(display));
                qputenv("QT_QPA_PLATFORM", "wayland");
                qputenv("XDG_SESSION_TYPE", "wayland");
                qunsetenv("DISPLAY");
                return true;
            }
            m_sway.waitForFinished(50);
        }
        error = QStringLiteral("sway did not start: ") + m_sway.errorString();
        return false;
    }

    // The app_id of the window sway has given the keyboard focus, as sway
    // itself says: a client's own idea of its focus may lag behind.
    static QString FocusedAppId()
    {
        QByteArray tree;
        if (Message({QStringLiteral("-r"), QStringLiteral("-t"), QStringLiteral("get_tree")},
                    &tree) != 0)
            return QString();
        return FocusedIn(QJsonDocument::fromJson(tree).object());
    }

    // Runs swaymsg with `arguments` against the test's sway, to its end:
    // sway has carried the command out. Its exit code; what it printed in
    // `output`.
    static int Message(const QStringList& arguments, QByteArray* output = nullptr)
    {
        const QDir folder = QFileInfo(qEnvironmentVariable("WAYLAND_DISPLAY")).dir();
        const QStringList sockets =
            folder.entryList({QStringLiteral("sway-ipc.*.sock")}, QDir::System);
        if (sockets.isEmpty())
            return -1;
        QProcess message;
        message.start(QStringLiteral("swaymsg"),
                      QStringList{QStringLiteral("-s"), folder.filePath(sockets.first())} +
                          arguments);
        if (!message.waitForFinished(20000))
            return -1;
        if (output)
            *output = message.readAllStandardOutput();
        return message.exitStatus() == QProcess::NormalExit ? message.exitCode() : -2;
    }

    QString display;

private:
    static QString FocusedIn(const QJsonObject& node)
    {
        if (node.value(QStringLiteral("focused")).toBool()) {
            const QString appId = node.value(QStringLiteral("app_id")).toString();
            // An X window has a class instead.
            return !appId.isEmpty() ? appId
                                    : node.value(QStringLiteral("window_properties"))
                                          .toObject()
                                          .value(QStringLiteral("class"))
                                          .toString();
        }
        for (const char* children : {"nodes", "floating_nodes"}) {
            for (const QJsonValue child : node.value(QLatin1String(children)).toArray()) {
                const QString found = FocusedIn(child.toObject());
                if (!found.isEmpty())
                    return found;
            }
        }
        return QString();
    }

    bool m_xwayland = false;
    QString m_folder;
    QProcess m_sway;
};

// sway with XWayland, and the test's program an X program of it, as an X
// program started in a Wayland session finds itself: Qt on the xcb
// platform, DISPLAY that of sway's XWayland, WAYLAND_DISPLAY set and
// XDG_SESSION_TYPE not. Programs the test starts are X programs too unless
// told otherwise.
class TOwnXwaylandSession : public TOwnSway
{
public:
    TOwnXwaylandSession() : TOwnSway(true) {}

    bool Start(QString& error)
    {
        if (!TOwnSway::Start(error))
            return false;
        // sway hands its programs the display; XWayland starts with the
        // first X client.
        const QString file = QFileInfo(display).dir().filePath(QStringLiteral("display"));
        const QByteArray number = Run(QStringLiteral("echo $DISPLAY"), file).trimmed();
        if (number.isEmpty()) {
            error = QStringLiteral("sway gave no X display");
            return false;
        }
        // XWayland admits only sway's user; under root that is nobody.
        if (::getuid() == 0 &&
            Run(QStringLiteral("DISPLAY=") + QString::fromLatin1(number) +
                    QStringLiteral(" xhost +si:localuser:root"),
                file + QStringLiteral("-admitted"))
                .isEmpty()) {
            error = QStringLiteral("XWayland did not admit root");
            return false;
        }
        qputenv("DISPLAY", number);
        qputenv("QT_QPA_PLATFORM", "xcb");
        qunsetenv("XDG_SESSION_TYPE");
        return true;
    }

private:
    // Runs `command` as a program of sway's and waits for the first line it
    // writes to `file`; that line, or nothing after 30 s.
    static QByteArray Run(const QString& command, const QString& file)
    {
        if (Message({QStringLiteral("exec"), command + QStringLiteral(" > ") + file}) != 0)
            return QByteArray();
        QByteArray said;
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 30000 && !said.contains('\n')) {
            QFile written(file);
            if (written.open(QIODevice::ReadOnly))
                said = written.readAll();
            if (!said.contains('\n'))
                QThread::msleep(20);
        }
        return said.left(said.indexOf('\n') + 1);
    }
};

// A main for a test that needs a compositor of its own.
#define STROVA_OWN_SWAY_MAIN(TestObject) STROVA_ENVIRONMENT_MAIN(TOwnSway, TestObject, QApplication)

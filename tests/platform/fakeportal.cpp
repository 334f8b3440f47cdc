// A stand-in for the desktop's RemoteDesktop portal on a private session
// bus, for the tests of typing through it. It answers each request at once
// and prints what it was asked, one line each: "create", "select TYPES
// PERSIST RESTORE", "start", "key KEYSYM STATE" (keysym in hex), "close".
// --deny: the user refuses at Start. --pointer-only: offers no keyboard.
// --close-after-start: ends the session soon after it starts ("closed").
// --token T: the restore token it hands out.
#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QTimer>

#include <cstdio>

namespace {

void Say(const QByteArray& line)
{
    std::fputs((line + '\n').constData(), stdout);
    std::fflush(stdout);
}

QString SenderPart(const QString& sender)
{
    QString part = sender.mid(1);
    part.replace(QLatin1Char('.'), QLatin1Char('_'));
    return part;
}

} // namespace

class TSession : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Session")

public slots:
    void Close()
    {
        Say("close");
        QDBusConnection::sessionBus().unregisterObject(objectName());
        deleteLater();
    }
};

class TRemoteDesktop : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.RemoteDesktop")
    Q_PROPERTY(uint AvailableDeviceTypes READ AvailableDeviceTypes)
    Q_PROPERTY(uint version READ version)

public:
    bool deny = false;
    bool pointerOnly = false;
    bool closeAfterStart = false;
    QString token;

    uint AvailableDeviceTypes() const { return pointerOnly ? 2 : 7; }
    uint version() const { return 2; }

public slots:
    QDBusObjectPath CreateSession(const QVariantMap& options)
    {
        Say("create");
        const QString session = QStringLiteral("/org/freedesktop/portal/desktop/session/%1/%2")
                                    .arg(SenderPart(message().service()),
                                         options.value("session_handle_token").toString());
        auto* object = new TSession;
        object->setObjectName(session);
        QDBusConnection::sessionBus().registerObject(session, object,
                                                     QDBusConnection::ExportAllSlots);
        return Answer(options, 0, {{"session_handle", session}});
    }
    QDBusObjectPath SelectDevices(const QDBusObjectPath&, const QVariantMap& options)
    {
        Say("select " + QByteArray::number(options.value("types").toUInt()) + ' ' +
            QByteArray::number(options.value("persist_mode").toUInt()) + ' ' +
            options.value("restore_token").toString().toUtf8());
        return Answer(options, 0, {});
    }
    QDBusObjectPath Start(const QDBusObjectPath& session, const QString&, const QVariantMap& options)
    {
        Say("start");
        if (deny)
            return Answer(options, 1, {});
        if (closeAfterStart) {
            const QString path = session.path();
            QTimer::singleShot(200, this, [path] {
                QDBusConnection::sessionBus().send(QDBusMessage::createSignal(
                    path, QStringLiteral("org.freedesktop.portal.Session"),
                    QStringLiteral("Closed")));
                Say("closed");
            });
        }
        return Answer(options, 0, {{"devices", uint(1)}, {"restore_token", token}});
    }
    void NotifyKeyboardKeysym(const QDBusObjectPath&, const QVariantMap&, int keysym, uint state)
    {
        Say("key " + QByteArray::number(keysym, 16) + ' ' + QByteArray::number(state));
    }

private:
    // The request object's path, and its Response once the reply is out.
    QDBusObjectPath Answer(const QVariantMap& options, uint response, const QVariantMap& results)
    {
        const QString path = QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2")
                                 .arg(SenderPart(message().service()),
                                      options.value("handle_token").toString());
        QTimer::singleShot(10, this, [path, response, results] {
            QDBusMessage signal = QDBusMessage::createSignal(
                path, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"));
            signal << response << results;
            QDBusConnection::sessionBus().send(signal);
        });
        return QDBusObjectPath(path);
    }
};

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    TRemoteDesktop portal;
    const QStringList arguments = application.arguments();
    portal.deny = arguments.contains(QStringLiteral("--deny"));
    portal.pointerOnly = arguments.contains(QStringLiteral("--pointer-only"));
    portal.closeAfterStart = arguments.contains(QStringLiteral("--close-after-start"));
    const qsizetype token = arguments.indexOf(QStringLiteral("--token"));
    portal.token = token > 0 ? arguments.value(token + 1) : QStringLiteral("granted-once");
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), &portal,
                            QDBusConnection::ExportAllSlots |
                                QDBusConnection::ExportAllProperties) ||
        !bus.registerService(QStringLiteral("org.freedesktop.portal.Desktop"))) {
        Say("no bus");
        return 1;
    }
    Say("ready");
    return application.exec();
}

#include "fakeportal.moc"

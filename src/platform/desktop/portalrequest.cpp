/*
 * Sends a desktop portal call over the session bus and turns the later answer into a Finished
 * signal. Call works out the request's object path, subscribes to it through Watch and only then
 * sends the message; Response passes the portal's answer on, and Fail brings a local error through
 * the same slot. m_path is the path listened on, and m_done lets only the first outcome through,
 * after which the object deletes itself. The free functions close a session, make tokens and read
 * a property, the last of them blocking.
 */
#include "portalrequest.h"

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QRandomGenerator>

namespace {

constexpr char kRequestInterface[] = "org.freedesktop.portal.Request";
// In milliseconds. PortalProperty blocks its caller's thread, so this bounds how long that thread
// stands still.
constexpr int kPropertyTimeout = 2000;

} // namespace

TPortalRequest::TPortalRequest(QObject* parent) : QObject(parent) {}

TPortalRequest* TPortalRequest::Call(const QString& interface, const QString& method,
                                     QVariantList arguments, QObject* parent)
{
    // The caller gets an object even when the call cannot be made, so there is a Finished to
    // connect to either way.
    auto* request = new TPortalRequest(parent);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || arguments.isEmpty()) {
        request->Fail(QStringLiteral("no session bus"));
        return request;
    }
    // The portal names the request object after our bus name and this
    // token; listening there before the call catches an answer that comes
    // at once.
    const QString token = PortalToken();
    // A bus name such as :1.42 becomes 1_42: an object path element allows neither the colon nor
    // the dot.
    QString sender = bus.baseService().mid(1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    request->Watch(QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2")
                       .arg(sender, token));
    // takeLast needs a list that is not empty, which the check at the top ensures. The map is
    // taken out as a copy, so it has to be appended again with the token in it.
    QVariantMap options = arguments.takeLast().toMap();
    options.insert(QStringLiteral("handle_token"), token);
    arguments << options;
    QDBusMessage message = QDBusMessage::createMethodCall(
        QLatin1String(kPortalService), QLatin1String(kPortalPath), interface, method);
    message.setArguments(arguments);
    // The watcher is a child of the request and the request is the connection's context, so the
    // lambda cannot run on a deleted request.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(message), request);
    connect(watcher, &QDBusPendingCallWatcher::finished, request,
            [request](QDBusPendingCallWatcher* call) {
                call->deleteLater();
                // This reply carries only the request object's path; the user's decision comes
                // later, through the Response signal.
                const QDBusPendingReply<QDBusObjectPath> reply = *call;
                if (reply.isError())
                    request->Fail(reply.error().message());
                else if (reply.value().path() != request->m_path)
                    request->Watch(reply.value().path()); // an older portal's own name
            });
    return request;
}

void TPortalRequest::Watch(const QString& path)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Drops the earlier subscription before m_path is overwritten, since disconnecting needs the
    // old path.
    if (!m_path.isEmpty())
        bus.disconnect(QLatin1String(kPortalService), m_path, QLatin1String(kRequestInterface),
                       QStringLiteral("Response"), this, SLOT(Response(uint, QVariantMap)));
    m_path = path;
    bus.connect(QLatin1String(kPortalService), m_path, QLatin1String(kRequestInterface),
                QStringLiteral("Response"), this, SLOT(Response(uint, QVariantMap)));
}

void TPortalRequest::Response(uint response, const QVariantMap& results)
{
    // Deletion is deferred, so a second outcome can still arrive here, such as a queued failure
    // after a real answer.
    if (m_done)
        return;
    m_done = true;
    emit Finished(response, results);
    deleteLater();
}

void TPortalRequest::Fail(const QString& why)
{
    // After the caller has connected to Finished.
    QMetaObject::invokeMethod(
        this, [this, why] { Response(kCallFailed, {{QStringLiteral("error"), why}}); },
        Qt::QueuedConnection);
}

QString TPortalRequest::Text(const QVariantMap& results, const QString& key)
{
    const QVariant value = results.value(key);
    if (value.canConvert<QDBusObjectPath>() && value.metaType() == QMetaType::fromType<QDBusObjectPath>())
        return value.value<QDBusObjectPath>().path();
    return value.toString();
}

void ClosePortalSession(const QString& session)
{
    QDBusConnection::sessionBus().asyncCall(QDBusMessage::createMethodCall(
        QLatin1String(kPortalService), session, QStringLiteral("org.freedesktop.portal.Session"),
        QStringLiteral("Close")));
}

QString PortalToken()
{
    // Base 16 keeps the token to letters and digits, which a path element may hold: 255 would give
    // strovaff.
    return QStringLiteral("strova%1").arg(QRandomGenerator::global()->generate64(), 0, 16);
}

QVariant PortalProperty(const QString& interface, const QString& name)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return {};
    QDBusMessage message = QDBusMessage::createMethodCall(
        QLatin1String(kPortalService), QLatin1String(kPortalPath),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    message << interface << name;
    const QDBusMessage reply = bus.call(message, QDBus::Block, kPropertyTimeout);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    // Get wraps the value in a D-Bus variant, so there are two layers to take off.
    return reply.arguments().constFirst().value<QDBusVariant>().variant();
}

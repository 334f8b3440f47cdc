/*
 * Turns several D-Bus signals into the one signal Left. The constructor subscribes to screen
 * savers on the session bus and to sleep on the system bus, then asks logind which session this
 * process belongs to. The lock signal can be subscribed to only in SessionFound, once that
 * session's object path is known. No state is kept, so one departure may emit Left more than once.
 */
#include "deskwatcher.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>

#include <unistd.h>

namespace {

const QString kLogin = QStringLiteral("org.freedesktop.login1");
const QString kLoginPath = QStringLiteral("/org/freedesktop/login1");

} // namespace

TDeskWatcher::TDeskWatcher(QObject* parent) : QObject(parent)
{
    QDBusConnection session = QDBusConnection::sessionBus();
    if (session.isConnected()) {
        // Any sender: the worst a forged signal can do is lock the database.
        const QList<QPair<QString, QString>> savers{
            {QStringLiteral("/org/freedesktop/ScreenSaver"), QStringLiteral("org.freedesktop.ScreenSaver")},
            {QStringLiteral("/ScreenSaver"), QStringLiteral("org.freedesktop.ScreenSaver")},
            {QStringLiteral("/org/gnome/ScreenSaver"), QStringLiteral("org.gnome.ScreenSaver")}};
        for (const auto& [path, interface] : savers)
            session.connect(QString(), path, interface, QStringLiteral("ActiveChanged"), this,
                            SLOT(ScreenSaverChanged(bool)));
    }
    QDBusConnection system = QDBusConnection::systemBus();
    if (!system.isConnected())
        return;
    // Only logind itself is believed on the system bus.
    system.connect(kLogin, kLoginPath, QStringLiteral("org.freedesktop.login1.Manager"),
                   QStringLiteral("PrepareForSleep"), this, SLOT(SleepComing(bool)));
    QDBusMessage ask = QDBusMessage::createMethodCall(
        kLogin, kLoginPath, QStringLiteral("org.freedesktop.login1.Manager"),
        QStringLiteral("GetSessionByPID"));
    // logind finds the session from the process id; the call does not block, and its reply comes
    // later through the event loop.
    ask << quint32(::getpid());
    system.callWithCallback(ask, this, SLOT(SessionFound(QDBusMessage)));
}

void TDeskWatcher::SessionFound(const QDBusMessage& reply)
{
    // Without a session path only the lock signal goes unheard; the other subscriptions are
    // already made.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return;
    const QString path = qvariant_cast<QDBusObjectPath>(reply.arguments().first()).path();
    if (path.isEmpty())
        return;
    QDBusConnection::systemBus().connect(kLogin, path,
                                         QStringLiteral("org.freedesktop.login1.Session"),
                                         QStringLiteral("Lock"), this, SLOT(SessionLocked()));
}

void TDeskWatcher::ScreenSaverChanged(bool active)
{
    // The signal also comes with false, when the saver ends.
    if (active)
        emit Left();
}

void TDeskWatcher::SleepComing(bool starting)
{
    // True comes before the sleep, false after waking.
    if (starting)
        emit Left();
}

void TDeskWatcher::SessionLocked()
{
    emit Left();
}

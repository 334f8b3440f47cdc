#include "appearanceportal.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>

namespace {

constexpr char kService[] = "org.freedesktop.portal.Desktop";
constexpr char kPath[] = "/org/freedesktop/portal/desktop";
constexpr char kInterface[] = "org.freedesktop.portal.Settings";
constexpr char kSpace[] = "org.freedesktop.appearance";
constexpr char kKey[] = "color-scheme";

// A value from the bus with every variant around it taken off: the older
// Read wraps it once more than ReadOne does.
QVariant Unwrapped(QVariant value)
{
    while (value.metaType() == QMetaType::fromType<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value;
}

} // namespace

TAppearancePortal::TAppearancePortal(QObject* parent) : QObject(parent)
{
    // Matched by path and interface, whoever sends it: a sender named by
    // its service is looked up once, and a portal that starts after us (or
    // restarts) would not be heard.
    // The slot's argument type must be known by name before the first hook,
    // or the hook fails.
    qRegisterMetaType<QDBusVariant>();
    QDBusConnection::sessionBus().connect(QString(), QString::fromLatin1(kPath),
                                          QString::fromLatin1(kInterface),
                                          QStringLiteral("SettingChanged"), this,
                                          SLOT(SettingChanged(QString, QString, QDBusVariant)));
}

void TAppearancePortal::Read()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    // ReadOne is the portal's newer call; a portal older than it has Read.
    for (const char* method : {"ReadOne", "Read"}) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QString::fromLatin1(kService), QString::fromLatin1(kPath),
            QString::fromLatin1(kInterface), QString::fromLatin1(method));
        call << QString::fromLatin1(kSpace) << QString::fromLatin1(kKey);
        const QDBusMessage reply = bus.call(call, QDBus::Block, 2000);
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
            Take(reply.arguments().first());
            return;
        }
    }
}

void TAppearancePortal::SettingChanged(const QString& space, const QString& key,
                                       const QDBusVariant& value)
{
    if (space == QLatin1String(kSpace) && key == QLatin1String(kKey))
        Take(value.variant());
}

void TAppearancePortal::Take(const QVariant& value)
{
    const QVariant plain = Unwrapped(value);
    bool ok = false;
    const uint number = plain.toUInt(&ok);
    const TScheme scheme = ok && number <= PreferLight ? TScheme(number) : NoPreference;
    if (scheme == m_scheme)
        return;
    m_scheme = scheme;
    emit SchemeChanged(scheme);
}

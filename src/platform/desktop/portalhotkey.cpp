#include "portalhotkey.h"

#include "portalrequest.h"
#include "portalshortcut.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCall>

namespace {

constexpr char kGlobalShortcuts[] = "org.freedesktop.portal.GlobalShortcuts";
constexpr char kShortcutId[] = "autopaste";

} // namespace

TPortalHotKey::TPortalHotKey(QObject* parent) : QObject(parent)
{
    qDBusRegisterMetaType<TPortalShortcut>();
    qDBusRegisterMetaType<TPortalShortcuts>();
    QDBusConnection::sessionBus().connect(
        QLatin1String(kPortalService), QLatin1String(kPortalPath), QLatin1String(kGlobalShortcuts),
        QStringLiteral("Activated"), this,
        SLOT(Activated(QDBusMessage)));
}

TPortalHotKey::~TPortalHotKey()
{
    Unregister();
}

bool TPortalHotKey::Offered()
{
    return PortalProperty(QLatin1String(kGlobalShortcuts), QStringLiteral("version")).isValid();
}

QString TPortalHotKey::Trigger(const QKeySequence& key)
{
    if (key.isEmpty())
        return {};
    const QKeyCombination combination = key[0];
    QStringList parts;
    const Qt::KeyboardModifiers modifiers = combination.keyboardModifiers();
    if (modifiers & Qt::ControlModifier)
        parts << QStringLiteral("CTRL");
    if (modifiers & Qt::AltModifier)
        parts << QStringLiteral("ALT");
    if (modifiers & Qt::ShiftModifier)
        parts << QStringLiteral("SHIFT");
    if (modifiers & Qt::MetaModifier)
        parts << QStringLiteral("LOGO");
    const int code = combination.key();
    if (code >= Qt::Key_A && code <= Qt::Key_Z)
        parts << QString(QChar(u'a' + (code - Qt::Key_A))); // keysym names are lower case
    else if (code >= Qt::Key_F1 && code <= Qt::Key_F35)
        parts << QStringLiteral("F%1").arg(code - Qt::Key_F1 + 1);
    else
        parts << QKeySequence(code).toString(QKeySequence::PortableText);
    return parts.join(QLatin1Char('+'));
}

void TPortalHotKey::Register(const QKeySequence& key)
{
    m_key = key;
    if (!m_session.isEmpty()) {
        Bind();
        return;
    }
    if (m_creating)
        return;
    m_creating = true;
    auto* request = TPortalRequest::Call(
        QLatin1String(kGlobalShortcuts), QStringLiteral("CreateSession"),
        {QVariantMap{{QStringLiteral("session_handle_token"), QStringLiteral("strova")}}}, this);
    connect(request, &TPortalRequest::Finished, this,
            [this](uint response, const QVariantMap& results) {
                if (!m_creating)
                    return; // unregistered meanwhile
                m_creating = false;
                m_session = TPortalRequest::Text(results, QStringLiteral("session_handle"));
                if (response != 0 || m_session.isEmpty()) {
                    m_session.clear();
                    Fail(tr("the desktop gave no shortcut session"));
                    return;
                }
                Bind();
            });
}

void TPortalHotKey::Bind()
{
    m_bound = false;
    TPortalShortcut shortcut{QLatin1String(kShortcutId),
                             {{QStringLiteral("description"), tr("Strova AutoPaste")}}};
    const QString trigger = Trigger(m_key);
    if (!trigger.isEmpty())
        shortcut.properties.insert(QStringLiteral("preferred_trigger"), trigger);
    auto* request = TPortalRequest::Call(
        QLatin1String(kGlobalShortcuts), QStringLiteral("BindShortcuts"),
        {QVariant::fromValue(QDBusObjectPath(m_session)),
         QVariant::fromValue(TPortalShortcuts{shortcut}), QString(), QVariantMap()},
        this);
    connect(request, &TPortalRequest::Finished, this, [this](uint response, const QVariantMap&) {
        if (m_session.isEmpty())
            return;
        if (response != 0) {
            Fail(response == 1 ? tr("the desktop's shortcut was not confirmed")
                               : tr("the desktop refused the shortcut"));
            return;
        }
        m_bound = true;
    });
}

void TPortalHotKey::Unregister()
{
    m_creating = false;
    m_bound = false;
    if (m_session.isEmpty())
        return;
    QDBusConnection::sessionBus().asyncCall(QDBusMessage::createMethodCall(
        QLatin1String(kPortalService), m_session, QStringLiteral("org.freedesktop.portal.Session"),
        QStringLiteral("Close")));
    m_session.clear();
}

void TPortalHotKey::Fail(const QString& why)
{
    Unregister();
    emit Refused(why);
}

void TPortalHotKey::Activated(const QDBusMessage& signal)
{
    const QVariantList arguments = signal.arguments();
    if (arguments.size() < 2)
        return;
    const QString session = arguments[0].value<QDBusObjectPath>().path();
    const QString id = arguments[1].toString();
    // Another program's shortcuts come through the same signal.
    if (m_bound && session == m_session && id == QLatin1String(kShortcutId))
        emit Pressed();
}

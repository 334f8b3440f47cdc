/*
 * Obtains one global shortcut from the desktop portal by a chain of asynchronous requests.
 * Register creates a session when there is none, its answer leads to Bind, and a good answer to
 * that sets m_bound; from then on Activated turns matching signals into Pressed. A failure at
 * either step goes through Fail, which drops the session and emits Refused. Answers can arrive
 * after Unregister, so they check m_creating or m_session before acting.
 */
#include "portalhotkey.h"

#include "portalrequest.h"
#include "portalshortcut.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QHash>

#include <xkbcommon/xkbcommon.h>

namespace {

constexpr char kGlobalShortcuts[] = "org.freedesktop.portal.GlobalShortcuts";
constexpr char kShortcutId[] = "autopaste";

// The XKB keysym name of a Qt key, as triggers name keys.
QString KeysymName(int key)
{
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return QString(QChar(u'a' + (key - Qt::Key_A))); // the unshifted symbol
    // Key_F5 is four past Key_F1, so 4 + 1 gives "F5".
    if (key >= Qt::Key_F1 && key <= Qt::Key_F35)
        return QStringLiteral("F%1").arg(key - Qt::Key_F1 + 1);
    static const QHash<int, QString> named{
        {Qt::Key_Space, QStringLiteral("space")},      {Qt::Key_Insert, QStringLiteral("Insert")},
        {Qt::Key_Delete, QStringLiteral("Delete")},    {Qt::Key_Home, QStringLiteral("Home")},
        {Qt::Key_End, QStringLiteral("End")},          {Qt::Key_PageUp, QStringLiteral("Prior")},
        {Qt::Key_PageDown, QStringLiteral("Next")},    {Qt::Key_Left, QStringLiteral("Left")},
        {Qt::Key_Right, QStringLiteral("Right")},      {Qt::Key_Up, QStringLiteral("Up")},
        {Qt::Key_Down, QStringLiteral("Down")},        {Qt::Key_Return, QStringLiteral("Return")},
        {Qt::Key_Enter, QStringLiteral("KP_Enter")},   {Qt::Key_Tab, QStringLiteral("Tab")},
        {Qt::Key_Escape, QStringLiteral("Escape")},    {Qt::Key_Backspace, QStringLiteral("BackSpace")},
        {Qt::Key_Print, QStringLiteral("Print")},      {Qt::Key_Pause, QStringLiteral("Pause")},
    };
    if (const auto found = named.constFind(key); found != named.constEnd())
        return *found;
    // Digits and punctuation: the keysym of the character.
    char name[64];
    // Qt's codes for these keys are Unicode values: Key_Comma is 0x2C and gives "comma". Qt's
    // special keys start at 0x01000000, above the Unicode range, and fall through to Qt's own name
    // for them.
    if (key > 0 && key < 0x110000 &&
        xkb_keysym_get_name(xkb_utf32_to_keysym(uint32_t(key)), name, sizeof name) > 0)
        return QString::fromLatin1(name);
    return QKeySequence(key).toString(QKeySequence::PortableText);
}

} // namespace

TPortalHotKey::TPortalHotKey(QObject* parent) : QObject(parent)
{
    // QtDBus can marshal the shortcut types only once they are registered, so this must come
    // before any Bind.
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
    // A readable version is enough to show that the interface is there; its number is not looked
    // at.
    return PortalProperty(QLatin1String(kGlobalShortcuts), QStringLiteral("version")).isValid();
}

QString TPortalHotKey::Trigger(const QKeySequence& key)
{
    if (key.isEmpty())
        return {};
    // A key sequence can hold several chords; only the first is proposed.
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
    parts << KeysymName(combination.key());
    return parts.join(QLatin1Char('+'));
}

void TPortalHotKey::Register(const QKeySequence& key)
{
    // Stored before anything else because Bind reads it when it runs: a second Register while the
    // session is being created just changes the key that will be bound.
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
        {QVariantMap{{QStringLiteral("session_handle_token"), PortalToken()}}}, this);
    connect(request, &TPortalRequest::Finished, this,
            [this](uint response, const QVariantMap& results) {
                const QString session =
                    TPortalRequest::Text(results, QStringLiteral("session_handle"));
                // This also covers Unregister and Register in quick succession: the first answer
                // to arrive is used, and the session of the second is closed here.
                if (!m_creating) {
                    // Unregistered meanwhile: the new session is not wanted.
                    if (!session.isEmpty())
                        ClosePortalSession(session);
                    return;
                }
                m_creating = false;
                m_session = session;
                if (response != 0 || m_session.isEmpty()) {
                    // Cleared first, so that Unregister, called by Fail, finds no session to
                    // close.
                    m_session.clear();
                    Fail(tr("the desktop gave no shortcut session"));
                    return;
                }
                Bind();
            });
}

void TPortalHotKey::Bind()
{
    // Presses are ignored until the desktop has answered this binding.
    m_bound = false;
    TPortalShortcut shortcut{QLatin1String(kShortcutId),
                             {{QStringLiteral("description"), tr("Strova AutoPaste")}}};
    const QString trigger = Trigger(m_key);
    // Without a key the shortcut is still bound, only with no trigger proposed.
    if (!trigger.isEmpty())
        shortcut.properties.insert(QStringLiteral("preferred_trigger"), trigger);
    auto* request = TPortalRequest::Call(
        QLatin1String(kGlobalShortcuts), QStringLiteral("BindShortcuts"),
        {QVariant::fromValue(QDBusObjectPath(m_session)),
         QVariant::fromValue(TPortalShortcuts{shortcut}), QString(), QVariantMap()},
        this);
    connect(request, &TPortalRequest::Finished, this, [this](uint response, const QVariantMap&) {
        // Unregistered before the answer came, so there is no failure to report.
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
    // Must be cleared even when there is no session yet: it tells the pending CreateSession answer
    // to close its session instead of binding.
    m_creating = false;
    m_bound = false;
    if (m_session.isEmpty())
        return;
    ClosePortalSession(m_session);
    m_session.clear();
}

void TPortalHotKey::Fail(const QString& why)
{
    // The state is reset before the signal, so a handler of Refused can call Register again at
    // once.
    Unregister();
    emit Refused(why);
}

void TPortalHotKey::Activated(const QDBusMessage& signal)
{
    const QVariantList arguments = signal.arguments();
    // The session and the shortcut id are read by position, so both must be there.
    if (arguments.size() < 2)
        return;
    const QString session = arguments[0].value<QDBusObjectPath>().path();
    const QString id = arguments[1].toString();
    // Another program's shortcuts come through the same signal.
    if (m_bound && session == m_session && id == QLatin1String(kShortcutId))
        emit Pressed();
}

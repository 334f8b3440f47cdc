#include "portalkeyboard.h"

#include "portalrequest.h"
#include "virtualkeysym.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QThread>

#include <xkbcommon/xkbcommon.h>

namespace {

constexpr char kRemoteDesktop[] = "org.freedesktop.portal.RemoteDesktop";
constexpr char kSessionInterface[] = "org.freedesktop.portal.Session";
constexpr uint kKeyboardDevice = 1;
// Kept until the user revokes it, so that it is asked once.
constexpr uint kPersistUntilRevoked = 2;
// A key event the portal has not taken by then is not coming.
constexpr int kKeyTimeout = 2000;

} // namespace

TPortalKeyboard::TPortalKeyboard(QObject* parent) : QObject(parent) {}

TPortalKeyboard::~TPortalKeyboard()
{
    Stop();
}

bool TPortalKeyboard::Offered(QString& missing)
{
    const QVariant types =
        PortalProperty(QLatin1String(kRemoteDesktop), QStringLiteral("AvailableDeviceTypes"));
    if (!types.isValid()) {
        missing = tr("the desktop has no RemoteDesktop portal");
        return false;
    }
    // The property is a bit mask: 3 includes the keyboard bit, 2 does not.
    if ((types.toUInt() & kKeyboardDevice) == 0) {
        missing = tr("the desktop's RemoteDesktop portal offers no keyboard");
        return false;
    }
    return true;
}

void TPortalKeyboard::Start(const QString& restoreToken)
{
    // A call while a session is being opened or is running changes nothing, and its token is not
    // kept.
    if (m_stage != TStage::Idle || IsStarted())
        return;
    m_restoreToken = restoreToken;
    // A portal slow to answer (started on demand) is taken to be a current one.
    const QVariant version =
        PortalProperty(QLatin1String(kRemoteDesktop), QStringLiteral("version"));
    m_version = version.isValid() ? version.toUInt() : 2;
    m_stage = TStage::Creating;
    auto* request = TPortalRequest::Call(
        QLatin1String(kRemoteDesktop), QStringLiteral("CreateSession"),
        {QVariantMap{{QStringLiteral("session_handle_token"), PortalToken()}}}, this);
    Await(request);
}

void TPortalKeyboard::SelectDevices()
{
    QVariantMap options{{QStringLiteral("types"), kKeyboardDevice}};
    // Persistence and restore tokens came with version 2 of the portal, so an older one is not
    // sent these options.
    if (m_version >= 2) {
        options.insert(QStringLiteral("persist_mode"), kPersistUntilRevoked);
        if (!m_restoreToken.isEmpty())
            options.insert(QStringLiteral("restore_token"), m_restoreToken);
    }
    m_stage = TStage::Selecting;
    auto* request = TPortalRequest::Call(
        QLatin1String(kRemoteDesktop), QStringLiteral("SelectDevices"),
        {QVariant::fromValue(QDBusObjectPath(m_session)), options}, this);
    Await(request);
}

void TPortalKeyboard::StartSession()
{
    m_stage = TStage::Starting;
    auto* request = TPortalRequest::Call(
        QLatin1String(kRemoteDesktop), QStringLiteral("Start"),
        {QVariant::fromValue(QDBusObjectPath(m_session)), QString(), QVariantMap()}, this);
    Await(request);
}

void TPortalKeyboard::Await(TPortalRequest* request)
{
    // An answer to a request of a session given up meanwhile is not this
    // session's: only the request under way counts.
    m_request = request;
    connect(request, &TPortalRequest::Finished, this,
            [this, request](uint response, const QVariantMap& results) {
                if (request == m_request) {
                    // Cleared before Step, because Step may send the next request and set
                    // m_request again.
                    m_request = nullptr;
                    Step(response, results);
                }
            });
}

void TPortalKeyboard::Step(uint response, const QVariantMap& results)
{
    if (m_stage == TStage::Idle)
        return; // stopped meanwhile
    if (response != 0) {
        // Response 1 is the portal's code for a request the user cancelled.
        Fail(response == 1 ? tr("typing was not allowed on the desktop")
             : response == TPortalRequest::kCallFailed
                 ? tr("the RemoteDesktop portal failed: %1")
                       .arg(results.value(QStringLiteral("error")).toString())
                 : tr("the RemoteDesktop portal ended the request"));
        return;
    }
    switch (m_stage) {
    case TStage::Creating:
        m_session = TPortalRequest::Text(results, QStringLiteral("session_handle"));
        if (m_session.isEmpty()) {
            Fail(tr("the RemoteDesktop portal gave no session"));
            return;
        }
        // Subscribed as soon as the session path is known, so a session closed during the
        // remaining steps is noticed too.
        QDBusConnection::sessionBus().connect(
            QLatin1String(kPortalService), m_session, QLatin1String(kSessionInterface),
            QStringLiteral("Closed"), this, SLOT(SessionClosed()));
        SelectDevices();
        return;
    case TStage::Selecting:
        StartSession();
        return;
    case TStage::Starting:
        // Start can succeed without the keyboard having been granted, so the granted devices are
        // checked as well.
        if ((results.value(QStringLiteral("devices")).toUInt() & kKeyboardDevice) == 0) {
            Fail(tr("the keyboard was not allowed on the desktop"));
            return;
        }
        // Idle also stands for a finished start; m_started tells a running session from none.
        m_stage = TStage::Idle;
        m_started = true;
        emit Started(results.value(QStringLiteral("restore_token")).toString());
        return;
    case TStage::Idle:
        return;
    }
}

void TPortalKeyboard::Fail(const QString& why)
{
    // Stopped before the signal, so a handler of Refused finds the object idle and can call Start
    // again.
    Stop();
    emit Refused(why);
}

void TPortalKeyboard::Stop()
{
    if (m_request && m_stage == TStage::Creating) {
        // The session the portal makes for it would be left open: close it
        // when it comes.
        connect(m_request, &TPortalRequest::Finished, this, [](uint, const QVariantMap& results) {
            const QString session = TPortalRequest::Text(results, QStringLiteral("session_handle"));
            if (!session.isEmpty())
                ClosePortalSession(session);
        });
    }
    // With this cleared, Await's handler ignores an answer still to come.
    m_request = nullptr;
    m_stage = TStage::Idle;
    m_started = false;
    m_down.clear();
    if (m_session.isEmpty())
        return;
    QDBusConnection::sessionBus().disconnect(QLatin1String(kPortalService), m_session,
                                             QLatin1String(kSessionInterface),
                                             QStringLiteral("Closed"), this, SLOT(SessionClosed()));
    ClosePortalSession(m_session);
    m_session.clear();
}

void TPortalKeyboard::SessionClosed()
{
    m_session.clear(); // nothing left to close
    Fail(tr("the desktop ended the typing session"));
}

void TPortalKeyboard::Keysym(uint32_t keysym, bool down)
{
    // A key without a keysym is dropped silently here, which SendKey relies on.
    if (!IsStarted() || keysym == XKB_KEY_NoSymbol)
        return;
    QDBusMessage message = QDBusMessage::createMethodCall(
        QLatin1String(kPortalService), QLatin1String(kPortalPath), QLatin1String(kRemoteDesktop),
        QStringLiteral("NotifyKeyboardKeysym"));
    message << QVariant::fromValue(QDBusObjectPath(m_session)) << QVariantMap() << int(keysym)
            << uint(down ? 1 : 0);
    // One connection keeps the order; Settle waits for the last.
    m_last = QDBusConnection::sessionBus().asyncCall(message, kKeyTimeout);
    // Kept in step with what was sent, so that End knows which keys are still held.
    if (down)
        m_down.append(keysym);
    else
        m_down.removeOne(keysym);
}

void TPortalKeyboard::End()
{
    // Each release takes its keysym out of m_down, which ends the loop. Keysym does that only
    // while started, so Stop must empty the list whenever it ends a session.
    while (!m_down.isEmpty())
        Keysym(m_down.constLast(), false);
    Settle();
}

void TPortalKeyboard::SendKey(int virtualKey, bool down, bool /*extended*/)
{
    Keysym(VirtualKeySym(virtualKey), down);
}

bool TPortalKeyboard::TypeCharacter(char32_t character, int count)
{
    if (!IsStarted())
        return false;
    // The desktop finds the key and the level for the keysym in the user's
    // layout, which it does not show: a legacy keysym is the one a layout
    // that has the character holds.
    const uint32_t keysym = CharacterKeySym(character, [](uint32_t) { return true; });
    if (keysym == XKB_KEY_NoSymbol)
        return false;
    for (int i = 0; i < count; ++i) {
        Keysym(keysym, true);
        Keysym(keysym, false);
    }
    return true;
}

bool TPortalKeyboard::IsToggled(int /*virtualKey*/)
{
    return false; // the portal tells nothing of the locks
}

// Has no effect, and IsToggled reports every lock as off.
void TPortalKeyboard::SetToggled(int /*virtualKey*/, bool /*on*/) {}

void TPortalKeyboard::Settle()
{
    if (!m_last)
        return;
    // Blocks until the last key event is answered or its timeout of 2000 ms runs out. Errors of
    // earlier events are not seen, as m_last holds only the newest call.
    m_last->waitForFinished();
    const bool failed = m_last->isError();
    // Reset so that another Settle with no key in between returns at once.
    m_last.reset();
    // The rest of the sequence would be lost too: stop typing.
    if (failed && IsStarted())
        Fail(tr("the RemoteDesktop portal stopped taking keys"));
}

void TPortalKeyboard::Pause(int milliseconds)
{
    // Blocks the calling thread, so its event loop handles no portal signals meanwhile.
    QThread::msleep(milliseconds);
}

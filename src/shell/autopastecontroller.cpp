#include "autopastecontroller.h"

#include "autopaste.h"
#include "busyguard.h"
#include "autopastedialog.h"
#include "foregroundwindow.h"
#include "keptlocks.h"
#include "keyboard.h"
#include "databasesession.h"
#include "main.h"
#include "model.h"
#include "portalhotkey.h"
#include "portalkeyboard.h"
#include "requestchannel.h"
#include "sendkeys.h"
#include "waylandkeyboard.h"
#include "settings.h"
#include "x11connection.h"
#include "x11hotkey.h"
#include "x11keyboard.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QThread>
#include <QTimer>

namespace {

// Time for the window brought back to front to take the focus.
constexpr int kFocusWait = 400;
// On Wayland: time for the desktop to give the focus back once the chooser
// has closed, and how long Strova must have been without it: Qt lets the
// focus go when a window closes, before the desktop says where it went.
constexpr int kWaylandFocusWait = 2000;
constexpr int kWaylandFocusSettle = 250;

// Typing stopped short (a character that cannot be typed, a keyboard that
// can type no further) ends with the default sound as well as its message.
void ShowTypingError(const QString& error)
{
    if (error != QLatin1String(kNoClose))
        QApplication::beep();
    ShowAutoPasteError(error);
}

} // namespace

TAutoPasteController::TAutoPasteController(TfrmStrova& window) : m_window(window)
{
    // Where no key can be held for us (Wayland), the desktop's own shortcut
    // runs `strova --autopaste`, which asks here. A second copy of the
    // program leaves the socket to the first.
    m_requests = new TRequestServer(QLatin1String(kRequestName), this);
    QString ignored;
    m_requests->Listen(ignored);
    connect(m_requests, &TRequestServer::Requested, this,
            [this](const QByteArray& request, QByteArray& answer) { answer = Answer(request); });
    if (IsWaylandSession()) {
        SetUpWayland();
        return;
    }
    m_hotKey = TX11HotKey::ForApplication();
    m_keyboard = TX11Keyboard::ForApplication();
    if (m_hotKey)
        connect(m_hotKey.get(), &TX11HotKey::Pressed, this, &TAutoPasteController::Run);
}

TAutoPasteController::~TAutoPasteController()
{
    Deactivate();
}

void TAutoPasteController::SetUpWayland()
{
    m_wayland = true;
    // wlroots compositors lend a keyboard of our own; GNOME and KDE type
    // through their portal once the user allows it.
    QString noVirtualKeyboard;
    m_keyboard = TWaylandKeyboard::Connect(noVirtualKeyboard);
    if (m_keyboard) {
        m_toplevels = TWaylandToplevels::Connect();
        SetUpPortalHotKey();
        return;
    }
    QString noPortal;
    if (!TPortalKeyboard::Offered(noPortal)) {
        // Short enough for the status bar: which desktops offer either is
        // in the help and README.
        m_unavailable = tr("AutoPaste is off: no virtual keyboard, no RemoteDesktop portal");
        return;
    }
    m_portal = new TPortalKeyboard;
    m_keyboard.reset(m_portal);
    connect(m_portal, &TPortalKeyboard::Started, this, [this](const QString& token) {
        if (!token.isEmpty())
            TSettingsFile(m_window.SettingsFileName()).Write(ini::AutoPasteRestoreToken, token);
        m_unavailable.clear();
        emit UnavailableChanged(m_unavailable);
    });
    connect(m_portal, &TPortalKeyboard::Refused, this, [this](const QString& why) {
        m_unavailable = tr("AutoPaste is off: %1").arg(why);
        emit UnavailableChanged(m_unavailable);
    });
    SetUpPortalHotKey();
}

void TAutoPasteController::SetUpPortalHotKey()
{
    // Without the portal the desktop's own shortcut settings run
    // `strova --autopaste`.
    if (!TPortalHotKey::Offered())
        return;
    m_portalHotKey = new TPortalHotKey(this);
    connect(m_portalHotKey, &TPortalHotKey::Pressed, this, &TAutoPasteController::Run);
    connect(m_portalHotKey, &TPortalHotKey::Refused, this, [this](const QString& why) {
        emit Told(tr("No AutoPaste key: %1. A shortcut of the desktop's own can run "
                     "\"strova --autopaste\".")
                      .arg(why));
    });
}

QString TAutoPasteController::FullScreenText()
{
    // The chooser would open behind it, out of reach.
    return tr("AutoPaste cannot show its chooser over a window in full screen: leave full "
              "screen first");
}

QString TAutoPasteController::BusyText()
{
    return tr("AutoPaste waits: finish what is open in Strova's window first");
}

QByteArray TAutoPasteController::Answer(const QByteArray& request)
{
    if (request != "autopaste")
        return "refused unknown request";
    if (!m_unavailable.isEmpty() || !m_keyboard)
        return "refused " + (m_unavailable.isEmpty() ? tr("AutoPaste cannot type here")
                                                     : m_unavailable)
                                .toUtf8();
    if (!m_window.Repository())
        return "refused " + tr("no database is open in Strova").toUtf8();
    if (m_portal && !m_portal->IsStarted())
        return "refused " + tr("the desktop has not allowed Strova to type yet").toUtf8();
    if (m_toplevels && !m_busy) {
        if (const auto active = m_toplevels->Active(); active && active->fullscreen)
            return "refused " + FullScreenText().toUtf8();
    }
    if (m_busy) {
        // Asked again: the chooser may be behind another window.
        if (!m_chooser)
            return "refused " + tr("AutoPaste is already typing").toUtf8();
        QTimer::singleShot(0, this, &TAutoPasteController::BringChooserForward);
        return "ok";
    }
    if (TBusyGuard::Instance().IsHeld())
        return "refused " + BusyText().toUtf8();
    // After the answer: the chooser is modal and waits for the user.
    QTimer::singleShot(0, this, &TAutoPasteController::Run);
    return "ok";
}

void TAutoPasteController::SetKey(const QKeySequence& key)
{
    m_key = key;
    if (m_active)
        Activate();
}

void TAutoPasteController::Activate()
{
    Deactivate();
    m_active = true;
    if (m_hotKey && m_keyboard)
        m_hotKey->Register(m_key);
    if (m_portal)
        m_portal->Start(TSettingsFile(m_window.SettingsFileName())
                            .ReadString(ini::AutoPasteRestoreToken));
    if (m_portalHotKey && m_keyboard)
        m_portalHotKey->Register(m_key);
}

void TAutoPasteController::Deactivate()
{
    m_active = false;
    if (m_hotKey)
        m_hotKey->Unregister();
    if (m_portal)
        m_portal->Stop();
    if (m_portalHotKey)
        m_portalHotKey->Unregister();
}

bool TAutoPasteController::IsActive() const
{
    if (m_wayland)
        return m_active && m_keyboard && (!m_portal || m_portal->IsStarted());
    return m_hotKey && m_hotKey->IsRegistered();
}

void TAutoPasteController::BringChooserForward()
{
    if (!m_chooser)
        return;
    m_chooser->raise();
    m_chooser->activateWindow();
    // A compositor gives the focus away only when asked through its list.
    if (m_toplevels)
        m_toplevels->Activate(OurAppIds(), m_chooser->windowTitle());
}

QStringList TAutoPasteController::OurAppIds()
{
    QString desktopFile = QGuiApplication::desktopFileName();
    desktopFile.remove(QRegularExpression(QStringLiteral("\\.desktop$")));
    return {desktopFile, QFileInfo(QCoreApplication::applicationFilePath()).fileName()};
}

const TItemObject* TAutoPasteController::ChooseItem(const QString& title)
{
    TSettingsFile settings(m_window.SettingsFileName());
    TAutoPastePlace place;
    place.known = settings.Contains(ini::APasteTop);
    place.maximised = settings.ReadInteger(ini::APasteState) == 2;
    place.normal =
        QRect(settings.ReadInteger(ini::APasteLeft), settings.ReadInteger(ini::APasteTop),
              settings.ReadInteger(ini::APasteWidth), settings.ReadInteger(ini::APasteHeight));
    TfrmAutoPaste chooser(*m_window.Repository()->Groups(), place);
    chooser.PutFirst(title);
    m_chooser = &chooser;
    if (chooser.exec() != QDialog::Accepted || !chooser.ChosenItem())
        return nullptr;
    const TAutoPastePlace chosen = chooser.Place();
    settings.Write(ini::APasteState, chosen.maximised ? 2 : 0);
    if (!chosen.maximised) {
        settings.Write(ini::APasteTop, chosen.normal.top());
        settings.Write(ini::APasteLeft, chosen.normal.left());
        settings.Write(ini::APasteWidth, chosen.normal.width());
        settings.Write(ini::APasteHeight, chosen.normal.height());
    }
    return chooser.ChosenItem();
}

QString TAutoPasteController::TextOf(const TItemObject& item)
{
    return ExpandAutoPasteTemplate(FromStored(item.Group->Template), item);
}

void TAutoPasteController::Run()
{
    if (m_busy) {
        BringChooserForward();
        return;
    }
    if (!m_window.Repository() || !m_keyboard)
        return;
    // Another command works on the database (a dialog is open, a worker
    // runs): the chooser would list what it may change or free.
    if (TBusyGuard::Instance().IsHeld()) {
        QApplication::beep();
        emit Told(BusyText());
        return;
    }
    m_busy = true;
    const auto done = qScopeGuard([this] { m_busy = false; });
    const TBusyGuard::TScope running; // it waits for the focus in a loop of its own
    // A locked database is unlocked for the typing, the window stays away.
    if (m_window.Session()->IsLocked() && !m_window.Session()->Unlock(false))
        return;
    if (m_portal && !m_portal->IsStarted()) {
        QApplication::beep();
        emit Told(m_unavailable.isEmpty() ? tr("The desktop has not allowed Strova to type yet")
                                          : m_unavailable);
        return;
    }
    TTarget target;
    if (m_wayland) {
        target.wayland = m_toplevels ? m_toplevels->Active() : std::nullopt;
        if (target.wayland && target.wayland->fullscreen) {
            QApplication::beep();
            emit Told(FullScreenText());
            return;
        }
        target.title = target.wayland ? target.wayland->title : QString();
    } else {
        target.x11 = ForegroundWindow();
        target.x11Process = WindowProcess(target.x11);
        target.title = WindowTitle(target.x11);
    }
    QApplication::beep();
    if (m_wayland) {
        // Nothing can bring a window to front here: the window stays where
        // it is, so that closing the chooser gives the focus back to the
        // window that had it.
        try {
            const TItemObject* item = ChooseItem(target.title);
            if (item && !TextOf(*item).isEmpty())
                Type(*item, target);
        } catch (const std::exception&) {
            QApplication::beep();
        }
        return;
    }
    const bool hidden = m_window.isVisible();
    if (hidden)
        m_window.hide();
    auto showBack = [&] {
        if (hidden)
            m_window.show();
    };
    try {
        const TItemObject* item = ChooseItem(target.title);
        // A template that types nothing is known before the focus moves.
        const bool typed = item && !TextOf(*item).isEmpty();
        showBack();
        SetForegroundWindow(target.x11);
        if (typed)
            Type(*item, target);
    } catch (const std::exception&) {
        showBack();
        QApplication::beep();
    }
}

QString TAutoPasteController::TargetLost(const TTarget& target)
{
    if (m_wayland) {
        if (!target.wayland || !m_toplevels)
            return QString(); // nothing tells windows apart here
        if (!m_toplevels->Exists(target.wayland->id))
            return tr("AutoPaste typed nothing: the window it was asked for has closed");
        const std::optional<TWaylandToplevels::TWindow> now = m_toplevels->Active();
        if (!now || now->id != target.wayland->id)
            return tr("AutoPaste typed nothing: another window has the focus than the one it "
                      "was asked for");
        return QString();
    }
    if (target.x11 == 0 || !WindowExists(target.x11) ||
        WindowProcess(target.x11) != target.x11Process)
        return tr("AutoPaste typed nothing: the window it was asked for has closed");
    if (ForegroundWindow() != target.x11)
        return tr("AutoPaste typed nothing: another window has the focus than the one it "
                  "was asked for");
    return QString();
}

bool TAutoPasteController::WaitUntilFocusLeaves()
{
    QElapsedTimer clock;
    clock.start();
    QElapsedTimer without;
    const QStringList ourAppIds = OurAppIds();
    while (clock.elapsed() < kWaylandFocusWait + kWaylandFocusSettle) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // Where the compositor lists its windows, it says: Qt may keep a
        // window active that has lost the focus. Elsewhere Qt's focus window
        // (its application state lags behind on Wayland).
        bool ours = QGuiApplication::focusWindow() != nullptr;
        if (m_toplevels) {
            const std::optional<TWaylandToplevels::TWindow> active = m_toplevels->Active();
            ours = active && ourAppIds.contains(active->appId);
        }
        if (ours)
            without.invalidate();
        else if (!without.isValid())
            without.start();
        else if (without.elapsed() >= kWaylandFocusSettle)
            return true;
        QThread::msleep(10);
    }
    return false;
}

void TAutoPasteController::Type(const TItemObject& item, const TTarget& target)
{
    if (m_wayland) {
        // Keys sent now would reach Strova itself.
        if (!WaitUntilFocusLeaves()) {
            QApplication::beep();
            emit Told(tr("AutoPaste typed nothing: Strova still had the keyboard focus"));
            return;
        }
        // A record is never typed into a window it was not meant for.
        if (const QString lost = TargetLost(target); !lost.isEmpty()) {
            QApplication::beep();
            emit Told(lost);
            return;
        }
        QString error;
        if (!SendKeySequence(*m_keyboard, TextOf(item), true, error, TUntypable::Stop) &&
            !error.isEmpty())
            ShowTypingError(error);
        return;
    }
    QCoreApplication::processEvents(); // the main window repaints
    // Caps Lock is turned off for the typing: the user's locks come back
    // however it ends.
    const TKeptLocks locks(*m_keyboard);
    if (m_keyboard->IsToggled(vk::kCapsLock))
        SendKeySequence(*m_keyboard, QStringLiteral("{CAPSLOCK}"), true);
    if (m_keyboard->IsToggled(vk::kInsert))
        SendKeySequence(*m_keyboard, QStringLiteral("{INS}"), true);
    QThread::msleep(kFocusWait);
    // A record is never typed into a window it was not meant for.
    if (ForegroundWindow() != target.x11 && WindowExists(target.x11)) {
        SetForegroundWindow(target.x11);
        QThread::msleep(kFocusWait);
    }
    if (const QString lost = TargetLost(target); !lost.isEmpty()) {
        QApplication::beep();
        emit Told(lost);
        return;
    }
    QString error;
    if (!SendKeySequence(*m_keyboard, TextOf(item), true, error, TUntypable::Stop) &&
        !error.isEmpty())
        ShowTypingError(error);
}

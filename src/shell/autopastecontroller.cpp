#include "autopastecontroller.h"

#include "autopaste.h"
#include "autopastedialog.h"
#include "foregroundwindow.h"
#include "keyboard.h"
#include "databasesession.h"
#include "main.h"
#include "model.h"
#include "requestchannel.h"
#include "sendkeys.h"
#include "settings.h"
#include "x11connection.h"
#include "x11hotkey.h"
#include "x11keyboard.h"

#include <QApplication>
#include <QScopeGuard>
#include <QThread>
#include <QTimer>

namespace {

// Time for the window brought back to front to take the focus.
constexpr int kFocusWait = 400;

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
        m_unavailable = tr("AutoPaste needs an X11 session");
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
    if (m_busy)
        return "refused " + tr("AutoPaste is already running").toUtf8();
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
}

void TAutoPasteController::Deactivate()
{
    m_active = false;
    if (m_hotKey)
        m_hotKey->Unregister();
}

bool TAutoPasteController::IsActive() const
{
    return m_hotKey && m_hotKey->IsRegistered();
}

QString TAutoPasteController::ChooseText()
{
    TSettingsFile settings(m_window.SettingsFileName());
    TAutoPastePlace place;
    place.known = settings.Contains(ini::APasteTop);
    place.maximised = settings.ReadInteger(ini::APasteState) == 2;
    place.normal =
        QRect(settings.ReadInteger(ini::APasteLeft), settings.ReadInteger(ini::APasteTop),
              settings.ReadInteger(ini::APasteWidth), settings.ReadInteger(ini::APasteHeight));
    TfrmAutoPaste chooser(*m_window.Repository()->Groups, place);
    if (chooser.exec() != QDialog::Accepted || !chooser.ChosenItem())
        return QString();
    const TAutoPastePlace chosen = chooser.Place();
    settings.Write(ini::APasteState, chosen.maximised ? 2 : 0);
    if (!chosen.maximised) {
        settings.Write(ini::APasteTop, chosen.normal.top());
        settings.Write(ini::APasteLeft, chosen.normal.left());
        settings.Write(ini::APasteWidth, chosen.normal.width());
        settings.Write(ini::APasteHeight, chosen.normal.height());
    }
    const TItemObject& item = *chooser.ChosenItem();
    return ExpandAutoPasteTemplate(FromStored(item.Group->Template), item);
}

void TAutoPasteController::Run()
{
    if (m_busy || !m_window.Repository() || !m_keyboard)
        return;
    m_busy = true;
    const auto done = qScopeGuard([this] { m_busy = false; });
    // A locked database is unlocked for the typing, the window stays away.
    if (m_window.Session->IsLocked() && !m_window.Session->Unlock(nullptr))
        return;
    QApplication::beep();
    const unsigned long target = ForegroundWindow();
    const bool hidden = m_window.isVisible();
    if (hidden)
        m_window.hide();
    auto showBack = [&] {
        if (hidden)
            m_window.show();
    };
    try {
        const QString text = ChooseText();
        showBack();
        SetForegroundWindow(target);
        if (!text.isEmpty())
            Type(text, target);
    } catch (const std::exception&) {
        showBack();
        QApplication::beep();
    }
}

void TAutoPasteController::Type(const QString& text, unsigned long target)
{
    QCoreApplication::processEvents(); // the main window repaints
    if (m_keyboard->IsToggled(vk::kCapsLock))
        SendKeySequence(*m_keyboard, QStringLiteral("{CAPSLOCK}"), true);
    if (m_keyboard->IsToggled(vk::kInsert))
        SendKeySequence(*m_keyboard, QStringLiteral("{INS}"), true);
    QThread::msleep(kFocusWait);
    // A record is never typed into a window it was not meant for.
    if (target == 0 || ForegroundWindow() != target) {
        SetForegroundWindow(target);
        QThread::msleep(kFocusWait);
        if (target == 0 || ForegroundWindow() != target) {
            QApplication::beep();
            return;
        }
    }
    QString error;
    if (!SendKeySequence(*m_keyboard, text, true, error) && !error.isEmpty())
        ShowAutoPasteError(error);
}

// AutoPaste: the hot key, the chooser and the typing into the window that
// was in front when the key was pressed.
#include "autopaste.h"
#include "autopastedialog.h"
#include "foregroundwindow.h"
#include "keyboard.h"
#include "logindialog.h"
#include "main.h"
#include "model.h"
#include "sendkeys.h"
#include "settings.h"
#include "tray.h"
#include "x11connection.h"
#include "x11hotkey.h"
#include "x11keyboard.h"

#include <QApplication>
#include <QLabel>
#include <QScopeGuard>
#include <QThread>

namespace {

// Time for the window brought back to front to take the focus.
constexpr int kFocusWait = 400;

} // namespace

void TfrmStrova::SetUpAutoPaste()
{
    // Returning here leaves HotKey and Keyboard unset, which the methods below test before they
    // use them.
    if (IsWaylandSession()) {
        HintPane->setText(tr("AutoPaste needs an X11 session"));
        return;
    }
    HotKey = TX11HotKey::ForApplication();
    Keyboard = TX11Keyboard::ForApplication();
    if (HotKey)
        connect(HotKey.get(), &TX11HotKey::Pressed, this, &TfrmStrova::AutoPasteHotKeyPressed);
}

// Needs the keyboard too: without it the key would be caught but nothing could be typed.
bool TfrmStrova::RegisterAutoPasteHotKey(const QKeySequence& key)
{
    // A combination another program holds simply does not work.
    return HotKey && Keyboard && HotKey->Register(key);
}

void TfrmStrova::UnregisterAutoPasteHotKey()
{
    if (HotKey)
        HotKey->Unregister();
}

QString TfrmStrova::ChooseAutoPasteText()
{
    TSettingsFile settings(SettingsFileName());
    TAutoPastePlace place;
    place.known = settings.Contains(ini::APasteTop);
    // 2 stands for maximised, as written below; other values mean a normal window.
    place.maximised = settings.ReadInteger(ini::APasteState) == 2;
    place.normal =
        QRect(settings.ReadInteger(ini::APasteLeft), settings.ReadInteger(ini::APasteTop),
              settings.ReadInteger(ini::APasteWidth), settings.ReadInteger(ini::APasteHeight));
    TfrmAutoPaste chooser(*Repository->Groups, place);
    if (chooser.exec() != QDialog::Accepted || !chooser.ChosenItem())
        return QString();
    // Reached only on acceptance, so a cancelled chooser leaves the stored place alone. A
    // maximised one writes just its state, and the last normal rectangle stays for later.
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

void TfrmStrova::AutoPasteHotKeyPressed()
{
    if (AutoPasteBusy || !Repository || !Keyboard)
        return;
    // The dialogs below run their own event loops, in which the key can arrive again; that second
    // call returns at once. The guard clears the flag on each way out.
    AutoPasteBusy = true;
    const auto done = qScopeGuard([this] { AutoPasteBusy = false; });
    if (Locked) {
        const QString password =
            AskDatabasePassword(Repository->PasswordDigest, Repository->FileName);
        if (password.isEmpty())
            return;
        Locked = false;
        Tray->SetImage(0);
    }
    QApplication::beep();
    // Read before the window hides and the chooser opens, since both can change what is in front.
    const unsigned long target = ForegroundWindow();
    // True when this call hides the window, so showBack leaves one that was already hidden alone.
    const bool hidden = isVisible();
    if (hidden)
        hide();
    auto showBack = [&] {
        if (hidden)
            show();
    };
    try {
        const QString text = ChooseAutoPasteText();
        // The main window comes back first and the target is raised after it, so that the target
        // can end up in front, also after a cancelled choice.
        showBack();
        SetForegroundWindow(target);
        if (text.isEmpty())
            return;
        QCoreApplication::processEvents(); // the main window repaints
        // A toggled Caps Lock would change the case of what is typed, so its key is sent first; it
        // is not switched on again here.
        if (Keyboard->IsToggled(vk::kCapsLock))
            SendKeySequence(*Keyboard, QStringLiteral("{CAPSLOCK}"), true);
        if (Keyboard->IsToggled(vk::kInsert))
            SendKeySequence(*Keyboard, QStringLiteral("{INS}"), true);
        QThread::msleep(kFocusWait);
        // A record is never typed into a window it was not meant for.
        if (target == 0 || ForegroundWindow() != target) {
            // One more try with the same wait; if the target is still not in front, nothing is
            // typed.
            SetForegroundWindow(target);
            QThread::msleep(kFocusWait);
            if (target == 0 || ForegroundWindow() != target) {
                QApplication::beep();
                return;
            }
        }
        SendKeySequence(*Keyboard, text, true);
    } catch (const std::exception&) {
        // showBack may already have run; showing a visible window again changes nothing.
        showBack();
        QApplication::beep();
    }
}

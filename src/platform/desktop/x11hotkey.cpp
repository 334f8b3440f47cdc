/*
 * Grabs one key combination on the X root window and turns its presses into the Pressed signal.
 * Register translates the Qt key to a keycode, grabs it for the lock states and stores keycode and
 * modifiers. nativeEventFilter compares incoming key events with these two fields, and Unregister
 * releases the grabs by them; a keycode of 0 means that nothing is registered. The object is an
 * event filter from construction to destruction, so the application object must exist before it.
 */
#include "x11hotkey.h"

#include <QCoreApplication>
#include <QTimer>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <xcb/xcb.h>

namespace {

unsigned long KeySymOf(Qt::Key key)
{
    // Letters map to the lower-case keysym: Key_C is Key_A + 2 and gives XK_c. This must stand
    // before the Latin-1 test, whose range also covers A to Z and would give the capitals.
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return XK_a + unsigned(key - Qt::Key_A);
    if (key >= Qt::Key_F1 && key <= Qt::Key_F35)
        return XK_F1 + unsigned(key - Qt::Key_F1);
    // Qt numbers the Latin-1 keys as X does.
    if ((key >= Qt::Key_Space && key <= Qt::Key_AsciiTilde) ||
        (key >= Qt::Key_nobreakspace && key <= Qt::Key_ydiaeresis))
        return unsigned(key);
    switch (key) {
    case Qt::Key_Escape:
        return XK_Escape;
    case Qt::Key_Tab:
        return XK_Tab;
    case Qt::Key_Backspace:
        return XK_BackSpace;
    case Qt::Key_Return:
        return XK_Return;
    case Qt::Key_Enter:
        return XK_KP_Enter;
    case Qt::Key_Insert:
        return XK_Insert;
    case Qt::Key_Delete:
        return XK_Delete;
    case Qt::Key_Pause:
        return XK_Pause;
    case Qt::Key_Print:
        return XK_Print;
    case Qt::Key_Home:
        return XK_Home;
    case Qt::Key_End:
        return XK_End;
    case Qt::Key_Left:
        return XK_Left;
    case Qt::Key_Up:
        return XK_Up;
    case Qt::Key_Right:
        return XK_Right;
    case Qt::Key_Down:
        return XK_Down;
    case Qt::Key_PageUp:
        return XK_Prior;
    case Qt::Key_PageDown:
        return XK_Next;
    default:
        return NoSymbol;
    }
}

xcb_window_t Root(const TX11Connection& x11)
{
    return xcb_window_t(DefaultRootWindow(x11.display));
}

} // namespace

TX11HotKey::TX11HotKey(TX11Connection x11) : m_x11(x11)
{
    QCoreApplication::instance()->installNativeEventFilter(this);
}

TX11HotKey::~TX11HotKey()
{
    Unregister();
    // The application object may already be gone, and instance() is then null.
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

std::unique_ptr<TX11HotKey> TX11HotKey::ForApplication()
{
    const TX11Connection x11 = ApplicationX11();
    if (!x11)
        return nullptr;
    return std::make_unique<TX11HotKey>(x11);
}

QList<unsigned> TX11HotKey::LockCombinations() const
{
    // A grab matches the exact modifier state, so each lock state needs its own. Num Lock has no
    // fixed bit and is looked up: on Mod2 the list is 0, 2, 16, 18; with no modifier for it, 0, 2,
    // 0, 2.
    const unsigned numLock = XkbKeysymToModifiers(m_x11.display, XK_Num_Lock);
    return {0, LockMask, numLock, LockMask | numLock};
}

bool TX11HotKey::Register(const QKeySequence& key)
{
    // The old combination goes first, so a false result means that nothing is registered, not that
    // the old key still works.
    Unregister();
    if (key.isEmpty())
        return false;
    const QKeyCombination combination = key[0];
    const unsigned long keysym = KeySymOf(combination.key());
    const unsigned keycode =
        keysym == NoSymbol ? 0 : XKeysymToKeycode(m_x11.display, KeySym(keysym));
    if (keycode == 0)
        return false;
    const Qt::KeyboardModifiers held = combination.keyboardModifiers();
    unsigned modifiers = 0;
    if (held & Qt::ShiftModifier)
        modifiers |= ShiftMask;
    if (held & Qt::ControlModifier)
        modifiers |= ControlMask;
    if (held & Qt::AltModifier)
        modifiers |= Mod1Mask;

    // Xlib buffers its own requests; they go out before those made through xcb on the same
    // connection.
    XFlush(m_x11.display);
    QList<unsigned> grabbed;
    // Ctrl+Alt gives 4 | 8 = 12, so with Num Lock on Mod2 the grabs are for 12, 14, 28 and 30.
    for (const unsigned locks : LockCombinations()) {
        // Skips the repeats in the list when Num Lock has no modifier.
        if (grabbed.contains(modifiers | locks))
            continue;
        // The checked form lets xcb_request_check wait for the server's answer and return a
        // refusal here, not as an event later.
        const xcb_void_cookie_t cookie =
            xcb_grab_key_checked(m_x11.connection, 1, Root(m_x11), uint16_t(modifiers | locks),
                                 xcb_keycode_t(keycode), XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        if (xcb_generic_error_t* error = xcb_request_check(m_x11.connection, cookie)) {
            // Another program holds it: give back what was taken.
            free(error);
            for (const unsigned taken : grabbed)
                xcb_ungrab_key(m_x11.connection, xcb_keycode_t(keycode), Root(m_x11),
                               uint16_t(taken));
            xcb_flush(m_x11.connection);
            return false;
        }
        grabbed << (modifiers | locks);
    }
    // Stored after the last grab succeeded, so IsRegistered does not report a partly taken key.
    m_keycode = keycode;
    m_modifiers = modifiers;
    return true;
}

void TX11HotKey::Unregister()
{
    if (m_keycode == 0)
        return;
    for (const unsigned locks : LockCombinations())
        xcb_ungrab_key(m_x11.connection, xcb_keycode_t(m_keycode), Root(m_x11),
                       uint16_t(m_modifiers | locks));
    xcb_flush(m_x11.connection);
    m_keycode = 0;
    m_modifiers = 0;
}

bool TX11HotKey::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (m_keycode == 0 || eventType != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit marks an event sent by another client; without it 0x82 reads as 2, a key press.
    const uint8_t type = event->response_type & 0x7F;
    if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE)
        return false;
    // Press and release events have the same layout, so one cast serves both.
    const auto* key = static_cast<const xcb_key_press_event_t*>(message);
    // Leaves the lock bits out of the comparison: a state of 30 & 13 is 12, which matches Ctrl+Alt
    // with both locks on.
    const unsigned relevant = ShiftMask | ControlMask | Mod1Mask;
    if (key->detail != m_keycode || key->event != Root(m_x11) ||
        (key->state & relevant) != m_modifiers)
        return false;
    // Acted on from the event loop, not from inside the event reader.
    if (type == XCB_KEY_PRESS)
        QTimer::singleShot(0, this, &TX11HotKey::Pressed);
    // The release is consumed as well, though only the press emits the signal.
    return true;
}

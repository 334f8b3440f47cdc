/*
 * Reads and sets the focused window in two ways: through the root window properties and messages a
 * window manager supports, or else through plain X focus calls. Both functions need the
 * application's X connection.
 */
#include "foregroundwindow.h"

#include "x11connection.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

// The window a root property names, or 0.
Window RootWindowProperty(Display* display, const char* name)
{
    // With True the atom is only looked up, not created; None means no client has named this
    // property yet.
    const Atom property = XInternAtom(display, name, True);
    if (property == None)
        return 0;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    Window window = 0;
    // Xlib returns items of format 32 as longs, the size of a Window, so the cast below reads one
    // whole item.
    if (XGetWindowProperty(display, DefaultRootWindow(display), property, 0, 1, False, XA_WINDOW,
                           &type, &format, &count, &after, &data) == Success &&
        type == XA_WINDOW && format == 32 && count == 1)
        window = *reinterpret_cast<Window*>(data);
    if (data)
        XFree(data);
    return window;
}

} // namespace

unsigned long ForegroundWindow()
{
    const TX11Connection x11 = ApplicationX11();
    if (!x11)
        return 0;
    if (const Window active = RootWindowProperty(x11.display, "_NET_ACTIVE_WINDOW"))
        return active;
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(x11.display, &focus, &revert);
    // PointerRoot means the focus follows the pointer, so it names no window.
    return focus == PointerRoot ? 0 : focus;
}

bool SetForegroundWindow(unsigned long window)
{
    const TX11Connection x11 = ApplicationX11();
    if (!x11 || window == 0)
        return false;
    Display* display = x11.display;
    if (RootWindowProperty(display, "_NET_SUPPORTING_WM_CHECK") != 0) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        // The message goes to the root window, where the window manager listens; the target is
        // only named here.
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = 2; // asked for by the user, as a pager would
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(display, DefaultRootWindow(display), False,
                   SubstructureRedirectMask | SubstructureNotifyMask, &event);
    } else {
        XRaiseWindow(display, window);
        XSetInputFocus(display, window, RevertToParent, CurrentTime);
    }
    XSync(display, False);
    // True means the request was sent, not that the focus has moved.
    return true;
}

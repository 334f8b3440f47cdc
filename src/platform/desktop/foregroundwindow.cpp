/*
 * Finds, focuses and describes top-level windows through Xlib, going by the properties a window
 * manager keeps on the root window. Each public function takes its connection from ApplicationX11
 * and gives an empty result when there is none. The root property _NET_SUPPORTING_WM_CHECK decides
 * between relying on the window manager and turning to the X server directly. WindowTitle and
 * WindowProcess first pass the id through WindowExists, because reading a property of a window
 * that is gone raises an X error.
 */
#include "foregroundwindow.h"

#include "x11connection.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <QList>

namespace {

// One 32-bit value of `type` that a property of `window` holds, or 0.
unsigned long Value(Display* display, Window window, const char* name, Atom type)
{
    // True makes XInternAtom look the name up without creating it: an atom the server does not
    // know cannot be on a window.
    const Atom property = XInternAtom(display, name, True);
    if (property == None)
        return 0;
    Atom found = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    unsigned long value = 0;
    // Xlib hands 32-bit items back as an array of unsigned long, 8 bytes apiece on 64-bit Linux,
    // so the cast is not to a 32-bit type. A property of another type still comes back with
    // Success, hence the checks of type, format and count.
    if (XGetWindowProperty(display, window, property, 0, 1, False, type, &found, &format, &count,
                           &after, &data) == Success &&
        found == type && format == 32 && count == 1)
        value = *reinterpret_cast<unsigned long*>(data);
    if (data)
        XFree(data);
    return value;
}

// The window a root property names, or 0.
Window RootWindowProperty(Display* display, const char* name)
{
    return Value(display, DefaultRootWindow(display), name, XA_WINDOW);
}

// The windows a root property lists.
QList<Window> RootWindowList(Display* display, const char* name)
{
    QList<Window> windows;
    const Atom property = XInternAtom(display, name, True);
    if (property == None)
        return windows;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // The length is counted in 32-bit units, so up to 65536 windows are read.
    if (XGetWindowProperty(display, DefaultRootWindow(display), property, 0, 65536, False,
                           XA_WINDOW, &type, &format, &count, &after, &data) == Success &&
        type == XA_WINDOW && format == 32) {
        const auto* listed = reinterpret_cast<const Window*>(data);
        for (unsigned long i = 0; i < count; ++i)
            windows << listed[i];
    }
    if (data)
        XFree(data);
    return windows;
}

// A window gone by now must not end the program for an X error.
int IgnoreError(Display*, XErrorEvent*)
{
    return 0;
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
    // PointerRoot means that the focus follows the pointer and is no window; None is 0 already.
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
    // Sends the request out and waits until the server has handled it. True says that it was sent,
    // not that the window got the focus.
    XSync(display, False);
    return true;
}

bool WindowExists(unsigned long window)
{
    const TX11Connection x11 = ApplicationX11();
    if (!x11 || window == 0)
        return false;
    if (RootWindowProperty(x11.display, "_NET_SUPPORTING_WM_CHECK") != 0)
        return RootWindowList(x11.display, "_NET_CLIENT_LIST").contains(Window(window));
    // The first XSync lets errors of earlier requests reach the previous handler, the second
    // brings in those of this query before that handler is put back. Without the swap Xlib's
    // default handler would end the program on a BadWindow error.
    XSync(x11.display, False);
    auto* previous = XSetErrorHandler(&IgnoreError);
    XWindowAttributes attributes{};
    const bool there = XGetWindowAttributes(x11.display, window, &attributes) != 0;
    XSync(x11.display, False);
    XSetErrorHandler(previous);
    return there;
}

QString WindowTitle(unsigned long window)
{
    const TX11Connection x11 = ApplicationX11();
    if (!x11 || !WindowExists(window))
        return QString();
    Display* display = x11.display;
    for (const char* name : {"_NET_WM_NAME", "WM_NAME"}) {
        const Atom property = XInternAtom(display, name, True);
        if (property == None)
            continue;
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        const bool read = XGetWindowProperty(display, window, property, 0, 1024, False,
                                             AnyPropertyType, &type, &format, &count, &after,
                                             &data) == Success;
        QString title;
        // Format 8 means bytes. The X type STRING is Latin-1; other types, such as UTF8_STRING,
        // are read as UTF-8.
        if (read && data && format == 8 && count > 0)
            title = type == XA_STRING ? QString::fromLatin1(reinterpret_cast<char*>(data),
                                                            qsizetype(count))
                                      : QString::fromUtf8(reinterpret_cast<char*>(data),
                                                          qsizetype(count));
        if (data)
            XFree(data);
        if (!title.isEmpty())
            return title;
    }
    return QString();
}

unsigned long WindowProcess(unsigned long window)
{
    const TX11Connection x11 = ApplicationX11();
    if (!x11 || !WindowExists(window))
        return 0;
    return Value(x11.display, window, "_NET_WM_PID", XA_CARDINAL);
}

/*
 * Reads the lock toggles from the keyboard's LEDs, over an X connection opened and closed for each
 * call, so nothing is cached between calls.
 */
#include "keyboardstate.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>

#include <cstdlib>

namespace {

// The indicator bit of a named LED, or 0 when the server has no such LED.
unsigned IndicatorMask(Display* display, const char* name)
{
    const Atom atom = XInternAtom(display, name, True);
    if (atom == None)
        return 0;
    int index = 0;
    if (!XkbGetNamedIndicator(display, atom, &index, nullptr, nullptr, nullptr))
        return 0;
    // LED index 1, for example, gives the mask 2.
    return 1u << index;
}

} // namespace

TKeyboardState ReadKeyboardState()
{
    TKeyboardState state;
    const char* name = std::getenv("DISPLAY");
    if (name == nullptr || *name == '\0')
        return state;
    Display* display = XOpenDisplay(name);
    if (display == nullptr)
        return state;
    unsigned indicators = 0;
    // A failed query leaves the toggles at their default, off.
    if (XkbGetIndicatorState(display, XkbUseCoreKbd, &indicators) == Success) {
        // A set bit at any position converts to true; a missing LED has mask 0 and reads as off.
        state.capsLock = indicators & IndicatorMask(display, "Caps Lock");
        state.numLock = indicators & IndicatorMask(display, "Num Lock");
        state.scrollLock = indicators & IndicatorMask(display, "Scroll Lock");
    }
    XCloseDisplay(display);
    return state;
}

bool IsCapsLockOn()
{
    return ReadKeyboardState().capsLock;
}

#pragma once

// The keyboard's lock toggles, read from the X server's indicator state.
// Without an X server (no display, or a Wayland session without one) every
// toggle reads as off.
struct TKeyboardState
{
    bool capsLock = false;
    bool numLock = false;
    bool scrollLock = false;
};

TKeyboardState ReadKeyboardState();
bool IsCapsLockOn();

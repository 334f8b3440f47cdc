#pragma once

// The top-level window that has the keyboard focus on the X display, as the
// window manager reports it; 0 when it cannot be told.
unsigned long ForegroundWindow();

// Asks the window manager to raise and focus `window` (without one, the
// focus is set directly); false when there is no display to ask.
bool SetForegroundWindow(unsigned long window);

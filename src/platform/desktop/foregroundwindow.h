#pragma once

#include <QString>

// The top-level window that has the keyboard focus on the X display, as the
// window manager reports it; 0 when it cannot be told.
unsigned long ForegroundWindow();

// Asks the window manager to raise and focus `window` (without one, the
// focus is set directly); false when there is no display to ask.
bool SetForegroundWindow(unsigned long window);

// Whether `window` is still one of the window manager's windows (without
// a window manager: whether it is still there).
bool WindowExists(unsigned long window);

// The window's title as its program set it (_NET_WM_NAME, else WM_NAME).
QString WindowTitle(unsigned long window);

// The process that says it made the window (_NET_WM_PID); 0 when none says.
// With the window's id it tells a window from a later one that got the
// same id once the first was gone.
unsigned long WindowProcess(unsigned long window);

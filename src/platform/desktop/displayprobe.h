#pragma once

#include <QString>

// Why the desktop session's display cannot be reached (DISPLAY first, else
// WAYLAND_DISPLAY), or nothing when it answers. Qt ends a program whose
// platform cannot connect, with a message meant for installers; asking
// first lets a tool say what is wrong.
QString UnreachableDisplay();

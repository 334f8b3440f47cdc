#pragma once

typedef struct _XDisplay Display;
typedef struct xcb_connection_t xcb_connection_t;

// The program's own connection to the X server, both faces of it; empty
// when the program does not run on X11 (Wayland, offscreen).
struct TX11Connection
{
    Display* display = nullptr;
    xcb_connection_t* connection = nullptr;
    explicit operator bool() const { return display != nullptr && connection != nullptr; }
};

TX11Connection ApplicationX11();

// A Wayland session gives no program a global key or typing into others.
bool IsWaylandSession();

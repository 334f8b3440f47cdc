/*
 * Tries a connection to the display named in the environment and turns the outcome into a message,
 * empty when the connection works.
 */
#include "displayprobe.h"

#include <wayland-client.h>
#include <xcb/xcb.h>

#include <cstdlib>

QString UnreachableDisplay()
{
    if (const char* display = std::getenv("DISPLAY"); display && *display) {
        xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
        // xcb_connect returns an object even when it fails, so success is read from its error
        // state and the disconnect is needed in both cases.
        const bool reached = xcb_connection_has_error(connection) == 0;
        xcb_disconnect(connection);
        return reached ? QString()
                       : QStringLiteral("the X display '%1' does not answer")
                             .arg(QString::fromLocal8Bit(display));
    }
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if (!wayland || !*wayland)
        return QStringLiteral("neither DISPLAY nor WAYLAND_DISPLAY is set");
    wl_display* display = wl_display_connect(nullptr);
    if (!display)
        return QStringLiteral("the Wayland display '%1' does not answer")
            .arg(QString::fromLocal8Bit(wayland));
    wl_display_disconnect(display);
    return QString();
}

#include "x11connection.h"

#include <QGuiApplication>

TX11Connection ApplicationX11()
{
    TX11Connection x11;
    if (auto* application =
            qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr) {
        x11.display = application->display();
        x11.connection = application->connection();
    }
    return x11;
}

bool IsWaylandSession()
{
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        return true;
    // An X11 program in a Wayland session reaches only other X11 programs;
    // on Xwayland the session's type may not be said, its socket is there.
    return qEnvironmentVariable("XDG_SESSION_TYPE") == QLatin1String("wayland") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

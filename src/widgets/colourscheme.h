#pragma once

#include <QPalette>

// Which colours Strova shows: the desktop's light or dark choice, or one of
// its own whatever the desktop says (Tools > Options).
enum TColourChoice
{
    ccFollowDesktop = 0,
    ccLight = 1,
    ccDark = 2
};

// What the desktop prefers, as its appearance setting says.
enum TDesktopScheme
{
    dsNoPreference = 0,
    dsDark = 1,
    dsLight = 2
};

// Whether `palette` shows light text on a dark window.
bool IsDarkPalette(const QPalette& palette);
// Strova's own palettes, for a choice the desktop's palette does not meet.
QPalette LightPalette();
QPalette DarkPalette();

// The palette for `choice` while the desktop says `desktop` and its own
// palette is `desktopPalette`: the desktop's palette where it is already
// light or dark as wanted, else Strova's own.
QPalette PaletteFor(TColourChoice choice, TDesktopScheme desktop, const QPalette& desktopPalette);

// Gives the application the palette for `choice` and `desktop`; the palette
// the application had before the first call is the desktop's.
void ApplyColourChoice(TColourChoice choice, TDesktopScheme desktop);

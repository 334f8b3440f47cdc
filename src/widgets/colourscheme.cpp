/*
 * Settles the application's palette from the user's choice and the desktop's preference.
 * ApplyColourChoice keeps the palette found at its first call, and PaletteFor decides whether that
 * one is already as light or dark as wanted. If not, LightPalette or DarkPalette supplies a
 * replacement. Light and dark are told apart by IsDarkPalette, from the colours themselves.
 */
#include "colourscheme.h"

#include "contrast.h"

#include <QApplication>
#include <QStyle>

bool IsDarkPalette(const QPalette& palette)
{
    // Compares the two colours with each other, not with a fixed limit; equal luminances count as
    // light.
    return RelativeLuminance(palette.color(QPalette::Window)) <
           RelativeLuminance(palette.color(QPalette::WindowText));
}

QPalette LightPalette()
{
    QPalette palette = QApplication::style()->standardPalette();
    if (IsDarkPalette(palette)) {
        // A style whose own palette is dark: the plain light one.
        palette = QPalette(QColor(239, 239, 239));
        palette.setColor(QPalette::Base, Qt::white);
        palette.setColor(QPalette::Text, Qt::black);
    }
    return palette;
}

QPalette DarkPalette()
{
    const QColor window(45, 45, 48), base(30, 30, 32), text(230, 230, 230);
    const QColor disabled(128, 128, 128);
    QPalette palette;
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::AlternateBase, QColor(40, 40, 43));
    palette.setColor(QPalette::ToolTipBase, QColor(60, 60, 64));
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::PlaceholderText, QColor(150, 150, 150));
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, QColor(55, 55, 58));
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::BrightText, QColor(255, 120, 120));
    palette.setColor(QPalette::Light, QColor(75, 75, 80));
    palette.setColor(QPalette::Midlight, QColor(62, 62, 66));
    palette.setColor(QPalette::Mid, QColor(40, 40, 42));
    palette.setColor(QPalette::Dark, QColor(25, 25, 27));
    palette.setColor(QPalette::Shadow, QColor(10, 10, 10));
    palette.setColor(QPalette::Highlight, QColor(53, 110, 190));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Link, QColor(120, 170, 255));
    palette.setColor(QPalette::LinkVisited, QColor(190, 150, 255));
    // setColor without a group writes every group, so these disabled colours must come after the
    // general ones or they would be overwritten.
    for (QPalette::ColorRole role :
         {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::HighlightedText})
        palette.setColor(QPalette::Disabled, role, disabled);
    palette.setColor(QPalette::Disabled, QPalette::Highlight, QColor(70, 70, 74));
    return palette;
}

QPalette PaletteFor(TColourChoice choice, TDesktopScheme desktop, const QPalette& desktopPalette)
{
    // Starting from the desktop palette's own state means that following a desktop without a
    // preference returns that palette unchanged. With ccDark and a light desktop palette, dark
    // turns true, differs from the palette, and DarkPalette is returned.
    bool dark = IsDarkPalette(desktopPalette);
    if (choice == ccLight || (choice == ccFollowDesktop && desktop == dsLight))
        dark = false;
    else if (choice == ccDark || (choice == ccFollowDesktop && desktop == dsDark))
        dark = true;
    if (dark == IsDarkPalette(desktopPalette))
        return desktopPalette;
    return dark ? DarkPalette() : LightPalette();
}

void ApplyColourChoice(TColourChoice choice, TDesktopScheme desktop)
{
    // Static, so it is read once, before this function first sets a palette; later calls compare
    // with the desktop's colours, not with a palette set here.
    static const QPalette desktopPalette = QApplication::palette();
    const QPalette wanted = PaletteFor(choice, desktop, desktopPalette);
    if (wanted != QApplication::palette())
        QApplication::setPalette(wanted);
}

#pragma once

#include <QColor>
#include <QPalette>

// WCAG 2 relative luminance of a colour (0 black .. 1 white).
double RelativeLuminance(const QColor& colour);
// WCAG 2 contrast ratio of two colours, 1 to 21.
double ContrastRatio(const QColor& one, const QColor& other);

// The contrast text needs to be read by most (WCAG AA for body text).
inline constexpr double kReadableContrast = 4.5;

// `wanted` when it reads on `background`; else `wanted` taken toward black
// or white (whichever the background sets off better) just far enough.
QColor ReadableOn(const QColor& wanted, const QColor& background);

// `wanted` when it reads on `background`; else black or white, whichever
// reads better: for body text, which should not turn a washed-out grey.
QColor TextInkOn(const QColor& wanted, const QColor& background);

// The inks Strova writes in beside the palette's own, each readable on the
// palette's colour it is written on:
// field names in the card and the item editor, in the headers' blue,
QColor CaptionInk(const QPalette& palette, QPalette::ColorRole background = QPalette::Base);
// links,
QColor LinkInk(const QPalette& palette, QPalette::ColorRole background = QPalette::Base);
// and the card's small print (its dates), a quieter grey.
QColor QuietInk(const QPalette& palette, QPalette::ColorRole background = QPalette::Base);

#pragma once

#include <QList>
#include <QMargins>
#include <QRect>
#include <QSize>

class QScreen;
class QWidget;

// `window` (its outer frame) moved into `area`, and made smaller where it
// is wider or taller than the area.
QRect FittedInto(const QRect& window, const QRect& area);

// Where a window of `size` (its outer frame) goes beside `owner`: to its
// right, else to its left, else where it overlaps least; always inside `area`.
QRect BesideInArea(const QRect& owner, const QSize& size, const QRect& area);

// Where a stored window (its outer frame) goes among the screens' `areas`:
// where it was while it fits the area it lies on most and its title bar is
// on a screen, a window partly beyond an edge included; else fitted into
// that area (the nearest one when it is on none).
QRect RestoredPlace(const QRect& window, const QList<QRect>& areas);

// The screen `place` lies on most; the nearest one when it is on none.
QScreen* ScreenFor(const QRect& place);

// Keeps the top-level `window`, placed but perhaps not shown yet, on the
// screen it belongs to as RestoredPlace says.
void KeepOnItsScreen(QWidget& window);

// KeepOnItsScreen now and once more when `window` is first shown, when the
// desktop's frame around it is known.
void KeepOnItsScreenWhenShown(QWidget& window);

// Places the top-level `window` beside `owner`, on the owner's screen, title
// bar included (the owner's frame tells how large a frame the desktop gives).
void PlaceBeside(QWidget& window, const QWidget& owner);

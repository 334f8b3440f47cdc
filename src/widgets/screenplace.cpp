#include "screenplace.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <limits>

namespace {

// The desktop's frame around `window`: what it has now when shown, else
// what the same desktop gave `model`.
QMargins FrameOf(const QWidget& window, const QWidget& model)
{
    for (const QWidget* which : {&window, &model}) {
        if (!which->isVisible())
            continue;
        const QRect outer = which->frameGeometry();
        const QRect inner = which->geometry();
        return {inner.left() - outer.left(), inner.top() - outer.top(),
                outer.right() - inner.right(), outer.bottom() - inner.bottom()};
    }
    return {};
}

void SetFrame(QWidget& window, const QRect& outer, const QMargins& frame)
{
    const QRect inner = outer.marginsRemoved(frame);
    if (inner.size() != window.size())
        window.resize(inner.size());
    // move() places the frame's corner, as the desktop draws it; a window
    // never moved is left for the desktop to place.
    if (outer.topLeft() != window.pos())
        window.move(outer.topLeft());
}

// Fits its window again once it is shown and the desktop's frame around it
// is known: at once on some platforms, after the window manager has framed
// it (a move or resize of the window) under X11.
class TFitWhenShown : public QObject
{
public:
    explicit TFitWhenShown(QWidget& window) : QObject(&window) { window.installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != parent())
            return false;
        auto* window = static_cast<QWidget*>(watched);
        switch (event->type()) {
        case QEvent::Show:
            m_shown = true;
            // After the show has been handled, when the frame may be there.
            QTimer::singleShot(0, this, [this, window] { FitOnceFramed(*window); });
            break;
        case QEvent::Move:
        case QEvent::Resize:
            if (m_shown)
                FitOnceFramed(*window);
            break;
        default:
            break;
        }
        return false;
    }

private:
    void FitOnceFramed(QWidget& window)
    {
        if (m_done || !window.isVisible() || window.frameGeometry() == window.geometry())
            return;
        m_done = true;
        window.removeEventFilter(this);
        KeepOnItsScreen(window);
        deleteLater();
    }

    bool m_shown = false;
    bool m_done = false;
};

} // namespace

QRect FittedInto(const QRect& window, const QRect& area)
{
    const QSize size = window.size().boundedTo(area.size());
    const int x = std::clamp(window.x(), area.left(), area.left() + area.width() - size.width());
    const int y = std::clamp(window.y(), area.top(), area.top() + area.height() - size.height());
    return {QPoint(x, y), size};
}

QRect BesideInArea(const QRect& owner, const QSize& size, const QRect& area)
{
    const int gap = 8;
    const QRect right(QPoint(owner.right() + 1 + gap, owner.top()), size);
    const QRect left(QPoint(owner.left() - gap - size.width(), owner.top()), size);
    for (const QRect& place : {right, left}) {
        if (place.left() >= area.left() && place.right() <= area.right())
            return FittedInto(place, area);
    }
    // No room on either side: the side with more room, overlapping least.
    const int roomRight = area.right() - owner.right();
    const int roomLeft = owner.left() - area.left();
    QRect place = roomRight >= roomLeft ? right : left;
    return FittedInto(place, area);
}

namespace {

// The index of the area `place` lies on most, else of the nearest; -1 for none.
int AreaFor(const QRect& place, const QList<QRect>& areas)
{
    int best = -1, closest = -1;
    long long most = 0;
    int nearest = std::numeric_limits<int>::max();
    for (int i = 0; i < areas.size(); ++i) {
        const QRect common = areas[i].intersected(place);
        const long long shared = common.isEmpty() ? 0 : 1LL * common.width() * common.height();
        if (shared > most) {
            most = shared;
            best = i;
        }
        const int away = (areas[i].center() - place.center()).manhattanLength();
        if (away < nearest) {
            nearest = away;
            closest = i;
        }
    }
    return best >= 0 ? best : closest;
}

QList<QRect> ScreenAreas(bool available)
{
    QList<QRect> areas;
    for (const QScreen* screen : QGuiApplication::screens())
        areas << (available ? screen->availableGeometry() : screen->geometry());
    return areas;
}

} // namespace

QRect RestoredPlace(const QRect& window, const QList<QRect>& areas)
{
    const int index = AreaFor(window, areas);
    if (index < 0)
        return window;
    const QRect& area = areas[index];
    // The strip a user takes the window by.
    const QRect grip(window.topLeft(), QSize(std::min(window.width(), 200), 40));
    const bool reachable =
        std::any_of(areas.begin(), areas.end(), [&](const QRect& a) { return a.intersects(grip); });
    const bool fits = window.width() <= area.width() && window.height() <= area.height();
    return reachable && fits ? window : FittedInto(window, area);
}

QScreen* ScreenFor(const QRect& place)
{
    const int index = AreaFor(place, ScreenAreas(false));
    return index >= 0 ? QGuiApplication::screens().at(index) : nullptr;
}

void KeepOnItsScreen(QWidget& window)
{
    if (window.isMaximized() || window.isFullScreen())
        return;
    const QMargins frame = FrameOf(window, window);
    const QRect outer = QRect(window.pos(), window.size())
                            .marginsAdded(QMargins(0, 0, frame.left() + frame.right(),
                                                   frame.top() + frame.bottom()));
    SetFrame(window, RestoredPlace(outer, ScreenAreas(true)), frame);
}

void KeepOnItsScreenWhenShown(QWidget& window)
{
    KeepOnItsScreen(window);
    new TFitWhenShown(window);
}

void PlaceBeside(QWidget& window, const QWidget& owner)
{
    const QMargins frame = FrameOf(window, owner);
    const QRect ownerFrame = owner.frameGeometry();
    QScreen* screen = ScreenFor(ownerFrame);
    if (!screen)
        return;
    const QSize outer = window.size().grownBy(frame);
    SetFrame(window, BesideInArea(ownerFrame, outer, screen->availableGeometry()), frame);
}

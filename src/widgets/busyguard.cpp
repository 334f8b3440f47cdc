/*
 * Tracks whether a nested event loop is running and makes other work wait for its end. Modal
 * windows, seen through an event filter on the application, and live TScope objects both hold the
 * guard. Whatever changes either one notes the held state first and passes it to Update, which
 * acts only when that state has really changed.
 */
#include "busyguard.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QWidget>

TBusyGuard& TBusyGuard::Instance()
{
    static TBusyGuard* guard = new TBusyGuard; // lives as long as the program
    return *guard;
}

TBusyGuard::TBusyGuard()
{
    // Without an application object at the first Instance() call no filter is installed, and only
    // scopes can hold the guard.
    if (QCoreApplication* application = QCoreApplication::instance())
        application->installEventFilter(this);
}

bool TBusyGuard::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if ((type == QEvent::Show || type == QEvent::Hide) && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        if (widget->isWindow()) {
            const bool wasHeld = IsHeld();
            if (type == QEvent::Show && widget->isModal()) {
                // Covers a window destroyed without a Hide seen here; the unique connection keeps
                // a dialog shown repeatedly from being connected twice.
                connect(widget, &QObject::destroyed, this, &TBusyGuard::ModalGone,
                        Qt::UniqueConnection);
                m_modals.insert(widget);
            } else if (type == QEvent::Hide && !event->spontaneous()) {
                // (A minimised dialog stays shown, and its loop runs on.)
                m_modals.remove(widget);
            }
            Update(wasHeld);
        }
    }
    return QObject::eventFilter(watched, event);
}

void TBusyGuard::ModalGone(QObject* window)
{
    const bool wasHeld = IsHeld();
    m_modals.remove(window);
    Update(wasHeld);
}

void TBusyGuard::Update(bool wasHeld)
{
    const bool held = IsHeld();
    if (held == wasHeld)
        return;
    // Cleared before the signal, so slots of Changed already see IsEnding() as false.
    if (!held)
        m_ending = false;
    emit Changed(held);
    if (!held && !m_queued.empty() && !m_runQueued) {
        m_runQueued = true;
        QMetaObject::invokeMethod(this, &TBusyGuard::RunQueued, Qt::QueuedConnection);
    }
}

void TBusyGuard::RunQueued()
{
    m_runQueued = false;
    // Each waiting action runs on its own; one that makes the guard held
    // again leaves the rest for the next time it is free.
    while (!m_queued.empty() && !IsHeld()) {
        // Taken off the queue before it runs, since the action may itself call WhenFree and change
        // m_queued.
        auto [context, action] = std::move(m_queued.front());
        m_queued.erase(m_queued.begin());
        if (context)
            action();
    }
}

void TBusyGuard::WhenFree(QObject* context, std::function<void()> action)
{
    if (!IsHeld()) {
        action();
        return;
    }
    m_queued.emplace_back(context, std::move(action));
}

void TBusyGuard::RequestCancel()
{
    // m_ending is cleared only when a held guard becomes free, so setting it on a free one would
    // leave it standing.
    if (!IsHeld())
        return;
    m_ending = true;
    emit CancelRequested();
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return; // no windows
    if (QWidget* popup = QApplication::activePopupWidget())
        popup->close();
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible() || !window->isModal())
            continue;
        if (auto* dialog = qobject_cast<QDialog*>(window))
            dialog->reject();
        else
            window->close();
    }
}

TBusyGuard::TScope::TScope()
{
    TBusyGuard& guard = Instance();
    const bool wasHeld = guard.IsHeld();
    // A scope inside another takes the count from 1 to 2: held before and after, so Update emits
    // nothing.
    ++guard.m_scopes;
    guard.Update(wasHeld);
}

TBusyGuard::TScope::~TScope()
{
    TBusyGuard& guard = Instance();
    const bool wasHeld = guard.IsHeld();
    --guard.m_scopes;
    guard.Update(wasHeld);
}

#pragma once

#include <QObject>
#include <QPointer>
#include <QSet>

#include <functional>
#include <vector>

class QWidget;

// Held while something runs an event loop of its own: a modal dialog, a
// worker with its progress, the search walk. Meanwhile every other event
// still runs, so whatever could change or free what the running code uses
// (closing, locking, reading the file again, another command) waits until
// the guard is free again. One for the whole program: a modal window holds
// it for as long as it is shown; other nested loops hold a TScope.
class TBusyGuard : public QObject
{
    Q_OBJECT

public:
    static TBusyGuard& Instance();

    bool IsHeld() const { return m_scopes > 0 || !m_modals.isEmpty(); }
    // Held by a loop that is no modal window (a worker before its progress
    // shows, the search walk): the window takes input meanwhile.
    bool IsRunning() const { return m_scopes > 0; }
    // Runs `action` once the guard is free: now when it is, else after the
    // event that frees it, and only when it is still free then (a modal
    // window's loop ends after the window hides, and what follows it may
    // show another). Nothing runs once `context` is gone.
    void WhenFree(QObject* context, std::function<void()> action);
    // Asks what is running to end soon: every modal dialog is cancelled,
    // an open popup menu closes, workers stop as after Cancel. Until the guard is free again,
    // IsEnding() says so, and what ends says nothing more to the user.
    void RequestCancel();
    bool IsEnding() const { return m_ending; }

    // Held for its lifetime.
    class TScope
    {
    public:
        TScope();
        ~TScope();
        TScope(const TScope&) = delete;
        TScope& operator=(const TScope&) = delete;
    };

signals:
    void Changed(bool held);
    void CancelRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TBusyGuard();
    void Update(bool wasHeld);
    void RunQueued();
    void ModalGone(QObject* window);

    int m_scopes = 0;
    QSet<QObject*> m_modals; // modal windows on view
    std::vector<std::pair<QPointer<QObject>, std::function<void()>>> m_queued;
    bool m_runQueued = false;
    bool m_ending = false;
};

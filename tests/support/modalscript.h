#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <functional>

// Answers the modal windows a test provokes, in order: each step waits for a
// modal widget its test accepts, then acts on it. Whatever is left modal after
// the steps, or after ten seconds, is closed so no test can hang.
class TModalScript : public QObject
{
public:
    using TTest = std::function<bool(QWidget*)>;
    using TAction = std::function<void(QWidget*)>;

    TModalScript()
    {
        m_clock.start();
        connect(&m_timer, &QTimer::timeout, this, [this] { Poll(); });
        m_timer.start(10);
    }

    // A step for a modal widget of class T (and, when given, that name).
    template <class T> TModalScript& On(TAction action, const QString& name = QString())
    {
        m_steps.push_back({[name](QWidget* w) {
                               return qobject_cast<T*>(w) &&
                                      (name.isEmpty() || w->objectName() == name);
                           },
                           std::move(action)});
        return *this;
    }

    int Remaining() const { return int(m_steps.size()); }

private:
    void Poll()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || m_busy.contains(modal))
            return;
        if (!m_steps.isEmpty() && m_steps.first().first(modal)) {
            // Run from a timer of its own: the polling timer is not delivered
            // again while its own handler runs, and a step may open the next
            // modal window.
            auto action = m_steps.takeFirst().second;
            m_busy.append(modal);
            QTimer::singleShot(0, this, [this, action, modal] {
                action(modal);
                m_busy.removeOne(modal);
            });
        } else if (m_steps.isEmpty() || m_clock.elapsed() > 10000) {
            modal->close();
        }
    }

    QTimer m_timer;
    QElapsedTimer m_clock;
    QList<QPair<TTest, TAction>> m_steps;
    QList<QWidget*> m_busy;
};

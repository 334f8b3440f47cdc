#include "copyfeedback.h"

#include "clipboard.h"

#include <QTimer>

#include <utility>

TCopyFeedback::TCopyFeedback(QObject* parent) : QObject(parent), m_ticker(new QTimer(this))
{
    m_ticker->setSingleShot(true);
    m_ticker->setTimerType(Qt::PreciseTimer);
    connect(m_ticker, &QTimer::timeout, this, &TCopyFeedback::Tick);
    ListenToClipboardClearing(this, [this](bool cleared) {
        if (!std::exchange(m_counting, false))
            return;
        m_ticker->stop();
        // Replaced by something else meanwhile: the copy is no longer ours to speak of.
        emit Say(cleared ? tr("Clipboard cleared") : QString(), false);
    });
}

void TCopyFeedback::Copied(const QString& what)
{
    m_what = what.isEmpty() ? tr("Text") : what;
    m_counting = ClipboardClearsIn().count() > 0;
    if (!m_counting) {
        m_ticker->stop();
        emit Say(tr("%1 copied").arg(m_what), false);
        return;
    }
    Tick();
}

void TCopyFeedback::Stop()
{
    m_counting = false;
    m_ticker->stop();
}

void TCopyFeedback::Tick()
{
    const qint64 left = ClipboardClearsIn().count();
    if (!m_counting || left <= 0)
        return;
    // Whole seconds, rounded up: "1 s" stands until the clearing.
    const qint64 seconds = (left + 999) / 1000;
    emit Say(tr("%1 copied \u2014 clears in %2 s").arg(m_what).arg(seconds), true);
    // The next figure is due when the count passes the next whole second.
    m_ticker->start(int(left - (seconds - 1) * 1000));
}

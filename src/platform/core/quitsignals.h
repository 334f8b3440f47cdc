#pragma once

#include <QObject>

class QSocketNotifier;

// The signals with which a desktop session, a terminal or `kill` ask a
// program to end (SIGTERM, SIGHUP, SIGINT), heard in the event loop instead
// of ending the process at once, so that it can end the way it does when
// the session ends: state written, companion copy removed. One at a time;
// while it lives, those signals no longer end the process by themselves.
class TQuitSignals : public QObject
{
    Q_OBJECT

public:
    explicit TQuitSignals(QObject* parent = nullptr);
    ~TQuitSignals() override;
    TQuitSignals(const TQuitSignals&) = delete;
    TQuitSignals& operator=(const TQuitSignals&) = delete;

signals:
    void Received(int signal);

private:
    void Read();

    QSocketNotifier* m_notifier = nullptr;
};

#pragma once

#include <QObject>

class QDBusMessage;

// Hears the desktop say that its user has left: the screen saver started
// (freedesktop and GNOME, on the session bus), this login session locked,
// or the machine about to sleep (logind, on the system bus). A bus or
// service that is not there is simply not heard.
class TDeskWatcher : public QObject
{
    Q_OBJECT

public:
    explicit TDeskWatcher(QObject* parent = nullptr);

signals:
    void Left();

private slots:
    void ScreenSaverChanged(bool active);
    void SleepComing(bool starting);
    void SessionLocked();
    void SessionFound(const QDBusMessage& reply);
};

#pragma once

#include <QDBusMessage>
#include <QKeySequence>
#include <QObject>
#include <QString>
#include <QVariantMap>

// The hot key of a Wayland desktop that offers the GlobalShortcuts portal
// (KDE Plasma, GNOME): Strova proposes the key, the desktop asks the user to
// confirm it (or choose another), and says when it is pressed, whatever
// window has the focus.
class TPortalHotKey : public QObject
{
    Q_OBJECT

public:
    explicit TPortalHotKey(QObject* parent = nullptr);
    ~TPortalHotKey() override;

    static bool Offered();
    // The trigger the portal is proposed for `key`, in the notation of the
    // freedesktop shortcuts ("CTRL+ALT+v"); empty for no key.
    static QString Trigger(const QKeySequence& key);

    void Register(const QKeySequence& key);
    void Unregister();
    bool IsRegistered() const { return m_bound; }

signals:
    void Pressed();
    void Refused(const QString& why);

private slots:
    // Activated(o session, s id, t timestamp, a{sv} options).
    void Activated(const QDBusMessage& signal);

private:
    void Bind();
    void Fail(const QString& why);

    QKeySequence m_key;
    QString m_session;
    bool m_creating = false;
    bool m_bound = false;
};

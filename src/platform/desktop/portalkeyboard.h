#pragma once

#include "keyboard.h"

#include <QDBusPendingCall>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>

class TPortalRequest;

// The keyboard of GNOME and KDE on Wayland: the desktop's RemoteDesktop
// portal, which presses keys by keysym after the user has allowed it once.
// A session is started for the life of an open database.
class TPortalKeyboard : public QObject, public TKeyboard
{
    Q_OBJECT

public:
    explicit TPortalKeyboard(QObject* parent = nullptr);
    ~TPortalKeyboard() override;

    // Whether the session's portal can press keys; when not, `missing`
    // says why.
    static bool Offered(QString& missing);

    // Asks for a session; the user is asked unless `restoreToken` (from an
    // earlier Started) still holds. Started or Refused follow.
    void Start(const QString& restoreToken);
    void Stop();
    bool IsStarted() const { return !m_session.isEmpty() && m_started; }

    void End() override;
    void SendKey(int virtualKey, bool down, bool extended) override;
    bool TypeCharacter(char32_t character, int count) override;
    bool IsToggled(int virtualKey) override;
    void SetToggled(int virtualKey, bool on) override;
    void Settle() override;
    void Pause(int milliseconds) override;

signals:
    // The session runs; the token lets the next one start without asking.
    void Started(const QString& restoreToken);
    void Refused(const QString& why);

private slots:
    // The desktop ended the session (the user revoked it).
    void SessionClosed();

private:
    void Await(TPortalRequest* request);
    void Step(uint response, const QVariantMap& results);
    void SelectDevices();
    void StartSession();
    void Fail(const QString& why);
    void Keysym(uint32_t keysym, bool down);

    enum class TStage { Idle, Creating, Selecting, Starting };
    TStage m_stage = TStage::Idle;
    TPortalRequest* m_request = nullptr; // the request under way; it deletes itself
    QString m_session;
    QString m_restoreToken;
    bool m_started = false;
    uint m_version = 1;
    // Keysyms pressed and not yet released, released by End.
    QList<uint32_t> m_down;
    std::optional<QDBusPendingCall> m_last;
};

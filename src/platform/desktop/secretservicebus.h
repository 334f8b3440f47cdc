#pragma once

#include "secretprovider.h"

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <QHash>
#include <QMap>

#include <memory>

class QDBusServiceWatcher;
class TSecretTransport;

// The freedesktop Secret Service (version 0.2) on the session bus: the name
// org.freedesktop.secrets and the objects under /org/freedesktop/secrets,
// speaking for a TSecretProvider. Sessions belong to the connection that
// opened them and end with it; a secret goes only to the connection that
// asked for it, in its own session.
class TSecretServiceBus : public QDBusVirtualObject
{
    Q_OBJECT

public:
    explicit TSecretServiceBus(TSecretProvider& provider, QObject* parent = nullptr);
    ~TSecretServiceBus() override;

    enum class TStart
    {
        Started,
        // Another program owns the name; nothing was taken from it.
        NameTaken,
        NoBus
    };
    // Offers the service; `takeOver` asks the bus to hand the name over
    // from the program holding it (which that program may refuse).
    TStart Start(bool takeOver = false);
    void Stop();
    bool IsRunning() const { return m_running; }
    // The program that owns the name while Strova does not: its executable
    // or, failing that, its bus name; empty when no one does.
    QString NameOwner() const;
    // The plain session is refused: secrets travel encrypted only.
    void SetOnlyEncrypted(bool only) { m_onlyEncrypted = only; }

    QString introspect(const QString& path) const override;
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

signals:
    // Another program took the name over.
    void NameLost();

private:
    struct TTarget;
    struct TSession;
    struct TPrompt;
    struct TReading;

    TTarget Parse(const QString& path) const;
    TSecretCaller Caller(const QDBusMessage& message);
    void HandleService(const QDBusMessage& message);
    void HandleCollection(const QDBusMessage& message, const TTarget& target);
    void HandleItem(const QDBusMessage& message, const TTarget& target);
    void HandleSession(const QDBusMessage& message, const TTarget& target);
    void HandlePrompt(const QDBusMessage& message, const TTarget& target);
    void HandleProperties(const QDBusMessage& message, const TTarget& target);
    QVariantMap Properties(const TTarget& target) const;
    void OpenSession(const QDBusMessage& message);
    void SearchItems(const QDBusMessage& message);
    void Unlock(const QDBusMessage& message);
    void Lock(const QDBusMessage& message);
    void GetSecrets(const QDBusMessage& message);
    void ReadNext(const std::shared_ptr<TReading>& reading);
    void UnlockNext(const QString& id, const std::shared_ptr<TPrompt>& prompt);
    void CreateItem(const QDBusMessage& message, const TTarget& target);
    void GetSecret(const QDBusMessage& message, const TTarget& target);
    void SetSecret(const QDBusMessage& message, const TTarget& target);
    QList<QDBusObjectPath> MatchingItems(const QString& collection,
                                         const QMap<QString, QString>& wanted) const;
    // The session `path` names, when it is the caller's.
    const TSecretTransport* SessionOf(const QDBusMessage& message, const QString& path) const;
    void Reply(const QDBusMessage& message, const QVariantList& arguments = {});
    void Fail(const QDBusMessage& message, TSecretStatus status);
    void Error(const QDBusMessage& message, const QString& name, const QString& text);
    void EmitSignal(const QString& path, const QString& interface, const QString& name,
                    const QVariantList& arguments);
    void EmitItemsChanged(const QString& collection);
    // The collections that came and went since they were last announced.
    void AnnounceCollections();
    void ClientGone(const QString& connection);
    void CompletePrompt(const QString& id, bool dismissed, const QVariant& result);

    static QString CollectionPath(const QString& collection);
    static QString ItemPath(const QString& collection, const QString& item);

    TSecretProvider& m_provider;
    QDBusConnection m_bus;
    QDBusServiceWatcher* m_clients = nullptr;
    bool m_running = false;
    bool m_onlyEncrypted = false;
    QHash<QString, std::shared_ptr<TSession>> m_sessions;
    QHash<QString, std::shared_ptr<TPrompt>> m_prompts;
    QHash<QString, TSecretCaller> m_callers;
    quint64 m_nextObject = 0;
    QStringList m_announced;
};

#pragma once

#include "optionsdialog.h"
#include "secretaccesslist.h"
#include "secretprovider.h"

#include <deque>

class TDatabaseSession;
class TGroupObject;
class TItemObject;
class TRepository;
class TSecretServiceBus;

// Strova as the desktop's keyring: the collection of the chosen database
// is the items of its Secret Service group. It reads through the session
// and changes only through the database's one writer, so that what other
// programs keep is saved, reloaded and merged like any other change.
class TSecretServiceHost : public TSecretProvider
{
    Q_OBJECT

public:
    // The remembered answers live in `settingsFile`; questions are asked
    // over `dialogParent`.
    TSecretServiceHost(TDatabaseSession& session, std::function<QString()> settingsFile,
                       std::function<QWidget*()> dialogParent, QObject* parent = nullptr);
    ~TSecretServiceHost() override;

    // Starts, changes or stops the service as the options say.
    void Apply(const TSecretServiceOptions& options);
    bool IsRunning() const;
    // The program that holds the service's name instead (empty: none).
    QString OtherProvider() const;
    // Takes the name from the other provider for this run; false when it
    // keeps it.
    bool TakeOver();
    // The list of programs always allowed, where answers are taken back.
    void ShowAccessList(QWidget* parent);

    QStringList Collections() const override;
    QString Alias(const QString& name) const override;
    TSecretStatus SetAlias(const QString& name, const QString& collection) override;
    std::optional<TSecretProperties> Collection(const QString& collection) const override;
    bool IsLocked(const QString& collection) const override;
    QStringList Items(const QString& collection) const override;
    std::optional<TSecretProperties> Item(const QString& collection,
                                          const QString& item) const override;
    void ReadSecret(const TSecretCaller& caller, const QString& collection, const QString& item,
                    TReadDone done) override;
    TSecretStatus WriteSecret(const TSecretCaller& caller, const QString& collection,
                              const QString& item, const TSecretPayload& payload) override;
    TSecretStatus ChangeItem(const TSecretCaller& caller, const QString& collection,
                             const QString& item, const TSecretProperties& properties) override;
    TSecretStatus CreateItem(const TSecretCaller& caller, const QString& collection,
                             const TSecretProperties& properties, const TSecretPayload& payload,
                             bool replace, QString& item) override;
    TSecretStatus DeleteItem(const TSecretCaller& caller, const QString& collection,
                             const QString& item) override;
    TSecretStatus SetCollectionLabel(const QString& collection, const QString& label) override;
    void Unlock(const QString& collection, std::function<void(bool unlocked)> done) override;
    void Lock(const QString& collection) override;

signals:
    // The service started, stopped or lost its name.
    void StateChanged();

private:
    // The open database when it is the chosen one, readable now.
    TRepository* Database() const;
    TGroupObject* Group() const;
    TItemObject* FindItem(const QString& collection, const QString& item) const;
    QString CollectionId() const;
    TSecretStatus Change(TItemObject& item, const TSecretProperties* properties,
                         const TSecretPayload* payload);
    void WatchEditor();
    bool InGroup(const TItemObject* item) const;
    void Deliver(const QString& collection, const QString& item, const TReadDone& done);
    void AskNext();
    void Ask();
    void RememberCreator(const TSecretCaller& caller, const QString& collection,
                         const QString& item);
    void ReadAccess();
    void WriteAccess();

    struct TQuestion
    {
        TSecretCaller caller;
        QString collection;
        QString item;
        TReadDone done;
    };

    TDatabaseSession& m_session;
    std::function<QString()> m_settingsFile;
    std::function<QWidget*()> m_dialogParent;
    TSecretAccessList m_access;
    std::deque<TQuestion> m_questions;
    bool m_asking = false;
    TSecretServiceOptions m_options;
    TSecretServiceBus* m_bus = nullptr;
    // The collection's id while the chosen database is open; kept for
    // telling the bus that it went.
    QString m_shownCollection;
    QString m_removing;
};

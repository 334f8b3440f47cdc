#pragma once

#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The program on the other end of a bus connection, as far as it can be
// told: its process, the executable file that process runs and its
// command line (empty where they cannot be read).
struct TSecretCaller
{
    QString connection;
    uint processId = 0;
    QString executable;
    // Which file the process runs (device, inode, size, time): another
    // file put at the same path is another program.
    QString executableIdentity;
    QString commandLine;
};

// What a collection or an item shows of itself; times in seconds since 1970.
struct TSecretProperties
{
    QString label;
    QMap<QString, QString> attributes;
    qulonglong created = 0;
    qulonglong modified = 0;
};

struct TSecretPayload
{
    QByteArray value;
    QString contentType;
};

enum class TSecretStatus
{
    Ok,
    NoSuchObject,
    Locked,
    Denied,
    Failed
};

// The keeper of the secrets the bus service offers: collections and their
// items by their ids (the last elements of their object paths). Everything
// is asked on the window's thread; what needs the user (an unlock, the
// access question) answers later through its callback.
class TSecretProvider : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    virtual QStringList Collections() const = 0;
    // The collection an alias names; empty for none.
    virtual QString Alias(const QString& name) const = 0;
    virtual TSecretStatus SetAlias(const QString& name, const QString& collection) = 0;
    virtual std::optional<TSecretProperties> Collection(const QString& collection) const = 0;
    virtual bool IsLocked(const QString& collection) const = 0;
    // The items of an unlocked collection (none while it is locked).
    virtual QStringList Items(const QString& collection) const = 0;
    virtual std::optional<TSecretProperties> Item(const QString& collection,
                                                  const QString& item) const = 0;

    using TReadDone = std::function<void(TSecretStatus, const TSecretPayload&)>;
    // Hands the item's secret to `done`, once the user allowed the caller
    // to have it where that is asked.
    virtual void ReadSecret(const TSecretCaller& caller, const QString& collection,
                            const QString& item, TReadDone done) = 0;
    virtual TSecretStatus WriteSecret(const TSecretCaller& caller, const QString& collection,
                                      const QString& item, const TSecretPayload& payload) = 0;
    // The label and the attributes of `properties` (the times are the item's).
    virtual TSecretStatus ChangeItem(const TSecretCaller& caller, const QString& collection,
                                     const QString& item, const TSecretProperties& properties) = 0;
    // `replace`: an item with the same attributes takes the new values.
    virtual TSecretStatus CreateItem(const TSecretCaller& caller, const QString& collection,
                                     const TSecretProperties& properties,
                                     const TSecretPayload& payload, bool replace,
                                     QString& item) = 0;
    virtual TSecretStatus DeleteItem(const TSecretCaller& caller, const QString& collection,
                                     const QString& item) = 0;
    virtual TSecretStatus SetCollectionLabel(const QString& collection, const QString& label) = 0;

    // Asks the user to unlock the collection; `done` says whether it is.
    virtual void Unlock(const QString& collection, std::function<void(bool unlocked)> done) = 0;
    virtual void Lock(const QString& collection) = 0;

signals:
    void CollectionsChanged();
    // Its label, or its locked state.
    void CollectionChanged(const QString& collection);
    void ItemCreated(const QString& collection, const QString& item);
    void ItemChanged(const QString& collection, const QString& item);
    void ItemDeleted(const QString& collection, const QString& item);
};

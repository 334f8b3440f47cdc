#include "secretservicehost.h"

#include "databaseeditor.h"
#include "databasesession.h"
#include "daycount.h"
#include "groupkinds.h"
#include "model.h"
#include "secretrecord.h"
#include "secretservicebus.h"

#include <QDateTime>
#include <QFileInfo>
#include <QTimer>

namespace {

const QString kDefaultAlias = QStringLiteral("default");

qulonglong Seconds(double days)
{
    const qint64 seconds = daycount::ToDateTime(days).toSecsSinceEpoch();
    return seconds > 0 ? qulonglong(seconds) : 0;
}

QString CanonicalPath(const QString& path)
{
    const QFileInfo file(path);
    const QString canonical = file.canonicalFilePath();
    return canonical.isEmpty() ? file.absoluteFilePath() : canonical;
}

} // namespace

TSecretServiceHost::TSecretServiceHost(TDatabaseSession& session, QObject* parent)
    : TSecretProvider(parent), m_session(session)
{
    WatchEditor();
    // Whatever opens, closes, locks or reloads the database changes what
    // the collection shows.
    auto collectionChanged = [this] {
        const QString shown = Collections().value(0);
        if (shown != m_shownCollection) {
            m_shownCollection = shown;
            emit CollectionsChanged();
        }
        if (!shown.isEmpty())
            emit CollectionChanged(shown);
    };
    connect(&m_session, &TDatabaseSession::Opened, this, collectionChanged);
    connect(&m_session, &TDatabaseSession::Closed, this, collectionChanged);
    connect(&m_session, &TDatabaseSession::LockChanged, this, collectionChanged);
    connect(&m_session, &TDatabaseSession::Reloaded, this, collectionChanged);
    connect(&m_session, &TDatabaseSession::GroupsChanged, this, collectionChanged);
}

TSecretServiceHost::~TSecretServiceHost()
{
    delete m_bus;
}

void TSecretServiceHost::WatchEditor()
{
    TDatabaseEditor* editor = m_session.Editor();
    connect(editor, &TDatabaseEditor::ItemAdded, this, [this](TItemObject* item) {
        if (InGroup(item))
            emit ItemCreated(CollectionId(), SecretItemId(item->Key));
    });
    connect(editor, &TDatabaseEditor::ItemChanged, this, [this](TItemObject* item) {
        if (InGroup(item))
            emit ItemChanged(CollectionId(), SecretItemId(item->Key));
    });
    connect(editor, &TDatabaseEditor::ItemAboutToBeRemoved, this, [this](TItemObject* item) {
        m_removing = InGroup(item) ? SecretItemId(item->Key) : QString();
    });
    connect(editor, &TDatabaseEditor::ItemRemoved, this, [this] {
        if (!m_removing.isEmpty())
            emit ItemDeleted(CollectionId(), std::exchange(m_removing, QString()));
    });
    auto groupChanged = [this] {
        if (!CollectionId().isEmpty())
            emit CollectionChanged(CollectionId());
    };
    connect(editor, &TDatabaseEditor::GroupAdded, this, groupChanged);
    connect(editor, &TDatabaseEditor::GroupChanged, this, groupChanged);
    connect(editor, &TDatabaseEditor::GroupRemoved, this, groupChanged);
}

void TSecretServiceHost::Apply(const TSecretServiceOptions& options)
{
    m_options = options;
    if (!options.enabled) {
        if (m_bus) {
            delete m_bus;
            m_bus = nullptr;
            emit StateChanged();
        }
        return;
    }
    if (!m_bus) {
        m_bus = new TSecretServiceBus(*this, this);
        connect(m_bus, &TSecretServiceBus::NameLost, this, &TSecretServiceHost::StateChanged);
    }
    m_bus->SetOnlyEncrypted(options.encryptedOnly);
    if (!m_bus->IsRunning())
        m_bus->Start();
    m_shownCollection = Collections().value(0);
    emit CollectionsChanged();
    emit StateChanged();
}

bool TSecretServiceHost::IsRunning() const
{
    return m_bus && m_bus->IsRunning();
}

QString TSecretServiceHost::OtherProvider() const
{
    return m_bus && !m_bus->IsRunning() ? m_bus->NameOwner() : QString();
}

bool TSecretServiceHost::TakeOver()
{
    if (!m_bus)
        return false;
    const bool taken = m_bus->Start(true) == TSecretServiceBus::TStart::Started;
    emit StateChanged();
    return taken;
}

QString TSecretServiceHost::CollectionId() const
{
    QString path = m_options.database;
    if (path.isEmpty() && m_session.Repository())
        path = m_session.Repository()->FileName;
    if (!m_options.enabled || path.isEmpty())
        return {};
    // The database file's name, in the letters an object path takes.
    QString id;
    for (const QChar c : QFileInfo(path).completeBaseName())
        id += (c.isLetterOrNumber() && c.unicode() < 0x80) ? c : QChar(QLatin1Char('_'));
    return id.isEmpty() ? QStringLiteral("strova") : id;
}

TRepository* TSecretServiceHost::Database() const
{
    TRepository* repository = m_session.Repository();
    if (!m_options.enabled || !repository || m_session.IsLocked())
        return nullptr;
    if (!m_options.database.isEmpty() &&
        CanonicalPath(repository->FileName) != CanonicalPath(m_options.database))
        return nullptr;
    return repository;
}

TGroupObject* TSecretServiceHost::Group() const
{
    TRepository* repository = Database();
    if (!repository)
        return nullptr;
    const QString name = m_options.group.toUpper();
    for (const auto& group : *repository->Groups())
        if (FromStored(group->Name).toUpper() == name)
            return group.get();
    return nullptr;
}

bool TSecretServiceHost::InGroup(const TItemObject* item) const
{
    return item && item->Group && item->Group == Group();
}

TItemObject* TSecretServiceHost::FindItem(const QString& collection, const QString& item) const
{
    if (collection != CollectionId())
        return nullptr;
    TGroupObject* group = Group();
    if (!group)
        return nullptr;
    for (const auto& each : group->Items)
        if (SecretItemId(each->Key) == item)
            return each.get();
    return nullptr;
}

QStringList TSecretServiceHost::Collections() const
{
    const QString id = CollectionId();
    return id.isEmpty() ? QStringList() : QStringList{id};
}

QString TSecretServiceHost::Alias(const QString& name) const
{
    return name == kDefaultAlias ? CollectionId() : QString();
}

TSecretStatus TSecretServiceHost::SetAlias(const QString& name, const QString& collection)
{
    // One collection: "default" is it, and there is no other alias.
    return name == kDefaultAlias && collection == CollectionId() ? TSecretStatus::Ok
                                                                 : TSecretStatus::Failed;
}

std::optional<TSecretProperties> TSecretServiceHost::Collection(const QString& collection) const
{
    if (collection.isEmpty() || collection != CollectionId())
        return std::nullopt;
    TSecretProperties properties;
    if (TRepository* repository = Database()) {
        properties.label = FromStored(repository->Title);
        properties.created = Seconds(repository->Created);
        if (TGroupObject* group = Group()) {
            properties.modified = Seconds(group->Created);
            for (const auto& item : group->Items)
                properties.modified = std::max(properties.modified, Seconds(item->Modified));
        }
    } else {
        properties.label = QFileInfo(m_options.database).completeBaseName();
    }
    return properties;
}

bool TSecretServiceHost::IsLocked(const QString& collection) const
{
    return collection != CollectionId() || !Database();
}

QStringList TSecretServiceHost::Items(const QString& collection) const
{
    QStringList items;
    if (collection != CollectionId())
        return items;
    if (TGroupObject* group = Group())
        for (const auto& item : group->Items)
            items << SecretItemId(item->Key);
    return items;
}

std::optional<TSecretProperties> TSecretServiceHost::Item(const QString& collection,
                                                          const QString& item) const
{
    const TItemObject* found = FindItem(collection, item);
    if (!found)
        return std::nullopt;
    const TSecretRecord record = ReadSecretRecord(*found, false);
    TSecretProperties properties;
    properties.label = record.label;
    properties.attributes = record.attributes;
    properties.created = Seconds(found->Created);
    properties.modified = Seconds(found->Modified);
    return properties;
}

void TSecretServiceHost::ReadSecret(const TSecretCaller&, const QString& collection,
                                    const QString& item, TReadDone done)
{
    if (IsLocked(collection)) {
        done(TSecretStatus::Locked, {});
        return;
    }
    const TItemObject* found = FindItem(collection, item);
    if (!found) {
        done(TSecretStatus::NoSuchObject, {});
        return;
    }
    TSecretRecord record = ReadSecretRecord(*found, true);
    TSecretPayload payload{record.secret, record.contentType};
    record.secret.fill('\0');
    done(TSecretStatus::Ok, payload);
    payload.value.fill('\0');
}

TSecretStatus TSecretServiceHost::Change(TItemObject& item, const TSecretProperties* properties,
                                         const TSecretPayload* payload)
{
    TItemObject edited(item.Group);
    edited.Assign(item);
    TSecretRecord record = ReadSecretRecord(item, true);
    if (properties) {
        record.label = properties->label;
        record.attributes = properties->attributes;
    }
    if (payload) {
        record.secret = payload->value;
        record.contentType = payload->contentType;
    }
    const bool written = WriteSecretRecord(edited, record);
    record.secret.fill('\0');
    if (!written || !m_session.Editor()->ChangeItem(item, edited))
        return TSecretStatus::Failed;
    return TSecretStatus::Ok;
}

TSecretStatus TSecretServiceHost::WriteSecret(const TSecretCaller&, const QString& collection,
                                              const QString& item, const TSecretPayload& payload)
{
    if (IsLocked(collection))
        return TSecretStatus::Locked;
    TItemObject* found = FindItem(collection, item);
    return found ? Change(*found, nullptr, &payload) : TSecretStatus::NoSuchObject;
}

TSecretStatus TSecretServiceHost::ChangeItem(const TSecretCaller&, const QString& collection,
                                             const QString& item,
                                             const TSecretProperties& properties)
{
    if (IsLocked(collection))
        return TSecretStatus::Locked;
    TItemObject* found = FindItem(collection, item);
    return found ? Change(*found, &properties, nullptr) : TSecretStatus::NoSuchObject;
}

TSecretStatus TSecretServiceHost::CreateItem(const TSecretCaller&, const QString& collection,
                                             const TSecretProperties& properties,
                                             const TSecretPayload& payload, bool replace,
                                             QString& item)
{
    if (IsLocked(collection))
        return TSecretStatus::Locked;
    TGroupObject* group = Group();
    if (!group) {
        std::unique_ptr<TGroupObject> made = MakeGroupOfKind(TGroupKind::SecretService);
        made->SetName(ToStored(m_options.group));
        group = m_session.Editor()->AddGroup(std::move(made));
        if (!group)
            return TSecretStatus::Failed;
    }
    if (!HoldsSecretRecords(*group))
        return TSecretStatus::Failed;
    if (replace) {
        for (const auto& each : group->Items) {
            if (ReadSecretRecord(*each, false).attributes != properties.attributes)
                continue;
            const TSecretStatus status = Change(*each, &properties, &payload);
            if (status == TSecretStatus::Ok)
                item = SecretItemId(each->Key);
            return status;
        }
    }
    auto fresh = std::make_unique<TItemObject>(group);
    fresh->Key = TItemObject::FreeKey(QDateTime::currentDateTime(), *group);
    TSecretRecord record{properties.label, properties.attributes, payload.value,
                         payload.contentType};
    const bool written = WriteSecretRecord(*fresh, record);
    record.secret.fill('\0');
    if (!written)
        return TSecretStatus::Failed;
    TItemObject* added = m_session.Editor()->AddItem(*group, std::move(fresh));
    if (!added)
        return TSecretStatus::Failed;
    item = SecretItemId(added->Key);
    return TSecretStatus::Ok;
}

TSecretStatus TSecretServiceHost::DeleteItem(const TSecretCaller&, const QString& collection,
                                             const QString& item)
{
    if (IsLocked(collection))
        return TSecretStatus::Locked;
    TItemObject* found = FindItem(collection, item);
    if (!found)
        return TSecretStatus::NoSuchObject;
    return m_session.Editor()->RemoveItem(*found, m_session.DataFolder) ? TSecretStatus::Ok
                                                                        : TSecretStatus::Failed;
}

TSecretStatus TSecretServiceHost::SetCollectionLabel(const QString&, const QString&)
{
    // The label is the database's title, which is Strova's user's to change.
    return TSecretStatus::Denied;
}

void TSecretServiceHost::Unlock(const QString& collection, std::function<void(bool)> done)
{
    // Asked after the prompt's reply has gone, in the window's own dialog.
    QTimer::singleShot(0, this, [this, collection, done = std::move(done)] {
        if (collection != CollectionId()) {
            done(false);
            return;
        }
        TRepository* open = m_session.Repository();
        const bool chosen =
            open && (m_options.database.isEmpty() ||
                     CanonicalPath(open->FileName) == CanonicalPath(m_options.database));
        if (chosen && m_session.IsLocked())
            m_session.Unlock();
        else if (!chosen && !m_options.database.isEmpty())
            m_session.Open(m_options.database);
        done(!IsLocked(collection));
    });
}

void TSecretServiceHost::Lock(const QString& collection)
{
    if (collection == CollectionId() && Database())
        m_session.Lock();
}

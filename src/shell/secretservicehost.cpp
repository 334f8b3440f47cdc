/*
 * Serves one database group to other programs as a collection of secrets. Requests name a
 * collection and an item by id; each call looks both up afresh in the session, so a lock or a
 * closed database takes effect at once. A read that no remembered answer allows waits in a queue
 * that puts one question at a time to the user, while changes go through the session's editor,
 * whose signals come back here and are passed on as signals of the collection. The remembered
 * answers are loaded when the service is switched on and written back after they change.
 */
#include "secretservicehost.h"

#include "busyguard.h"
#include "databaseeditor.h"
#include "databasesession.h"
#include "daycount.h"
#include "groupkinds.h"
#include "model.h"
#include "secretaccessdialog.h"
#include "secretaccesslistdialog.h"
#include "secretrecord.h"
#include "secretservicebus.h"
#include "settings.h"

#include <QDateTime>
#include <QFileInfo>
#include <QTimer>

namespace {

const QString kDefaultAlias = QStringLiteral("default");
// ReadAccess and WriteAccess share this place in the settings file. Under another name, the
// answers already stored would no longer be found.
const QString kAccessSection = QStringLiteral("SecretServiceAccess");
const QString kAccessKey = QStringLiteral("Entries");
// A command line is shown this long at most.
constexpr int kShownCommandLine = 300;

// Turns a stored day count into seconds since 1970. An earlier date gives a negative number, which
// would become a huge one when cast to unsigned, so it is returned as 0.
qulonglong Seconds(double days)
{
    const qint64 seconds = daycount::ToDateTime(days).toSecsSinceEpoch();
    return seconds > 0 ? qulonglong(seconds) : 0;
}

// Resolves links, so that two ways to write one path compare equal. A file that does not exist has
// no canonical path; its absolute path is used then.
QString CanonicalPath(const QString& path)
{
    const QFileInfo file(path);
    const QString canonical = file.canonicalFilePath();
    return canonical.isEmpty() ? file.absoluteFilePath() : canonical;
}

} // namespace

TSecretServiceHost::TSecretServiceHost(TDatabaseSession& session,
                                       std::function<QString()> settingsFile,
                                       std::function<QWidget*()> dialogParent, QObject* parent)
    : TSecretProvider(parent), m_session(session), m_settingsFile(std::move(settingsFile)),
      m_dialogParent(std::move(dialogParent))
{
    WatchEditor();
    // Whatever opens, closes, locks or reloads the database changes what
    // the collection shows.
    auto collectionChanged = [this] {
        // There is at most one collection, so value(0) is its id, or an empty text when there is
        // none.
        const QString shown = Collections().value(0);
        // CollectionsChanged is for an id that came, went or became another. Locking leaves the id
        // as it was, so it sends CollectionChanged alone.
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
    // As a child the bus would be deleted only in QObject's destructor, when this class's members
    // are already gone. It was given this host as its provider, so it goes first.
    delete m_bus;
}

// Runs once, from the constructor, and turns the editor's signals into those of the collection.
// Changes made in Strova's own window and those asked for by other programs are thus reported
// along the same path.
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
    // ItemRemoved brings no item along, so the id is noted while the item still exists. For an
    // item of another group it is left empty, which makes the handler below do nothing.
    connect(editor, &TDatabaseEditor::ItemAboutToBeRemoved, this, [this](TItemObject* item) {
        m_removing = InGroup(item) ? SecretItemId(item->Key) : QString();
    });
    connect(editor, &TDatabaseEditor::ItemRemoved, this, [this] {
        if (m_removing.isEmpty())
            return;
        // Taking the id out also clears it, so a later removal cannot report this item a second
        // time.
        const QString item = std::exchange(m_removing, QString());
        // No answer outlives its item.
        m_access.ForgetItem(CollectionId(), item);
        WriteAccess();
        emit ItemDeleted(CollectionId(), item);
    });
    // Runs for a change to any group, not just the served one: a new name can make a group the one
    // Group() finds, or stop it from being that.
    auto groupChanged = [this] {
        if (!CollectionId().isEmpty())
            emit CollectionChanged(CollectionId());
    };
    connect(editor, &TDatabaseEditor::GroupAdded, this, groupChanged);
    connect(editor, &TDatabaseEditor::GroupChanged, this, groupChanged);
    connect(editor, &TDatabaseEditor::GroupRemoved, this, groupChanged);
}

// Replaces the whole list in memory with what the file holds.
void TSecretServiceHost::ReadAccess()
{
    const TSettingsFile settings(m_settingsFile());
    m_access = TSecretAccessList::FromLines(settings.ReadList(kAccessSection, kAccessKey));
}

void TSecretServiceHost::WriteAccess()
{
    TSettingsFile settings(m_settingsFile());
    settings.Write(kAccessSection, kAccessKey, m_access.Lines());
}

// Rows are built in the order of Entries(), because the dialog hands back a row number and Forget
// takes it as a position in that list.
void TSecretServiceHost::ShowAccessList(QWidget* parent)
{
    QStringList rows;
    for (const TSecretAccessList::TEntry& entry : m_access.Entries()) {
        const std::optional<TSecretProperties> item = Item(entry.collection, entry.item);
        // An item cannot be looked up while its database is locked or closed, so its id stands in
        // for the label and the entry can still be forgotten.
        const QString label = item ? item->label : entry.item;
        rows << (entry.created ? tr("%1: '%2' (it keeps it)") : tr("%1: '%2' (always allowed)"))
                    .arg(entry.executable, label);
    }
    TfrmSecretAccessList dialog(
        rows,
        [this](int row) {
            m_access.Forget(row);
            WriteAccess();
        },
        parent);
    dialog.exec();
}

// May be called again whenever the options change. An existing bus is kept and adjusted; it is
// deleted only when the service is switched off.
void TSecretServiceHost::Apply(const TSecretServiceOptions& options)
{
    // Compares with the options in force until now, so this has to come before they are replaced.
    // Later calls with the service still on keep the list in memory.
    if (options.enabled && !m_options.enabled)
        ReadAccess();
    m_options = options;
    if (!options.enabled) {
        if (m_bus) {
            // The bus is gone and the pointer cleared before the signal, so that a slot asking
            // IsRunning() gets false.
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
    // Set before Start, so that the rule already holds for the first request.
    m_bus->SetOnlyEncrypted(options.encryptedOnly);
    // Start is called without asking for a takeover. If the bus is still not running afterwards,
    // OtherProvider can tell who owns the name.
    if (!m_bus->IsRunning())
        m_bus->Start();
    // Noted here so that the next session signal is compared with the collection of the new
    // options and does not announce it again.
    m_shownCollection = Collections().value(0);
    emit CollectionsChanged();
    emit StateChanged();
}

bool TSecretServiceHost::IsRunning() const
{
    return m_bus && m_bus->IsRunning();
}

// Empty as well when the service is off or holds the name itself.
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

// Builds the id from the database chosen in the options, or from the open one if none is chosen. A
// chosen database therefore has an id even while it is closed or locked, which lets a program ask
// to unlock it. The id is empty when the service is off or there is no path.
QString TSecretServiceHost::CollectionId() const
{
    QString path = m_options.database;
    if (path.isEmpty() && m_session.Repository())
        path = m_session.Repository()->FileName;
    if (!m_options.enabled || path.isEmpty())
        return {};
    // The database file's name, in the letters an object path takes.
    QString id;
    // Only the last suffix is dropped and each character other than an ASCII letter or digit
    // becomes an underscore: "my keys.v2.db" gives "my_keys_v2".
    for (const QChar c : QFileInfo(path).completeBaseName())
        id += (c.isLetterOrNumber() && c.unicode() < 0x80) ? c : QChar(QLatin1Char('_'));
    return id.isEmpty() ? QStringLiteral("strova") : id;
}

// The gate for reading: Group() and FindItem() depend on it, so with null here no group or item is
// found. That is the case when the service is off, nothing is open, the session is locked, or the
// open file is not the chosen one.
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

// Finds the group by its name without regard to case; the first match wins. Null also means that
// the database cannot be read now, so callers that must tell the two apart check IsLocked first.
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

// Compares ids made from each item's key. The pointer belongs to the group, so look the item up
// again after anything that may have changed the database, such as a dialog.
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
    // CollectionId() is empty while the service is off, so an empty argument would match it
    // without the first test.
    if (collection.isEmpty() || collection != CollectionId())
        return std::nullopt;
    TSecretProperties properties;
    if (TRepository* repository = Database()) {
        properties.label = FromStored(repository->Title);
        properties.created = Seconds(repository->Created);
        // The time of change is the latest among the items, starting from the group's creation so
        // that an empty group has one too.
        if (TGroupObject* group = Group()) {
            properties.modified = Seconds(group->Created);
            for (const auto& item : group->Items)
                properties.modified = std::max(properties.modified, Seconds(item->Modified));
        }
    } else {
        // The title cannot be read while the database is closed or locked, so the chosen file's
        // name serves as the label.
        properties.label = QFileInfo(m_options.database).completeBaseName();
    }
    return properties;
}

// An unknown collection counts as locked too. Methods that test this first therefore answer
// Locked, not NoSuchObject, for a wrong collection id.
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
    // The callers that use the secret pass true here; this one needs only the label and
    // attributes.
    const TSecretRecord record = ReadSecretRecord(*found, false);
    TSecretProperties properties;
    properties.label = record.label;
    properties.attributes = record.attributes;
    properties.created = Seconds(found->Created);
    properties.modified = Seconds(found->Modified);
    return properties;
}

// Looks everything up again instead of relying on the checks in ReadSecret, since a question may
// have stood open in between and the item may have been removed or the database locked.
void TSecretServiceHost::Deliver(const QString& collection, const QString& item,
                                 const TReadDone& done)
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
    // Has to stay after the call, because done receives this payload. What the callback needs
    // later it must take while it runs.
    payload.value.fill('\0');
}

// Answers through `done`, either before returning or later from Ask. The state is tested first, so
// the user is not asked about a secret that cannot be delivered anyway.
void TSecretServiceHost::ReadSecret(const TSecretCaller& caller, const QString& collection,
                                    const QString& item, TReadDone done)
{
    if (IsLocked(collection)) {
        done(TSecretStatus::Locked, {});
        return;
    }
    if (!FindItem(collection, item)) {
        done(TSecretStatus::NoSuchObject, {});
        return;
    }
    if (m_options.askNothing ||
        m_access.Allows(caller.executable, caller.executableIdentity, collection, item)) {
        Deliver(collection, item, done);
        return;
    }
    // The caller, collection and item are copied, since these references need not last until the
    // question is asked. `done` is moved away and must not be used below.
    m_questions.push_back({caller, collection, item, std::move(done)});
    AskNext();
}

// m_asking is set from the moment a question is scheduled until Ask has finished. Three reads
// arriving together thus schedule one question, and the other two wait in the queue.
void TSecretServiceHost::AskNext()
{
    if (m_asking || m_questions.empty())
        return;
    m_asking = true;
    // One question at a time, in Strova's own loop, once no other dialog
    // or command runs.
    QTimer::singleShot(0, this,
                       [this] { TBusyGuard::Instance().WhenFree(this, [this] { Ask(); }); });
}

void TSecretServiceHost::Ask()
{
    // Taken out of the queue before the dialog opens, because its event loop can bring new reads
    // that add to the queue.
    const TQuestion question = std::move(m_questions.front());
    m_questions.pop_front();
    const TSecretCaller& caller = question.caller;
    const std::optional<TSecretProperties> item = Item(question.collection, question.item);
    // An earlier answer may have settled this one: if a program asks twice for an item and the
    // first gets Always, the second is delivered without a dialog.
    if (!item || m_options.askNothing ||
        m_access.Allows(caller.executable, caller.executableIdentity, question.collection,
                        question.item)) {
        // Gone, locked, or allowed while it waited.
        Deliver(question.collection, question.item, question.done);
    } else {
        const QString program = caller.executable.isEmpty()
                                    ? tr("An unknown program")
                                    : QFileInfo(caller.executable).fileName();
        QString commandLine = caller.commandLine;
        // A command line of 300 characters is shown whole; one of 350 is cut to its first 300 and
        // an ellipsis.
        if (commandLine.size() > kShownCommandLine)
            commandLine = commandLine.left(kShownCommandLine) + QChar(0x2026);
        // The texts are filled in with a single arg call, so a "%2" inside a path or command line
        // is shown as it is and not replaced.
        const QString details =
            tr("Program: %1\nStarted as: %2\nProcess: %3")
                .arg(caller.executable.isEmpty() ? tr("unknown") : caller.executable,
                     commandLine.isEmpty() ? tr("unknown") : commandLine,
                     caller.processId ? QString::number(caller.processId) : tr("unknown"));
        TfrmSecretAccess dialog(program, details, item->label, m_dialogParent());
        dialog.exec();
        switch (dialog.Answer()) {
        case TfrmSecretAccess::TAnswer::Always:
            if (m_access.Remember({false, caller.executable, caller.executableIdentity,
                                   question.collection, question.item}))
                WriteAccess();
            // Always also answers the read that is waiting now, so it goes on to the delivery.
            [[fallthrough]];
        case TfrmSecretAccess::TAnswer::Once:
            Deliver(question.collection, question.item, question.done);
            break;
        case TfrmSecretAccess::TAnswer::Deny:
            question.done(TSecretStatus::Denied, {});
            break;
        }
    }
    // Cleared before AskNext, which would otherwise return at once and leave the remaining
    // questions unanswered.
    m_asking = false;
    AskNext();
}

// Works on a copy and hands it to the editor, so a record that cannot be written leaves the item
// as it was. A null `properties` or `payload` keeps that part.
TSecretStatus TSecretServiceHost::Change(TItemObject& item, const TSecretProperties* properties,
                                         const TSecretPayload* payload)
{
    TItemObject edited(item.Group);
    edited.Assign(item);
    // Read with the secret even when only the label changes, because the whole record is written
    // back.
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

void TSecretServiceHost::RememberCreator(const TSecretCaller& caller, const QString& collection,
                                         const QString& item)
{
    // What a program put there itself it reads back unasked.
    if (m_access.Remember({true, caller.executable, caller.executableIdentity, collection, item}))
        WriteAccess();
}

// Makes the group if it is missing, then changes a matching item or adds a new one. `item`
// receives the id only on success.
TSecretStatus TSecretServiceHost::CreateItem(const TSecretCaller& caller, const QString& collection,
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
    // A group found by its name alone may be of a kind that does not hold such records, so nothing
    // is put there.
    if (!HoldsSecretRecords(*group))
        return TSecretStatus::Failed;
    if (replace) {
        for (const auto& each : group->Items) {
            // Only an item with exactly the same attributes is replaced. Without one, the code
            // below adds a new item just as if `replace` were false.
            if (ReadSecretRecord(*each, false).attributes != properties.attributes)
                continue;
            const TSecretStatus status = Change(*each, &properties, &payload);
            if (status == TSecretStatus::Ok) {
                item = SecretItemId(each->Key);
                RememberCreator(caller, collection, item);
            }
            // The first match settles the call, even when changing it failed. Returning here also
            // means the loop does not go on over items that were just changed.
            return status;
        }
    }
    auto fresh = std::make_unique<TItemObject>(group);
    // The key must be set before the item is added, since the id that other programs see is made
    // from it.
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
    // `fresh` has been moved from, so the id comes from the item the editor returned.
    item = SecretItemId(added->Key);
    RememberCreator(caller, collection, item);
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
    // Remembered answers are dropped and ItemDeleted is sent by the handlers in WatchEditor, so
    // neither is done here.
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
        // With no database chosen in the options, whichever one is open counts as the chosen one.
        const bool chosen =
            open && (m_options.database.isEmpty() ||
                     CanonicalPath(open->FileName) == CanonicalPath(m_options.database));
        // A chosen database that is open but locked is unlocked; if another or none is open, the
        // chosen file is opened. One that is already readable needs neither.
        if (chosen && m_session.IsLocked())
            m_session.Unlock();
        else if (!chosen && !m_options.database.isEmpty())
            m_session.Open(m_options.database);
        // The answer is read from the resulting state, so an attempt the user cancelled reports
        // false.
        done(!IsLocked(collection));
    });
}

void TSecretServiceHost::Lock(const QString& collection)
{
    // Database() is null when the open file is not the chosen one, so a program cannot lock a
    // database that is not served.
    if (collection == CollectionId() && Database())
        m_session.Lock();
}

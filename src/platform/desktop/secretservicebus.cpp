/*
 * Answers freedesktop Secret Service calls on the session bus on behalf of a TSecretProvider.
 * handleMessage parses the object path into a TTarget and passes the call to the handler for that
 * kind of object, which asks the provider and replies, at once or from a callback when the user
 * has to be asked. Sessions and prompts live in maps under ids handed out here and answer just to
 * the connection that made them. Start must succeed before calls are taken, and Stop drops this
 * state again. While the service runs, the provider's signals go out as bus signals.
 */
#include "secretservicebus.h"

#include "secrettransport.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QFile>
#include <QPointer>

#include <sys/stat.h>

// The Secret structure (oayays): the session, the transport's parameters,
// the value and its content type.
struct TBusSecret
{
    QDBusObjectPath session;
    // What the session's transport needs besides the value to decode it: Encode fills it in and
    // Decode takes it back.
    QByteArray parameters;
    QByteArray value;
    QString contentType;
};
// Lets the struct travel inside a QVariant, which is how QDBusMessage holds its arguments.
Q_DECLARE_METATYPE(TBusSecret)

QDBusArgument& operator<<(QDBusArgument& argument, const TBusSecret& secret)
{
    // The order of the fields is the wire format: o, ay, ay and s give the signature (oayays) that
    // CreateItem and SetSecret are matched against. A change here needs the same change in
    // operator>>, in those tests and in the introspection XML.
    argument.beginStructure();
    argument << secret.session << secret.parameters << secret.value << secret.contentType;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, TBusSecret& secret)
{
    argument.beginStructure();
    // Reads in the order operator<< writes. The two byte arrays have the same type, so swapping
    // them would raise no error and just mix up parameters and value.
    argument >> secret.session >> secret.parameters >> secret.value >> secret.contentType;
    argument.endStructure();
    return argument;
}

using TBusSecrets = QMap<QDBusObjectPath, TBusSecret>;
using TAttributeMap = QMap<QString, QString>;

namespace {

const QString kName = QStringLiteral("org.freedesktop.secrets");
const QString kRoot = QStringLiteral("/org/freedesktop/secrets");
// The interface names below are built from this one, which works because objects of one source
// file are initialised in the order they are written.
const QString kPrefix = QStringLiteral("org.freedesktop.Secret.");
const QString kServiceInterface = kPrefix + QLatin1String("Service");
const QString kCollectionInterface = kPrefix + QLatin1String("Collection");
const QString kItemInterface = kPrefix + QLatin1String("Item");
const QString kSessionInterface = kPrefix + QLatin1String("Session");
const QString kPromptInterface = kPrefix + QLatin1String("Prompt");
const QString kPropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
// In the dictionary passed to CreateItem a property carries its interface name, as in
// org.freedesktop.Secret.Item.Label; the Properties interface uses the bare name, Label.
const QString kLabelProperty = kItemInterface + QLatin1String(".Label");
const QString kAttributesProperty = kItemInterface + QLatin1String(".Attributes");
const QString kCollectionLabelProperty = kCollectionInterface + QLatin1String(".Label");
// An object path cannot be empty on D-Bus, so "/" stands for no object: no prompt needed, no item
// made, or no collection behind an alias.
const QDBusObjectPath kNoObject(QStringLiteral("/"));

// Tells Qt how to marshal the types of this interface; a message holding an unregistered type
// cannot be sent. The static initialiser runs once, however many buses are constructed.
void RegisterTypes()
{
    static const bool registered = [] {
        qDBusRegisterMetaType<TBusSecret>();
        qDBusRegisterMetaType<TBusSecrets>();
        qDBusRegisterMetaType<TAttributeMap>();
        return true;
    }();
    Q_UNUSED(registered);
}

// Accepts one element of a D-Bus object path: ASCII letters, digits and underscores, at least one.
// isLetterOrNumber alone would take accented letters too, hence the limit of 0x80. An empty
// element, as a doubled or trailing slash gives, is refused.
bool IsPathElement(const QString& text)
{
    if (text.isEmpty())
        return false;
    for (const QChar c : text)
        if (!(c.isLetterOrNumber() && c.unicode() < 0x80) && c != QLatin1Char('_'))
            return false;
    return true;
}

// A QStringList would go out as an array of strings (as), where the interfaces promise object
// paths (ao).
QList<QDBusObjectPath> Paths(const QStringList& paths)
{
    QList<QDBusObjectPath> list;
    for (const QString& path : paths)
        list << QDBusObjectPath(path);
    return list;
}

// Wraps a value so that it is sent as a D-Bus variant (v) and not as its bare type.
QDBusVariant Variant(const QVariant& value)
{
    return QDBusVariant(value);
}

} // namespace

// What an object path names.
struct TSecretServiceBus::TTarget
{
    // None is what Parse returns for a path that names nothing here.
    enum TKind
    {
        None,
        Service,
        Collection,
        Item,
        Session,
        Prompt
    } kind = None;
    // The collection's own id, also when the path went through an alias; set for collections and
    // for items.
    QString collection;
    QString item;
    // The last path element of a session or a prompt, which is its key in m_sessions or m_prompts.
    QString id;
};

// An open session: the transport that codes secrets for one client. The session owns the
// transport, so a pointer given out by SessionOf ends with the entry in m_sessions.
struct TSecretServiceBus::TSession
{
    // The unique bus name of the opener. For another connection that uses the path there is no
    // such session.
    QString owner;
    std::unique_ptr<TSecretTransport> transport;
};

// A prompt that waits for its owner to call Prompt and then works through its collections one at a
// time. It is shared because an unlock callback can outlast the entry in m_prompts.
struct TSecretServiceBus::TPrompt
{
    QString owner;
    QStringList collections;
    // Set by the first Prompt call, so that a second one starts nothing. ClientGone leaves a
    // running prompt in the map.
    bool running = false;
    // Index of the next collection to ask about, moved on before the provider is called.
    int next = 0;
    // What was really unlocked; when it is empty at the end, the prompt counts as dismissed.
    QList<QDBusObjectPath> unlocked;
    // What the prompt does once unlocked (an item to create), giving its
    // result; none for a plain unlock, whose result is what it unlocked.
    std::function<QVariant(bool unlocked)> finish;
};

// An item to create once its locked collection is unlocked.
struct TPendingItem
{
    // Found out when the call comes in, since the item is created later, from a callback that has
    // no message to ask about.
    TSecretCaller caller;
    QString collection;
    TSecretProperties properties;
    TSecretPayload payload;
    bool replace = false;
    // Runs when the finish function that holds this goes, whether or not the item was created.
    ~TPendingItem() { payload.value.fill('\0'); }
};

// The state of one GetSecrets call across the provider's callbacks. The message is kept because
// the reply goes out after the last item has been asked for.
struct TSecretServiceBus::TReading
{
    QDBusMessage call;
    TSecretCaller caller;
    QList<TTarget> targets;
    // The path and not the transport: the session is looked up afresh for each item.
    QString session;
    int next = 0;
    TBusSecrets secrets;
};

// Connects the provider's signals for the life of the object, whether or not the service runs,
// which is why the handlers test m_running before they emit. The name on the bus is not asked for
// until Start.
TSecretServiceBus::TSecretServiceBus(TSecretProvider& provider, QObject* parent)
    : QDBusVirtualObject(parent), m_provider(provider), m_bus(QDBusConnection::sessionBus())
{
    RegisterTypes();
    connect(&m_provider, &TSecretProvider::CollectionsChanged, this,
            &TSecretServiceBus::AnnounceCollections);
    connect(&m_provider, &TSecretProvider::CollectionChanged, this, [this](const QString& c) {
        if (!m_running)
            return;
        EmitSignal(kRoot, kServiceInterface, QStringLiteral("CollectionChanged"),
                   {QVariant::fromValue(QDBusObjectPath(CollectionPath(c)))});
        // A collection that is locked or unlocked also shows other items, so clients that cache
        // its properties are told of both.
        EmitItemsChanged(c);
    });
    connect(&m_provider, &TSecretProvider::ItemCreated, this,
            [this](const QString& c, const QString& item) {
                if (!m_running)
                    return;
                EmitSignal(CollectionPath(c), kCollectionInterface, QStringLiteral("ItemCreated"),
                           {QVariant::fromValue(QDBusObjectPath(ItemPath(c, item)))});
                EmitItemsChanged(c);
            });
    // No EmitItemsChanged here: a changed item keeps its path, so the collection's Items list
    // stays as it was.
    connect(&m_provider, &TSecretProvider::ItemChanged, this,
            [this](const QString& c, const QString& item) {
                if (m_running)
                    EmitSignal(CollectionPath(c), kCollectionInterface,
                               QStringLiteral("ItemChanged"),
                               {QVariant::fromValue(QDBusObjectPath(ItemPath(c, item)))});
            });
    connect(&m_provider, &TSecretProvider::ItemDeleted, this,
            [this](const QString& c, const QString& item) {
                if (!m_running)
                    return;
                EmitSignal(CollectionPath(c), kCollectionInterface, QStringLiteral("ItemDeleted"),
                           {QVariant::fromValue(QDBusObjectPath(ItemPath(c, item)))});
                EmitItemsChanged(c);
            });
}

TSecretServiceBus::~TSecretServiceBus()
{
    Stop();
}

// Puts the object tree on the bus, then asks for the name. The result is NoBus when there is no
// connection, the tree cannot be registered or the request for the name gets no valid answer, and
// NameTaken when another program keeps the name. With takeOver the present owner is to be
// replaced, which works if that owner allowed it. When already running, it returns Started and
// changes nothing.
TSecretServiceBus::TStart TSecretServiceBus::Start(bool takeOver)
{
    if (m_running)
        return TStart::Started;
    if (!m_bus.isConnected() || !m_bus.interface())
        return TStart::NoBus;
    // SubPath brings calls for the paths below the root here as well, so collections, items,
    // sessions and prompts need no registration of their own.
    if (!m_bus.registerVirtualObject(kRoot, this, QDBusConnection::SubPath))
        return TStart::NoBus;
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply =
        m_bus.interface()->registerService(kName,
                                           takeOver
                                               ? QDBusConnectionInterface::ReplaceExistingService
                                               : QDBusConnectionInterface::DontQueueService,
                                           QDBusConnectionInterface::AllowReplacement);
    // A valid reply can still be a refusal or a place in the queue; ServiceRegistered alone means
    // that the name is ours. The object tree is taken down again so that a later Start can
    // register it anew.
    if (!reply.isValid() || reply.value() != QDBusConnectionInterface::ServiceRegistered) {
        m_bus.unregisterObject(kRoot, QDBusConnection::UnregisterTree);
        // Asking to replace an owner that does not allow it queues us: we
        // do not wait in line for a name another program holds.
        if (takeOver)
            m_bus.interface()->unregisterService(kName);
        return reply.isValid() ? TStart::NameTaken : TStart::NoBus;
    }
    m_running = true;
    // The list AnnounceCollections compares with, so that collections present at the start are not
    // announced as created.
    m_announced = m_provider.Collections();
    // A program that takes the name from us (it asked to replace us)
    // leaves us without it.
    connect(m_bus.interface(), &QDBusConnectionInterface::serviceUnregistered, this,
            [this](const QString& name) {
                // The connection can lose other names too, so the name is compared.
                if (name != kName || !m_running)
                    return;
                // Stop comes before the signal: whoever hears NameLost finds the service stopped
                // and can call Start again.
                Stop();
                emit NameLost();
            });
    m_clients = new QDBusServiceWatcher(this);
    m_clients->setConnection(m_bus);
    // The watcher starts without names. Caller adds each client's connection, and ClientGone drops
    // what that client left behind.
    m_clients->setWatchMode(QDBusServiceWatcher::WatchForUnregistration);
    connect(m_clients, &QDBusServiceWatcher::serviceUnregistered, this,
            &TSecretServiceBus::ClientGone);
    return TStart::Started;
}

// Works out what came and what went from the list announced last. With a and b before and b and c
// now, it sends CollectionDeleted for a, CollectionCreated for c and a PropertiesChanged whose
// Collections are b and c.
void TSecretServiceBus::AnnounceCollections()
{
    const QStringList now = m_provider.Collections();
    if (!m_running) {
        // No signals go out while the service is stopped, but the list to compare with is kept up
        // to date.
        m_announced = now;
        return;
    }
    QStringList paths;
    for (const QString& collection : now)
        paths << CollectionPath(collection);
    for (const QString& collection : m_announced)
        if (!now.contains(collection))
            EmitSignal(kRoot, kServiceInterface, QStringLiteral("CollectionDeleted"),
                       {QVariant::fromValue(QDBusObjectPath(CollectionPath(collection)))});
    for (const QString& collection : now)
        if (!m_announced.contains(collection))
            EmitSignal(kRoot, kServiceInterface, QStringLiteral("CollectionCreated"),
                       {QVariant::fromValue(QDBusObjectPath(CollectionPath(collection)))});
    m_announced = now;
    EmitSignal(kRoot, kPropertiesInterface, QStringLiteral("PropertiesChanged"),
               {kServiceInterface,
                QVariantMap{{QStringLiteral("Collections"), QVariant::fromValue(Paths(paths))}},
                QStringList()});
}

// Leaves the bus and forgets sessions, prompts and callers; a second call does nothing. A read
// that still waits for the user finds its session gone when the callback comes.
void TSecretServiceBus::Stop()
{
    if (!m_running)
        return;
    // Cleared first, so that whatever the steps below set off finds the service stopped.
    m_running = false;
    // Takes off the handler Start has connected; left in place, it would be joined by a second one
    // at the next Start.
    if (m_bus.interface())
        disconnect(m_bus.interface(), nullptr, this, nullptr);
    m_bus.unregisterObject(kRoot, QDBusConnection::UnregisterTree);
    if (m_bus.interface())
        m_bus.interface()->unregisterService(kName);
    delete m_clients;
    m_clients = nullptr;
    m_sessions.clear();
    m_prompts.clear();
    m_callers.clear();
}

// Names the other program that holds the service: its executable where /proc tells it, else its
// unique bus name. Empty when nobody holds the name, when this connection holds it, or without a
// bus.
QString TSecretServiceBus::NameOwner() const
{
    if (!m_bus.isConnected() || !m_bus.interface())
        return {};
    const QDBusReply<QString> owner = m_bus.interface()->serviceOwner(kName);
    if (!owner.isValid() || owner.value() == m_bus.baseService())
        return {};
    const QDBusReply<uint> pid = m_bus.interface()->servicePid(kName);
    if (pid.isValid()) {
        const QString executable =
            QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid.value()));
        if (!executable.isEmpty())
            return executable;
    }
    return owner.value();
}

// The id goes into the path unescaped, so it has to satisfy IsPathElement for Parse to find the
// collection again.
QString TSecretServiceBus::CollectionPath(const QString& collection)
{
    return kRoot + QLatin1String("/collection/") + collection;
}

QString TSecretServiceBus::ItemPath(const QString& collection, const QString& item)
{
    return CollectionPath(collection) + QLatin1Char('/') + item;
}

// Turns an object path into what it names, with kind None for an unknown one. Below the root,
// collection/a is a collection, collection/a/b an item in it, aliases/default the collection that
// alias stands for, session/s1 a session and prompt/p2 a prompt. Sessions and prompts are
// recognised by their form alone; their handlers check that they exist and whose they are.
TSecretServiceBus::TTarget TSecretServiceBus::Parse(const QString& path) const
{
    TTarget target;
    if (path == kRoot) {
        target.kind = TTarget::Service;
        return target;
    }
    // The slash matters: without it a path such as /org/freedesktop/secretsx would pass as well.
    if (!path.startsWith(kRoot + QLatin1Char('/')))
        return target;
    // split gives at least one part, so parts[0] can be read below. For the root with a trailing
    // slash that one part is empty and is refused by IsPathElement.
    const QStringList parts = path.mid(kRoot.size() + 1).split(QLatin1Char('/'));
    for (const QString& part : parts)
        if (!IsPathElement(part))
            return target;
    if (parts.size() == 2 && parts[0] == QLatin1String("session")) {
        target.kind = TTarget::Session;
        target.id = parts[1];
        return target;
    }
    if (parts.size() == 2 && parts[0] == QLatin1String("prompt")) {
        target.kind = TTarget::Prompt;
        target.id = parts[1];
        return target;
    }
    QString collection;
    if (parts[0] == QLatin1String("collection") && parts.size() >= 2)
        collection = parts[1];
    else if (parts[0] == QLatin1String("aliases") && parts.size() >= 2)
        collection = m_provider.Alias(parts[1]);
    // An unknown alias leaves the collection empty. The list of collections is asked too, so an
    // alias for a collection that is gone names nothing.
    if (collection.isEmpty() || parts.size() > 3 || !m_provider.Collections().contains(collection))
        return target;
    target.collection = collection;
    target.kind = TTarget::Collection;
    if (parts.size() == 3) {
        // What a locked collection holds may not be visible, so an item path in it is taken as
        // given. GetSecret can then answer that the collection is locked and not that there is no
        // such object.
        if (!m_provider.Item(collection, parts[2]) && !(m_provider.IsLocked(collection)))
            return TTarget();
        target.kind = TTarget::Item;
        target.item = parts[2];
    }
    return target;
}

// Finds out which process is behind a connection, once per connection: the result stays in
// m_callers until ClientGone or Stop. What cannot be read stays empty. It also puts the connection
// under watch, and OpenSession and Unlock call it for that alone.
TSecretCaller TSecretServiceBus::Caller(const QDBusMessage& message)
{
    // For a received message this is the sender's unique name, such as :1.42, which the bus does
    // not give to another connection later.
    const QString connection = message.service();
    const auto known = m_callers.constFind(connection);
    if (known != m_callers.constEnd())
        return known.value();
    TSecretCaller caller;
    caller.connection = connection;
    const QDBusReply<uint> pid = m_bus.interface()->servicePid(connection);
    if (pid.isValid() && pid.value() > 0) {
        caller.processId = pid.value();
        const QString folder = QStringLiteral("/proc/%1/").arg(pid.value());
        caller.executable = QFile::symLinkTarget(folder + QLatin1String("exe"));
        struct stat file = {};
        // stat follows the link in /proc to the very file the process runs, even after another
        // file was put at the path the link shows. Device 8, inode 15, size 900 and a time of 7 s
        // and 5 ns give the identity 8:15:900:7.5.
        if (!caller.executable.isEmpty() &&
            ::stat(QFile::encodeName(folder + QLatin1String("exe")).constData(), &file) == 0)
            caller.executableIdentity = QStringLiteral("%1:%2:%3:%4.%5")
                                            .arg(quint64(file.st_dev))
                                            .arg(quint64(file.st_ino))
                                            .arg(qint64(file.st_size))
                                            .arg(qint64(file.st_mtim.tv_sec))
                                            .arg(qint64(file.st_mtim.tv_nsec));
        QFile commandLine(folder + QLatin1String("cmdline"));
        if (commandLine.open(QIODevice::ReadOnly)) {
            // The arguments are separated and ended by zero bytes: a, 0, b, 0 becomes "a b". A
            // longer command line is cut at 4096 bytes.
            QByteArray text = commandLine.read(4096);
            while (text.endsWith('\0'))
                text.chop(1);
            caller.commandLine = QString::fromLocal8Bit(text.replace('\0', ' '));
        }
    }
    m_callers.insert(connection, caller);
    if (m_clients)
        m_clients->addWatchedService(connection);
    return caller;
}

// Drops what a connection that left the bus owned: its cached caller, its sessions and the prompts
// it has not run. A running prompt stays, since its question to the user is still open; UnlockNext
// takes it out at the end.
void TSecretServiceBus::ClientGone(const QString& connection)
{
    m_callers.remove(connection);
    if (m_clients)
        m_clients->removeWatchedService(connection);
    // erase returns the entry that follows, so the loop moves on without using the iterator of an
    // erased one.
    for (auto it = m_sessions.begin(); it != m_sessions.end();)
        it = it.value()->owner == connection ? m_sessions.erase(it) : std::next(it);
    for (auto it = m_prompts.begin(); it != m_prompts.end();)
        it = it.value()->owner == connection && !it.value()->running ? m_prompts.erase(it)
                                                                     : std::next(it);
}

// Builds the description of one path as an XML fragment without the enclosing node. Nothing ties
// it to the code that answers calls, so a changed signature has to be changed here and in the
// Handle methods.
QString TSecretServiceBus::introspect(const QString& path) const
{
    const TTarget target = Parse(path);
    QString xml;
    auto children = [&xml](const QStringList& names) {
        for (const QString& name : names)
            xml += QStringLiteral("<node name=\"%1\"/>").arg(name);
    };
    switch (target.kind) {
    case TTarget::Service:
        xml = QStringLiteral(
            "<interface name=\"org.freedesktop.Secret.Service\">"
            "<method name=\"OpenSession\"><arg name=\"algorithm\" type=\"s\" direction=\"in\"/>"
            "<arg name=\"input\" type=\"v\" direction=\"in\"/><arg name=\"output\" type=\"v\" "
            "direction=\"out\"/><arg name=\"result\" type=\"o\" direction=\"out\"/></method>"
            "<method name=\"CreateCollection\"><arg name=\"properties\" type=\"a{sv}\" "
            "direction=\"in\"/><arg name=\"alias\" type=\"s\" direction=\"in\"/>"
            "<arg name=\"collection\" type=\"o\" direction=\"out\"/><arg name=\"prompt\" "
            "type=\"o\" direction=\"out\"/></method>"
            "<method name=\"SearchItems\"><arg name=\"attributes\" type=\"a{ss}\" "
            "direction=\"in\"/><arg name=\"unlocked\" type=\"ao\" direction=\"out\"/>"
            "<arg name=\"locked\" type=\"ao\" direction=\"out\"/></method>"
            "<method name=\"Unlock\"><arg name=\"objects\" type=\"ao\" direction=\"in\"/>"
            "<arg name=\"unlocked\" type=\"ao\" direction=\"out\"/><arg name=\"prompt\" "
            "type=\"o\" direction=\"out\"/></method>"
            "<method name=\"Lock\"><arg name=\"objects\" type=\"ao\" direction=\"in\"/>"
            "<arg name=\"locked\" type=\"ao\" direction=\"out\"/><arg name=\"Prompt\" "
            "type=\"o\" direction=\"out\"/></method>"
            "<method name=\"GetSecrets\"><arg name=\"items\" type=\"ao\" direction=\"in\"/>"
            "<arg name=\"session\" type=\"o\" direction=\"in\"/><arg name=\"secrets\" "
            "type=\"a{o(oayays)}\" direction=\"out\"/></method>"
            "<method name=\"ReadAlias\"><arg name=\"name\" type=\"s\" direction=\"in\"/>"
            "<arg name=\"collection\" type=\"o\" direction=\"out\"/></method>"
            "<method name=\"SetAlias\"><arg name=\"name\" type=\"s\" direction=\"in\"/>"
            "<arg name=\"collection\" type=\"o\" direction=\"in\"/></method>"
            "<property name=\"Collections\" type=\"ao\" access=\"read\"/>"
            "<signal name=\"CollectionCreated\"><arg name=\"collection\" type=\"o\"/></signal>"
            "<signal name=\"CollectionDeleted\"><arg name=\"collection\" type=\"o\"/></signal>"
            "<signal name=\"CollectionChanged\"><arg name=\"collection\" type=\"o\"/></signal>"
            "</interface>");
        // Sessions and prompts are not listed as children, since each concerns a single client.
        children({QStringLiteral("collection"), QStringLiteral("aliases")});
        break;
    case TTarget::Collection:
        xml = QStringLiteral(
            "<interface name=\"org.freedesktop.Secret.Collection\">"
            "<method name=\"Delete\"><arg name=\"prompt\" type=\"o\" direction=\"out\"/></method>"
            "<method name=\"SearchItems\"><arg name=\"attributes\" type=\"a{ss}\" "
            "direction=\"in\"/><arg name=\"results\" type=\"ao\" direction=\"out\"/></method>"
            "<method name=\"CreateItem\"><arg name=\"properties\" type=\"a{sv}\" "
            "direction=\"in\"/><arg name=\"secret\" type=\"(oayays)\" direction=\"in\"/>"
            "<arg name=\"replace\" type=\"b\" direction=\"in\"/><arg name=\"item\" type=\"o\" "
            "direction=\"out\"/><arg name=\"prompt\" type=\"o\" direction=\"out\"/></method>"
            "<property name=\"Items\" type=\"ao\" access=\"read\"/>"
            "<property name=\"Label\" type=\"s\" access=\"readwrite\"/>"
            "<property name=\"Locked\" type=\"b\" access=\"read\"/>"
            "<property name=\"Created\" type=\"t\" access=\"read\"/>"
            "<property name=\"Modified\" type=\"t\" access=\"read\"/>"
            "<signal name=\"ItemCreated\"><arg name=\"item\" type=\"o\"/></signal>"
            "<signal name=\"ItemDeleted\"><arg name=\"item\" type=\"o\"/></signal>"
            "<signal name=\"ItemChanged\"><arg name=\"item\" type=\"o\"/></signal>"
            "</interface>");
        // Items gives none while the collection is locked, so a locked collection has no child
        // nodes.
        children(m_provider.Items(target.collection));
        break;
    case TTarget::Item:
        xml = QStringLiteral(
            "<interface name=\"org.freedesktop.Secret.Item\">"
            "<method name=\"Delete\"><arg name=\"Prompt\" type=\"o\" direction=\"out\"/></method>"
            "<method name=\"GetSecret\"><arg name=\"session\" type=\"o\" direction=\"in\"/>"
            "<arg name=\"secret\" type=\"(oayays)\" direction=\"out\"/></method>"
            "<method name=\"SetSecret\"><arg name=\"secret\" type=\"(oayays)\" "
            "direction=\"in\"/></method>"
            "<property name=\"Locked\" type=\"b\" access=\"read\"/>"
            "<property name=\"Attributes\" type=\"a{ss}\" access=\"readwrite\"/>"
            "<property name=\"Label\" type=\"s\" access=\"readwrite\"/>"
            "<property name=\"Created\" type=\"t\" access=\"read\"/>"
            "<property name=\"Modified\" type=\"t\" access=\"read\"/>"
            "</interface>");
        break;
    case TTarget::Session:
        xml = QStringLiteral("<interface name=\"org.freedesktop.Secret.Session\">"
                             "<method name=\"Close\"/></interface>");
        break;
    case TTarget::Prompt:
        xml = QStringLiteral(
            "<interface name=\"org.freedesktop.Secret.Prompt\">"
            "<method name=\"Prompt\"><arg name=\"window-id\" type=\"s\" direction=\"in\"/>"
            "</method><method name=\"Dismiss\"/>"
            "<signal name=\"Completed\"><arg name=\"dismissed\" type=\"b\"/>"
            "<arg name=\"result\" type=\"v\"/></signal></interface>");
        break;
    case TTarget::None:
        // These two folders are not objects, which is why Parse gives None for them, but whoever
        // browses the tree has to pass through them to reach collections and aliases.
        if (path == kRoot + QLatin1String("/collection")) {
            children(m_provider.Collections());
        } else if (path == kRoot + QLatin1String("/aliases")) {
            if (!m_provider.Alias(QStringLiteral("default")).isEmpty())
                children({QStringLiteral("default")});
        }
        break;
    }
    // Added for each kind of object, as handleMessage takes Properties calls for all of them.
    if (target.kind != TTarget::None)
        xml += QStringLiteral(
            "<interface name=\"org.freedesktop.DBus.Properties\">"
            "<method name=\"Get\"><arg name=\"interface\" type=\"s\" direction=\"in\"/>"
            "<arg name=\"name\" type=\"s\" direction=\"in\"/><arg name=\"value\" type=\"v\" "
            "direction=\"out\"/></method>"
            "<method name=\"GetAll\"><arg name=\"interface\" type=\"s\" direction=\"in\"/>"
            "<arg name=\"properties\" type=\"a{sv}\" direction=\"out\"/></method>"
            "<method name=\"Set\"><arg name=\"interface\" type=\"s\" direction=\"in\"/>"
            "<arg name=\"name\" type=\"s\" direction=\"in\"/><arg name=\"value\" type=\"v\" "
            "direction=\"in\"/></method>"
            "<signal name=\"PropertiesChanged\"><arg name=\"interface\" type=\"s\"/>"
            "<arg name=\"changed\" type=\"a{sv}\"/><arg name=\"invalidated\" type=\"as\"/>"
            "</signal></interface>");
    return xml;
}

// Takes the calls for the root and the paths below it. False hands the message back to Qt; true
// means that this object answers it, perhaps later from a callback. Apart from Properties the
// interface name is not compared: the handlers go by the member.
bool TSecretServiceBus::handleMessage(const QDBusMessage& message, const QDBusConnection&)
{
    if (!m_running || message.type() != QDBusMessage::MethodCallMessage)
        return false;
    // An exception must not leave through Qt's message delivery, and the caller gets an error
    // instead of waiting for its timeout. Callbacks that run after the handler has returned are
    // outside this try.
    try {
        const TTarget target = Parse(message.path());
        // Properties comes before the kinds because Get, GetAll and Set work alike for them; the
        // target just decides which values there are.
        if (message.interface() == kPropertiesInterface) {
            if (target.kind == TTarget::None)
                Fail(message, TSecretStatus::NoSuchObject);
            else
                HandleProperties(message, target);
            return true;
        }
        switch (target.kind) {
        case TTarget::Service:
            HandleService(message);
            break;
        case TTarget::Collection:
            HandleCollection(message, target);
            break;
        case TTarget::Item:
            HandleItem(message, target);
            break;
        case TTarget::Session:
            HandleSession(message, target);
            break;
        case TTarget::Prompt:
            HandlePrompt(message, target);
            break;
        case TTarget::None:
            Fail(message, TSecretStatus::NoSuchObject);
            break;
        }
    } catch (...) {
        Fail(message, TSecretStatus::Failed);
    }
    return true;
}

void TSecretServiceBus::Reply(const QDBusMessage& message, const QVariantList& arguments)
{
    m_bus.send(message.createReply(arguments));
}

void TSecretServiceBus::Error(const QDBusMessage& message, const QString& name, const QString& text)
{
    m_bus.send(message.createErrorReply(name, text));
}

// Answers with the D-Bus error that belongs to a status. Ok sends an empty reply, so methods
// without a result, such as SetSecret, SetAlias or a property's Set, can pass the provider's
// status straight in.
void TSecretServiceBus::Fail(const QDBusMessage& message, TSecretStatus status)
{
    switch (status) {
    case TSecretStatus::Ok:
        Reply(message);
        break;
    case TSecretStatus::NoSuchObject:
        Error(message, QStringLiteral("org.freedesktop.Secret.Error.NoSuchObject"),
              QStringLiteral("No such object"));
        break;
    case TSecretStatus::Locked:
        Error(message, QStringLiteral("org.freedesktop.Secret.Error.IsLocked"),
              QStringLiteral("The collection is locked"));
        break;
    case TSecretStatus::Denied:
        Error(message, QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"),
              QStringLiteral("Strova's user did not allow it"));
        break;
    case TSecretStatus::Failed:
        Error(message, QStringLiteral("org.freedesktop.DBus.Error.Failed"),
              QStringLiteral("Strova could not do it"));
        break;
    }
}

// Sends to whoever listens on the bus. CompletePrompt builds its signal itself, because a prompt's
// result goes to one client.
void TSecretServiceBus::EmitSignal(const QString& path, const QString& interface,
                                   const QString& name, const QVariantList& arguments)
{
    QDBusMessage signal = QDBusMessage::createSignal(path, interface, name);
    signal.setArguments(arguments);
    m_bus.send(signal);
}

// Items and Locked are read from the provider at this moment, so the provider's state has to be up
// to date before it emits the signal that leads here.
void TSecretServiceBus::EmitItemsChanged(const QString& collection)
{
    QStringList items;
    for (const QString& item : m_provider.Items(collection))
        items << ItemPath(collection, item);
    EmitSignal(CollectionPath(collection), kPropertiesInterface,
               QStringLiteral("PropertiesChanged"),
               {kCollectionInterface,
                QVariantMap{{QStringLiteral("Items"), QVariant::fromValue(Paths(items))},
                            {QStringLiteral("Locked"), m_provider.IsLocked(collection)}},
                QStringList()});
}

// Picks the method by name and by signature. The signature test is what allows the called methods
// to use arguments().at(0) and at(1), which would reach past the end of a shorter list. A known
// name with other arguments therefore ends as UnknownMethod.
void TSecretServiceBus::HandleService(const QDBusMessage& message)
{
    const QString member = message.member();
    const QString signature = message.signature();
    if (member == QLatin1String("OpenSession") && signature == QLatin1String("sv"))
        OpenSession(message);
    else if (member == QLatin1String("SearchItems") && signature == QLatin1String("a{ss}"))
        SearchItems(message);
    else if (member == QLatin1String("Unlock") && signature == QLatin1String("ao"))
        Unlock(message);
    else if (member == QLatin1String("Lock") && signature == QLatin1String("ao"))
        Lock(message);
    else if (member == QLatin1String("GetSecrets") && signature == QLatin1String("aoo"))
        GetSecrets(message);
    else if (member == QLatin1String("ReadAlias") && signature == QLatin1String("s")) {
        const QString collection = m_provider.Alias(message.arguments().at(0).toString());
        Reply(message,
              {QVariant::fromValue(
                  collection.isEmpty() ? kNoObject : QDBusObjectPath(CollectionPath(collection)))});
    } else if (member == QLatin1String("SetAlias") && signature == QLatin1String("so")) {
        // Going through Parse, the collection may itself be given by an alias; its id is what is
        // passed on. An item's path is refused.
        const TTarget target =
            Parse(qvariant_cast<QDBusObjectPath>(message.arguments().at(1)).path());
        if (target.kind != TTarget::Collection)
            Fail(message, TSecretStatus::NoSuchObject);
        else
            Fail(message,
                 m_provider.SetAlias(message.arguments().at(0).toString(), target.collection));
    } else if (member == QLatin1String("CreateCollection") &&
               signature == QLatin1String("a{sv}s")) {
        // Strova keeps other programs' secrets in the one collection of the
        // chosen database; asked for another, it offers that one.
        const QStringList collections = m_provider.Collections();
        if (collections.isEmpty())
            Fail(message, TSecretStatus::Failed);
        else
            Reply(message,
                  {QVariant::fromValue(QDBusObjectPath(CollectionPath(collections.constFirst()))),
                   QVariant::fromValue(kNoObject)});
    } else {
        Error(message, QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"),
              QStringLiteral("No such method"));
    }
}

// Opens a transport for the algorithm the client names and returns the transport's answer with the
// path of the new session, which is bound to the sender of the message.
void TSecretServiceBus::OpenSession(const QDBusMessage& message)
{
    const QString algorithm = message.arguments().at(0).toString();
    // The argument is a D-Bus variant and arrives as a QDBusVariant, whose content has to be taken
    // out first.
    const QVariant input = qvariant_cast<QDBusVariant>(message.arguments().at(1)).variant();
    if (m_onlyEncrypted && algorithm == QLatin1String(TSecretTransport::kPlain)) {
        Error(message, QStringLiteral("org.freedesktop.DBus.Error.NotSupported"),
              QStringLiteral("Strova takes encrypted sessions only"));
        return;
    }
    QByteArray output;
    // An input that is no byte array, such as a string, is passed on as an empty one, so the
    // transport gets one type to deal with.
    std::unique_ptr<TSecretTransport> transport = TSecretTransport::Open(
        algorithm, input.typeId() == QMetaType::QByteArray ? input.toByteArray() : QByteArray(),
        output);
    if (!transport) {
        Error(message, QStringLiteral("org.freedesktop.DBus.Error.NotSupported"),
              QStringLiteral("Algorithm not supported"));
        return;
    }
    // Called for its side effect: the connection is watched from now on, so that ClientGone can
    // remove the session.
    Caller(message);
    // Asked before the move below empties the pointer.
    const bool encrypted = transport->IsEncrypted();
    auto session = std::make_shared<TSession>();
    session->owner = message.service();
    session->transport = std::move(transport);
    // Sessions and prompts share the counter: after s5 the next prompt is p6. Stop does not reset
    // it, so a path from before a restart does not reach a newer object.
    const QString id = QStringLiteral("s%1").arg(++m_nextObject);
    m_sessions.insert(id, session);
    // An encrypted session returns the transport's bytes, an unencrypted one a string, because a
    // D-Bus variant has to hold a value of some type.
    Reply(message,
          {QVariant::fromValue(Variant(encrypted ? QVariant(output) : QVariant(QString()))),
           QVariant::fromValue(QDBusObjectPath(kRoot + QLatin1String("/session/") + id))});
}

// Looks up a session for the sender of a message; null when the path is no session's, the session
// is closed or it belongs to another connection. m_sessions owns what the pointer points to, so it
// must not be kept while the user is asked: GetSecret and ReadNext look it up again in their
// callbacks.
const TSecretTransport* TSecretServiceBus::SessionOf(const QDBusMessage& message,
                                                     const QString& path) const
{
    const QString prefix = kRoot + QLatin1String("/session/");
    if (!path.startsWith(prefix))
        return nullptr;
    const auto session = m_sessions.constFind(path.mid(prefix.size()));
    if (session == m_sessions.constEnd() || session.value()->owner != message.service())
        return nullptr;
    return session.value()->transport.get();
}

// Collects the items that have the wanted attributes with equal values. Further attributes do not
// count against an item, and an empty map matches whatever has properties. For user=ann an item
// with user=ann and host=x is found, one with host=x alone is not.
QList<QDBusObjectPath> TSecretServiceBus::MatchingItems(const QString& collection,
                                                        const QMap<QString, QString>& wanted) const
{
    QList<QDBusObjectPath> found;
    for (const QString& item : m_provider.Items(collection)) {
        const std::optional<TSecretProperties> properties = m_provider.Item(collection, item);
        if (!properties)
            continue;
        bool all = true;
        // value gives an empty string for a missing attribute, so contains is needed to tell a
        // missing one from one that is there but empty.
        for (auto it = wanted.begin(); it != wanted.end() && all; ++it)
            all = properties->attributes.value(it.key(), QString()) == it.value() &&
                  properties->attributes.contains(it.key());
        if (all)
            found << QDBusObjectPath(ItemPath(collection, item));
    }
    return found;
}

void TSecretServiceBus::SearchItems(const QDBusMessage& message)
{
    const auto wanted = qdbus_cast<TAttributeMap>(message.arguments().at(0));
    QList<QDBusObjectPath> unlocked;
    for (const QString& collection : m_provider.Collections())
        if (!m_provider.IsLocked(collection))
            unlocked += MatchingItems(collection, wanted);
    // What a locked database holds cannot be seen, so nothing is listed
    // as locked: unlocking comes before finding.
    Reply(message, {QVariant::fromValue(unlocked), QVariant::fromValue(QList<QDBusObjectPath>())});
}

// Returns at once what is unlocked already and makes a prompt for the rest, which does nothing
// until the client calls Prompt on it. Asked for items 1 and 2 of the locked collection a and for
// the unlocked b, it replies with b and one prompt that asks for a once.
void TSecretServiceBus::Unlock(const QDBusMessage& message)
{
    const auto objects = qdbus_cast<QList<QDBusObjectPath>>(message.arguments().at(0));
    QList<QDBusObjectPath> unlocked;
    QStringList locked;
    for (const QDBusObjectPath& object : objects) {
        const TTarget target = Parse(object.path());
        // Paths that name neither a collection nor an item are passed over and do not make the
        // call fail.
        if (target.kind != TTarget::Collection && target.kind != TTarget::Item)
            continue;
        if (!m_provider.IsLocked(target.collection))
            unlocked << object;
        else if (!locked.contains(target.collection))
            locked << target.collection;
    }
    if (locked.isEmpty()) {
        Reply(message, {QVariant::fromValue(unlocked), QVariant::fromValue(kNoObject)});
        return;
    }
    auto prompt = std::make_shared<TPrompt>();
    prompt->owner = message.service();
    prompt->collections = locked;
    const QString id = QStringLiteral("p%1").arg(++m_nextObject);
    m_prompts.insert(id, prompt);
    // Puts the connection under watch, so that a prompt that was not run goes with its client.
    Caller(message);
    Reply(message, {QVariant::fromValue(unlocked),
                    QVariant::fromValue(QDBusObjectPath(kRoot + QLatin1String("/prompt/") + id))});
}

// An item has no lock of its own, so naming one locks its whole collection.
void TSecretServiceBus::Lock(const QDBusMessage& message)
{
    const auto objects = qdbus_cast<QList<QDBusObjectPath>>(message.arguments().at(0));
    QList<QDBusObjectPath> locked;
    for (const QDBusObjectPath& object : objects) {
        const TTarget target = Parse(object.path());
        if (target.kind != TTarget::Collection && target.kind != TTarget::Item)
            continue;
        m_provider.Lock(target.collection);
        // Lock returns nothing, so the state is asked for afterwards and what is still unlocked is
        // not reported.
        if (m_provider.IsLocked(target.collection))
            locked << object;
    }
    Reply(message, {QVariant::fromValue(locked), QVariant::fromValue(kNoObject)});
}

// Serves Prompt and Dismiss for the connection that was given the prompt; for others it does not
// exist. The outcome comes as a Completed signal, not in the reply.
void TSecretServiceBus::HandlePrompt(const QDBusMessage& message, const TTarget& target)
{
    const auto found = m_prompts.constFind(target.id);
    if (found == m_prompts.constEnd() || found.value()->owner != message.service()) {
        Fail(message, TSecretStatus::NoSuchObject);
        return;
    }
    // A copy of the shared pointer, because CompletePrompt takes the entry out of the map and
    // found is no longer valid then.
    const std::shared_ptr<TPrompt> prompt = found.value();
    if (message.member() == QLatin1String("Dismiss")) {
        Reply(message);
        // The result keeps the type the client waits for even when nothing was done: a single path
        // for CreateItem, a list of paths for Unlock.
        CompletePrompt(target.id, true,
                       prompt->finish ? QVariant::fromValue(kNoObject)
                                      : QVariant::fromValue(QList<QDBusObjectPath>()));
        return;
    }
    if (message.member() != QLatin1String("Prompt")) {
        Error(message, QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"),
              QStringLiteral("No such method"));
        return;
    }
    // Answered before the user is asked, since an unlock can take longer than the client waits for
    // a reply. Completed also follows the reply this way, even if the provider calls back at once.
    Reply(message);
    // A second Prompt call gets its reply but must not start another round of UnlockNext on the
    // same list.
    if (prompt->running)
        return;
    prompt->running = true;
    UnlockNext(target.id, prompt);
}

// Asks about one collection and goes on from the callback until the list is used up. If b is
// unlocked but a is not, the prompt completes with dismissed false and b in its list; it counts as
// dismissed when nothing was unlocked. Where finish is set, it supplies the result in place of the
// list.
void TSecretServiceBus::UnlockNext(const QString& id, const std::shared_ptr<TPrompt>& prompt)
{
    // Every collection the prompt stands for is asked in turn.
    if (prompt->next >= prompt->collections.size()) {
        const bool dismissed = prompt->unlocked.isEmpty();
        CompletePrompt(id, dismissed,
                       prompt->finish ? prompt->finish(!dismissed)
                                      : QVariant::fromValue(prompt->unlocked));
        return;
    }
    // next moves on before the provider is called, so the callback finds it right even if it runs
    // before Unlock returns.
    const QString collection = prompt->collections.at(prompt->next++);
    // The callback can come after this object is deleted and must then leave it alone. The prompt
    // is captured as a shared pointer, since its entry in the map may be gone too.
    const QPointer<TSecretServiceBus> self(this);
    m_provider.Unlock(collection, [self, id, prompt, collection](bool unlocked) {
        if (!self)
            return;
        if (unlocked)
            prompt->unlocked << QDBusObjectPath(CollectionPath(collection));
        self->UnlockNext(id, prompt);
    });
}

// Takes the prompt out of the map and sends Completed to its owner. Through the take a prompt
// completes once: when the unlock of a dismissed prompt returns later, no entry is left and no
// second signal goes out. After Stop the map is empty as well.
void TSecretServiceBus::CompletePrompt(const QString& id, bool dismissed, const QVariant& result)
{
    const std::shared_ptr<TPrompt> prompt = m_prompts.take(id);
    if (!prompt || !m_running)
        return;
    QDBusMessage signal =
        QDBusMessage::createTargetedSignal(prompt->owner, kRoot + QLatin1String("/prompt/") + id,
                                           kPromptInterface, QStringLiteral("Completed"));
    // The signal declares its result as a variant. Without the wrapping the signature would be bo
    // or bao and not the bv clients expect.
    signal << dismissed << QVariant::fromValue(Variant(result));
    m_bus.send(signal);
}

// Reads several secrets in one call. Paths that are no item's and items in locked collections are
// left out and not reported as errors, so the reply can hold fewer entries than were asked for, or
// none.
void TSecretServiceBus::GetSecrets(const QDBusMessage& message)
{
    const auto objects = qdbus_cast<QList<QDBusObjectPath>>(message.arguments().at(0));
    const QString sessionPath = qvariant_cast<QDBusObjectPath>(message.arguments().at(1)).path();
    // Tested first, so that the user is not asked about secrets that could not be sent. The
    // pointer is not kept, as ReadNext looks the session up again.
    if (!SessionOf(message, sessionPath)) {
        Error(message, QStringLiteral("org.freedesktop.Secret.Error.NoSession"),
              QStringLiteral("No such session"));
        return;
    }
    const TSecretCaller caller = Caller(message);
    QList<TTarget> targets;
    for (const QDBusObjectPath& object : objects) {
        const TTarget target = Parse(object.path());
        if (target.kind == TTarget::Item && !m_provider.IsLocked(target.collection))
            targets << target;
    }
    auto reading = std::make_shared<TReading>();
    reading->call = message;
    reading->caller = caller;
    reading->targets = targets;
    reading->session = sessionPath;
    ReadNext(reading);
}

// Deals with one item and is called again from the provider's callback; the reply goes out when
// the list is used up. An item that was denied or could not be encoded is left out, and the next
// one is still tried.
void TSecretServiceBus::ReadNext(const std::shared_ptr<TReading>& reading)
{
    // One after the other: each may ask the user.
    if (reading->next >= reading->targets.size()) {
        Reply(reading->call, {QVariant::fromValue(reading->secrets)});
        return;
    }
    const TTarget target = reading->targets.at(reading->next++);
    const QPointer<TSecretServiceBus> self(this);
    m_provider.ReadSecret(
        reading->caller, target.collection, target.item,
        [self, reading, target](TSecretStatus status, const TSecretPayload& payload) {
            if (!self)
                return;
            // The session may have closed while the user was asked.
            const TSecretTransport* transport = self->SessionOf(reading->call, reading->session);
            TBusSecret secret;
            if (status == TSecretStatus::Ok && transport &&
                transport->Encode(payload.value, secret.parameters, secret.value)) {
                secret.session = QDBusObjectPath(reading->session);
                secret.contentType = payload.contentType;
                // The key is built from the ids in the target, so an item asked for through an
                // alias comes back under its collection's own path.
                reading->secrets.insert(QDBusObjectPath(ItemPath(target.collection, target.item)),
                                        secret);
            }
            self->ReadNext(reading);
        });
}

void TSecretServiceBus::HandleCollection(const QDBusMessage& message, const TTarget& target)
{
    const QString member = message.member();
    const QString signature = message.signature();
    if (member == QLatin1String("SearchItems") && signature == QLatin1String("a{ss}")) {
        const auto wanted = qdbus_cast<TAttributeMap>(message.arguments().at(0));
        // A search in a locked collection gives an empty list and no error, in line with
        // SearchItems of the service.
        Reply(message, {QVariant::fromValue(m_provider.IsLocked(target.collection)
                                                ? QList<QDBusObjectPath>()
                                                : MatchingItems(target.collection, wanted))});
    } else if (member == QLatin1String("CreateItem") &&
               signature == QLatin1String("a{sv}(oayays)b")) {
        CreateItem(message, target);
    } else if (member == QLatin1String("Delete") && signature.isEmpty()) {
        Error(message, QStringLiteral("org.freedesktop.DBus.Error.NotSupported"),
              QStringLiteral("A database is deleted in Strova, not by another program"));
    } else {
        Error(message, QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"),
              QStringLiteral("No such method"));
    }
}

// Decodes the secret, then creates the item or, in a locked collection, leaves that to a prompt. A
// successful reply is a pair with "/" in one place: the item and no prompt, or no item and a
// prompt whose Completed signal brings the item's path.
void TSecretServiceBus::CreateItem(const QDBusMessage& message, const TTarget& target)
{
    const QVariantMap properties = qdbus_cast<QVariantMap>(message.arguments().at(0));
    const TBusSecret secret = qdbus_cast<TBusSecret>(message.arguments().at(1));
    const bool replace = message.arguments().at(2).toBool();
    const TSecretTransport* transport = SessionOf(message, secret.session.path());
    if (!transport) {
        Error(message, QStringLiteral("org.freedesktop.Secret.Error.NoSession"),
              QStringLiteral("No such session"));
        return;
    }
    TSecretProperties wanted;
    wanted.label = properties.value(kLabelProperty).toString();
    // The attributes are a map inside a variant, which Qt delivers still marshalled; qdbus_cast
    // reads them out. When the client sends none, the map stays empty.
    const QVariant attributes = properties.value(kAttributesProperty);
    if (attributes.isValid())
        wanted.attributes = qdbus_cast<TAttributeMap>(attributes);
    TSecretPayload payload;
    payload.contentType = secret.contentType;
    // Decoded before the lock is looked at, while the session is known to be open. By the time the
    // user has answered a prompt, the client may have closed it.
    if (!transport->Decode(secret.parameters, secret.value, payload.value)) {
        Error(message, QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"),
              QStringLiteral("The secret does not decrypt in its session"));
        return;
    }
    if (m_provider.IsLocked(target.collection)) {
        // Created once the user unlocks the collection through the prompt.
        auto pending = std::make_shared<TPendingItem>();
        pending->caller = Caller(message);
        pending->collection = target.collection;
        pending->properties = wanted;
        pending->payload = payload;
        pending->replace = replace;
        payload.value.fill('\0');
        auto prompt = std::make_shared<TPrompt>();
        prompt->owner = message.service();
        prompt->collections = {target.collection};
        const QPointer<TSecretServiceBus> self(this);
        // Called by UnlockNext when the prompt is through. The conditions are tested from left to
        // right, so CreateItem runs just when the collection was unlocked, and item is filled in
        // by the time its path is made. A refusal by the provider shows as "/".
        prompt->finish = [self, pending](bool unlocked) {
            QString item;
            if (!self || !unlocked ||
                self->m_provider.CreateItem(pending->caller, pending->collection,
                                            pending->properties, pending->payload, pending->replace,
                                            item) != TSecretStatus::Ok)
                return QVariant::fromValue(kNoObject);
            return QVariant::fromValue(QDBusObjectPath(ItemPath(pending->collection, item)));
        };
        const QString id = QStringLiteral("p%1").arg(++m_nextObject);
        m_prompts.insert(id, prompt);
        Reply(message,
              {QVariant::fromValue(kNoObject),
               QVariant::fromValue(QDBusObjectPath(kRoot + QLatin1String("/prompt/") + id))});
        return;
    }
    QString item;
    const TSecretStatus status =
        m_provider.CreateItem(Caller(message), target.collection, wanted, payload, replace, item);
    payload.value.fill('\0');
    if (status != TSecretStatus::Ok) {
        Fail(message, status);
        return;
    }
    Reply(message, {QVariant::fromValue(QDBusObjectPath(ItemPath(target.collection, item))),
                    QVariant::fromValue(kNoObject)});
}

// Serves the methods of an item by name and signature, as HandleService does. Reading and writing
// the secret need the client's session; deleting does not.
void TSecretServiceBus::HandleItem(const QDBusMessage& message, const TTarget& target)
{
    const QString member = message.member();
    const QString signature = message.signature();
    if (member == QLatin1String("GetSecret") && signature == QLatin1String("o"))
        GetSecret(message, target);
    else if (member == QLatin1String("SetSecret") && signature == QLatin1String("(oayays)"))
        SetSecret(message, target);
    else if (member == QLatin1String("Delete") && signature.isEmpty()) {
        const TSecretStatus status =
            m_provider.DeleteItem(Caller(message), target.collection, target.item);
        // The reply of Delete is the path of a prompt; "/" says that none is needed and the item
        // is gone already.
        if (status == TSecretStatus::Ok)
            Reply(message, {QVariant::fromValue(kNoObject)});
        else
            Fail(message, status);
    } else {
        Error(message, QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"),
              QStringLiteral("No such method"));
    }
}

// Checks the session and the lock, then hands over to the provider; the reply is sent from the
// callback, once the user has been asked where that is needed. A locked collection is an error and
// not a prompt, because the reply has room for a secret alone.
void TSecretServiceBus::GetSecret(const QDBusMessage& message, const TTarget& target)
{
    const QString sessionPath = qvariant_cast<QDBusObjectPath>(message.arguments().at(0)).path();
    if (!SessionOf(message, sessionPath)) {
        Error(message, QStringLiteral("org.freedesktop.Secret.Error.NoSession"),
              QStringLiteral("No such session"));
        return;
    }
    if (m_provider.IsLocked(target.collection)) {
        Fail(message, TSecretStatus::Locked);
        return;
    }
    // The callback can run after this method has returned, when the reference is no longer valid,
    // so it gets a copy of the message to reply to.
    const QDBusMessage call = message;
    const QPointer<TSecretServiceBus> self(this);
    m_provider.ReadSecret(
        Caller(message), target.collection, target.item,
        [self, call, sessionPath](TSecretStatus status, const TSecretPayload& payload) {
            if (!self)
                return;
            TSecretServiceBus* bus = self.data();
            // Looked up again, since the client may have closed the session while the user was
            // asked, and the transport goes with it.
            const TSecretTransport* transport = bus->SessionOf(call, sessionPath);
            TBusSecret secret;
            // The status is tested before the session, so a denial is reported as one even if the
            // session has closed meanwhile.
            if (status != TSecretStatus::Ok) {
                bus->Fail(call, status);
            } else if (!transport) {
                bus->Error(call, QStringLiteral("org.freedesktop.Secret.Error.NoSession"),
                           QStringLiteral("No such session"));
            } else if (!transport->Encode(payload.value, secret.parameters, secret.value)) {
                bus->Fail(call, TSecretStatus::Failed);
            } else {
                secret.session = QDBusObjectPath(sessionPath);
                secret.contentType = payload.contentType;
                bus->Reply(call, {QVariant::fromValue(secret)});
            }
        });
}

// Gives an existing item a new secret. The value has to decode in a session the sender itself has
// opened. Label and attributes are not part of this call; they change through the Properties
// interface.
void TSecretServiceBus::SetSecret(const QDBusMessage& message, const TTarget& target)
{
    const TBusSecret secret = qdbus_cast<TBusSecret>(message.arguments().at(0));
    const TSecretTransport* transport = SessionOf(message, secret.session.path());
    if (!transport) {
        Error(message, QStringLiteral("org.freedesktop.Secret.Error.NoSession"),
              QStringLiteral("No such session"));
        return;
    }
    TSecretPayload payload;
    payload.contentType = secret.contentType;
    if (!transport->Decode(secret.parameters, secret.value, payload.value)) {
        Error(message, QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"),
              QStringLiteral("The secret does not decrypt in its session"));
        return;
    }
    const TSecretStatus status =
        m_provider.WriteSecret(Caller(message), target.collection, target.item, payload);
    payload.value.fill('\0');
    // Covers success too: Ok becomes the empty reply that SetSecret has.
    Fail(message, status);
}

// Close is the one method of a session, and another client's session gets the same answer as one
// that does not exist. Removing the entry ends the transport, so a GetSecret that still waits for
// the user ends with NoSession unless it was refused.
void TSecretServiceBus::HandleSession(const QDBusMessage& message, const TTarget& target)
{
    const auto session = m_sessions.constFind(target.id);
    if (session == m_sessions.constEnd() || session.value()->owner != message.service()) {
        Fail(message, TSecretStatus::NoSuchObject);
        return;
    }
    if (message.member() != QLatin1String("Close")) {
        Error(message, QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"),
              QStringLiteral("No such method"));
        return;
    }
    m_sessions.remove(target.id);
    Reply(message);
}

// Collects the present values for Get and GetAll under their bare names. Sessions and prompts have
// no properties and give an empty map. The types have to match the introspection XML: ao for lists
// of paths, a{ss} for attributes and t for times.
QVariantMap TSecretServiceBus::Properties(const TTarget& target) const
{
    QVariantMap properties;
    if (target.kind == TTarget::Service) {
        QStringList paths;
        for (const QString& collection : m_provider.Collections())
            paths << CollectionPath(collection);
        properties.insert(QStringLiteral("Collections"), QVariant::fromValue(Paths(paths)));
    } else if (target.kind == TTarget::Collection) {
        const std::optional<TSecretProperties> collection =
            m_provider.Collection(target.collection);
        QStringList items;
        for (const QString& item : m_provider.Items(target.collection))
            items << ItemPath(target.collection, item);
        properties.insert(QStringLiteral("Items"), QVariant::fromValue(Paths(items)));
        properties.insert(QStringLiteral("Label"), collection ? collection->label : QString());
        properties.insert(QStringLiteral("Locked"), m_provider.IsLocked(target.collection));
        // A qulonglong is sent as t, the type the interface declares; the time is 0 when the
        // provider gives no properties.
        properties.insert(QStringLiteral("Created"),
                          QVariant::fromValue(collection ? collection->created : 0ULL));
        properties.insert(QStringLiteral("Modified"),
                          QVariant::fromValue(collection ? collection->modified : 0ULL));
    } else if (target.kind == TTarget::Item) {
        const std::optional<TSecretProperties> item =
            m_provider.Item(target.collection, target.item);
        // The provider may have nothing to show, because Parse lets item paths in a locked
        // collection through unchecked. Label, attributes and times are then empty or 0, and
        // Locked is still reported.
        properties.insert(QStringLiteral("Label"), item ? item->label : QString());
        properties.insert(QStringLiteral("Attributes"),
                          QVariant::fromValue(item ? item->attributes : TAttributeMap()));
        properties.insert(QStringLiteral("Locked"), m_provider.IsLocked(target.collection));
        properties.insert(QStringLiteral("Created"),
                          QVariant::fromValue(item ? item->created : 0ULL));
        properties.insert(QStringLiteral("Modified"),
                          QVariant::fromValue(item ? item->modified : 0ULL));
    }
    return properties;
}

// Serves Get, GetAll and Set. The interface in the first argument has to be the target's own or
// empty, which D-Bus allows. For sessions and prompts wanted is empty, so a call that names an
// interface is refused there.
void TSecretServiceBus::HandleProperties(const QDBusMessage& message, const TTarget& target)
{
    const QString member = message.member();
    const QVariantList arguments = message.arguments();
    // value and not at, because the signature has not been compared yet: a call without arguments
    // gives an empty string here and is turned down further on.
    const QString interface = arguments.value(0).toString();
    const QString wanted = target.kind == TTarget::Service      ? kServiceInterface
                           : target.kind == TTarget::Collection ? kCollectionInterface
                           : target.kind == TTarget::Item       ? kItemInterface
                                                                : QString();
    if (!interface.isEmpty() && interface != wanted) {
        Error(message, QStringLiteral("org.freedesktop.DBus.Error.UnknownInterface"),
              QStringLiteral("No such interface"));
        return;
    }
    if (member == QLatin1String("GetAll") && message.signature() == QLatin1String("s")) {
        Reply(message, {Properties(target)});
    } else if (member == QLatin1String("Get") && message.signature() == QLatin1String("ss")) {
        // Takes the value from the same map as GetAll, so the two agree on names, values and
        // types.
        const QVariantMap properties = Properties(target);
        const QString name = arguments.value(1).toString();
        if (!properties.contains(name))
            Error(message, QStringLiteral("org.freedesktop.DBus.Error.UnknownProperty"),
                  QStringLiteral("No such property"));
        else
            Reply(message, {QVariant::fromValue(Variant(properties.value(name)))});
    } else if (member == QLatin1String("Set") && message.signature() == QLatin1String("ssv")) {
        const QString name = arguments.value(1).toString();
        const QVariant value = qvariant_cast<QDBusVariant>(arguments.value(2)).variant();
        if (target.kind == TTarget::Collection && name == QLatin1String("Label")) {
            Fail(message, m_provider.SetCollectionLabel(target.collection, value.toString()));
        } else if (target.kind == TTarget::Item &&
                   (name == QLatin1String("Label") || name == QLatin1String("Attributes"))) {
            // Set changes one property, but ChangeItem takes the label and the attributes
            // together. The present values are read first, so that the one not named is written
            // back as it was.
            std::optional<TSecretProperties> item = m_provider.Item(target.collection, target.item);
            if (!item) {
                // Without properties the collection may be locked or the item may be gone, and the
                // client is told which of the two it is.
                Fail(message, m_provider.IsLocked(target.collection) ? TSecretStatus::Locked
                                                                     : TSecretStatus::NoSuchObject);
                return;
            }
            if (name == QLatin1String("Label"))
                item->label = value.toString();
            else
                item->attributes = qdbus_cast<TAttributeMap>(value);
            Fail(message,
                 m_provider.ChangeItem(Caller(message), target.collection, target.item, *item));
        } else {
            // Reached for a name that does not exist as well as for a property that can just be
            // read, such as Locked or Created.
            Error(message, QStringLiteral("org.freedesktop.DBus.Error.PropertyReadOnly"),
                  QStringLiteral("The property cannot be set"));
        }
    } else {
        Error(message, QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"),
              QStringLiteral("No such method"));
    }
}

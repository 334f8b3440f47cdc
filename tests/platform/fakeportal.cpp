// A stand-in for the desktop's RemoteDesktop and GlobalShortcuts portals on
// a private session bus, for the tests that use them. It answers each
// request at once and prints what it was asked, one line each: "create",
// "select TYPES PERSIST RESTORE", "start", "key KEYSYM STATE" (keysym in
// hex), "bind ID TRIGGER", "close", "closed"; "session exists" and "bad
// session" when a call names a session wrongly (refused, as the portal does).
// --deny: the user refuses at Start and at BindShortcuts.
// --pointer-only: offers no keyboard. --no-shortcuts: no GlobalShortcuts.
// --token T: the restore token it hands out.
// --close-after-start: ends the session soon after it starts ("closed").
// "press" on its input presses the shortcut bound last.
// --slow: each answer comes 400 ms after the call, as after a user's choice.
// --color-scheme N: offers the Settings portal, whose
// org.freedesktop.appearance color-scheme is N (Read and ReadOne print
// "read"); "scheme N" on its input changes it (SettingChanged).
// --old-settings: its Settings portal has Read alone, as before ReadOne.
// It prints "scheme N" when told a new one.
#include "portalshortcut.h"

#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QSet>
#include <QSocketNotifier>
#include <QTimer>

#include <cstdio>
#include <unistd.h>

namespace {

void Say(const QByteArray& line)
{
    std::fputs((line + '\n').constData(), stdout);
    std::fflush(stdout);
}

} // namespace

// The sessions open now, by path.
QSet<QString> g_sessions;

class TSession : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Session")

public slots:
    void Close()
    {
        Say("close");
        g_sessions.remove(objectName());
        QDBusConnection::sessionBus().unregisterObject(objectName());
        deleteLater();
    }
};

// The portal object; its interfaces are the adaptors below.
class TPortal : public QObject, public QDBusContext
{
    Q_OBJECT

public:
    bool deny = false;
    bool pointerOnly = false;
    bool closeAfterStart = false;
    QVariantList lastBound; // the session and id of the shortcut bound last
    bool slow = false;
    QString token;

    // The caller's part of request and session paths.
    QString Caller() const
    {
        QString part = message().service().mid(1);
        part.replace(QLatin1Char('.'), QLatin1Char('_'));
        return part;
    }
    QDBusObjectPath NewSession(const QVariantMap& options)
    {
        Say("create");
        const QString session = QStringLiteral("/org/freedesktop/portal/desktop/session/%1/%2")
                                    .arg(Caller(), options.value("session_handle_token").toString());
        // As the real portal: one session per path.
        if (g_sessions.contains(session)) {
            Say("session exists");
            sendErrorReply(QDBusError::Failed, QStringLiteral("session exists"));
            return {};
        }
        auto* object = new TSession;
        object->setObjectName(session);
        QDBusConnection::sessionBus().registerObject(session, object,
                                                     QDBusConnection::ExportAllSlots);
        g_sessions.insert(session);
        return Answer(options, 0, {{"session_handle", session}});
    }
    // False, refusing the call, when `session` is not an open session.
    bool Known(const QDBusObjectPath& session)
    {
        if (g_sessions.contains(session.path()))
            return true;
        Say("bad session");
        sendErrorReply(QDBusError::Failed, QStringLiteral("Invalid session"));
        return false;
    }
    // The request object's path, and its Response once the reply is out.
    QDBusObjectPath Answer(const QVariantMap& options, uint response, const QVariantMap& results)
    {
        const QString path = QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2")
                                 .arg(Caller(), options.value("handle_token").toString());
        Later(slow ? 400 : 10, path, "org.freedesktop.portal.Request", "Response",
              {response, results});
        return QDBusObjectPath(path);
    }
    void Later(int milliseconds, const QString& path, const QString& interface,
               const QString& name, const QVariantList& arguments)
    {
        QTimer::singleShot(milliseconds, this, [=] {
            QDBusMessage signal = QDBusMessage::createSignal(path, interface, name);
            signal.setArguments(arguments);
            QDBusConnection::sessionBus().send(signal);
        });
    }
};

class TRemoteDesktop : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.RemoteDesktop")
    Q_PROPERTY(uint AvailableDeviceTypes READ AvailableDeviceTypes)
    Q_PROPERTY(uint version READ version)

public:
    explicit TRemoteDesktop(TPortal* portal) : QDBusAbstractAdaptor(portal), m_portal(*portal) {}
    uint AvailableDeviceTypes() const { return m_portal.pointerOnly ? 2 : 7; }
    uint version() const { return 2; }

public slots:
    QDBusObjectPath CreateSession(const QVariantMap& options)
    {
        return m_portal.NewSession(options);
    }
    QDBusObjectPath SelectDevices(const QDBusObjectPath& session, const QVariantMap& options)
    {
        if (!m_portal.Known(session))
            return {};
        Say("select " + QByteArray::number(options.value("types").toUInt()) + ' ' +
            QByteArray::number(options.value("persist_mode").toUInt()) + ' ' +
            options.value("restore_token").toString().toUtf8());
        return m_portal.Answer(options, 0, {});
    }
    QDBusObjectPath Start(const QDBusObjectPath& session, const QString&, const QVariantMap& options)
    {
        if (!m_portal.Known(session))
            return {};
        Say("start");
        if (m_portal.deny)
            return m_portal.Answer(options, 1, {});
        if (m_portal.closeAfterStart) {
            m_portal.Later(200, session.path(), "org.freedesktop.portal.Session", "Closed", {});
            QTimer::singleShot(250, [] { Say("closed"); });
        }
        return m_portal.Answer(options, 0, {{"devices", uint(1)}, {"restore_token", m_portal.token}});
    }
    void NotifyKeyboardKeysym(const QDBusObjectPath& session, const QVariantMap&, int keysym,
                              uint state)
    {
        if (!m_portal.Known(session))
            return;
        Say("key " + QByteArray::number(keysym, 16) + ' ' + QByteArray::number(state));
    }

private:
    TPortal& m_portal;
};

class TGlobalShortcuts : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.GlobalShortcuts")
    Q_PROPERTY(uint version READ version)

public:
    explicit TGlobalShortcuts(TPortal* portal) : QDBusAbstractAdaptor(portal), m_portal(*portal) {}
    uint version() const { return 1; }

public slots:
    QDBusObjectPath CreateSession(const QVariantMap& options)
    {
        return m_portal.NewSession(options);
    }
    QDBusObjectPath BindShortcuts(const QDBusObjectPath& session, const TPortalShortcuts& shortcuts,
                                  const QString&, const QVariantMap& options)
    {
        if (!m_portal.Known(session))
            return {};
        for (const TPortalShortcut& shortcut : shortcuts)
            Say("bind " + shortcut.id.toUtf8() + ' ' +
                shortcut.properties.value("preferred_trigger").toString().toUtf8());
        if (m_portal.deny)
            return m_portal.Answer(options, 1, {});
        if (!shortcuts.isEmpty())
            m_portal.lastBound = {QVariant::fromValue(session), shortcuts.first().id};
        return m_portal.Answer(options, 0, {});
    }

private:
    TPortal& m_portal;
};

class TSettings : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
    Q_PROPERTY(uint version READ version)

public:
    TSettings(TPortal* portal, uint scheme, bool old)
        : QDBusAbstractAdaptor(portal), scheme(scheme), m_portal(*portal), m_old(old)
    {}
    uint version() const { return m_old ? 1 : 2; }
    uint scheme;

    bool Known(const QString& space, const QString& key) const
    {
        return space == QLatin1String("org.freedesktop.appearance") &&
               key == QLatin1String("color-scheme");
    }

public slots:
    // The older call wraps the value in one variant more.
    QDBusVariant Read(const QString& space, const QString& key)
    {
        Say("read");
        if (!Known(space, key))
            return QDBusVariant(QVariant::fromValue(QDBusVariant(QString())));
        return QDBusVariant(QVariant::fromValue(QDBusVariant(scheme)));
    }
    QDBusVariant ReadOne(const QString& space, const QString& key)
    {
        Say("read");
        // A portal without the call: the caller must fall back to Read.
        if (m_old) {
            m_portal.sendErrorReply(QDBusError::UnknownMethod, QStringLiteral("No such method"));
            return {};
        }
        if (!Known(space, key)) {
            m_portal.sendErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"),
                                    QStringLiteral("none"));
            return {};
        }
        return QDBusVariant(scheme);
    }

private:
    TPortal& m_portal;
    bool m_old = false;
};

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    qDBusRegisterMetaType<TPortalShortcut>();
    qDBusRegisterMetaType<TPortalShortcuts>();
    TPortal portal;
    const QStringList arguments = application.arguments();
    portal.deny = arguments.contains(QStringLiteral("--deny"));
    portal.pointerOnly = arguments.contains(QStringLiteral("--pointer-only"));
    portal.closeAfterStart = arguments.contains(QStringLiteral("--close-after-start"));
    portal.slow = arguments.contains(QStringLiteral("--slow"));
    const qsizetype token = arguments.indexOf(QStringLiteral("--token"));
    portal.token = token > 0 ? arguments.value(token + 1) : QStringLiteral("granted-once");
    new TRemoteDesktop(&portal);
    if (!arguments.contains(QStringLiteral("--no-shortcuts")))
        new TGlobalShortcuts(&portal);
    TSettings* settings = nullptr;
    if (const qsizetype at = arguments.indexOf(QStringLiteral("--color-scheme")); at > 0)
        settings = new TSettings(&portal, arguments.value(at + 1).toUInt(),
                                 arguments.contains(QStringLiteral("--old-settings")));
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), &portal) ||
        !bus.registerService(QStringLiteral("org.freedesktop.portal.Desktop"))) {
        Say("no bus");
        return 1;
    }
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[64];
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0) {
            input.setEnabled(false);
            return;
        }
        const QByteArray said(buffer, got);
        if (const qsizetype at = said.indexOf("scheme "); settings && at >= 0) {
            settings->scheme = said.mid(at + 7).trimmed().toUInt();
            Say("scheme " + QByteArray::number(settings->scheme));
            portal.Later(0, "/org/freedesktop/portal/desktop", "org.freedesktop.portal.Settings",
                         "SettingChanged",
                         {QStringLiteral("org.freedesktop.appearance"),
                          QStringLiteral("color-scheme"),
                          QVariant::fromValue(QDBusVariant(settings->scheme))});
        }
        if (said.contains("press") && !portal.lastBound.isEmpty())
            portal.Later(0, "/org/freedesktop/portal/desktop",
                         "org.freedesktop.portal.GlobalShortcuts", "Activated",
                         portal.lastBound + QVariantList{qulonglong(1), QVariantMap()});
    });
    Say("ready");
    return application.exec();
}

#include "fakeportal.moc"

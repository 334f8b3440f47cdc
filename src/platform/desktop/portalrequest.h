#pragma once

#include <QObject>
#include <QVariantList>
#include <QVariantMap>

// The desktop portal's service and object, on the session bus.
inline constexpr char kPortalService[] = "org.freedesktop.portal.Desktop";
inline constexpr char kPortalPath[] = "/org/freedesktop/portal/desktop";

// One call of a desktop portal method that answers later, once the user has
// decided, through the Response signal of a request object. Deletes itself
// after Finished.
class TPortalRequest : public QObject
{
    Q_OBJECT

public:
    // What Finished reports besides the portal's own 0 (done), 1 (the user
    // cancelled) and 2 (ended otherwise): the call itself failed.
    static constexpr uint kCallFailed = 3;

    // Calls `method` of `interface`; `arguments` end with the options map,
    // into which the request's token is put.
    static TPortalRequest* Call(const QString& interface, const QString& method,
                                QVariantList arguments, QObject* parent);

    // A value of the portal's answer as a string ("session_handle" comes as
    // a string or an object path, depending on the portal's version).
    static QString Text(const QVariantMap& results, const QString& key);

signals:
    void Finished(uint response, const QVariantMap& results);

private slots:
    void Response(uint response, const QVariantMap& results);

private:
    explicit TPortalRequest(QObject* parent);
    void Watch(const QString& path);
    void Fail(const QString& why);

    QString m_path;
    bool m_done = false;
};

// Ends a portal session (a session object's path).
void ClosePortalSession(const QString& session);

// A token no other request or session of this connection has had, for the
// last element of a request's or session's object path.
QString PortalToken();

// Reads a property of a portal interface; an invalid value when there is no
// portal or it lacks the interface (waits at most two seconds).
QVariant PortalProperty(const QString& interface, const QString& name);

#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// What the agent is asked to hold to for a key it is given.
struct TAgentConstraints
{
    int lifetimeSeconds = 0; // 0: for as long as the agent runs
    bool confirm = false;    // ask the user before each use
};

struct TAgentIdentity
{
    QByteArray blob; // the public key in its wire form
    QString comment;
};

// A client of the user's SSH agent over its UNIX socket, in the agent's
// own protocol: keys reach it through the socket alone, never a file or a
// command line. Each request opens a connection of its own, so an agent
// restarted meanwhile is simply met anew.
class TSshAgentClient
{
public:
    // `socket` empty: the one SSH_AUTH_SOCK names.
    explicit TSshAgentClient(const QString& socket = QString());

    QString Socket() const { return m_socket; }

    // The keys the agent holds; nothing, with the reason, when it cannot be
    // asked.
    std::optional<QList<TAgentIdentity>> Identities(QString& why) const;
    // Hands the agent a key: `record` is the key's type, its private fields
    // and its comment in the agent's order.
    bool Add(const QByteArray& record, const TAgentConstraints& constraints, QString& why) const;
    bool Remove(const QByteArray& blob, QString& why) const;

private:
    // Sends one request and returns the answer's type and body.
    std::optional<QByteArray> Ask(const QByteArray& request, QString& why) const;

    QString m_socket;
};

#pragma once

#include "sshagentclient.h"

#include <QByteArray>
#include <QString>

// What became of a key offered to the agent.
struct TAgentAddition
{
    enum TResult
    {
        Added,
        AlreadyHeld, // the agent had it before: someone else's, left alone
        Failed,
    } result = Failed;
    QByteArray blob; // the key's public blob, when it could be read
    QString why;     // for Failed
};

// Offers the OpenSSH private key `keyText` to the agent: one without a
// passphrase through the agent's protocol, one with through ssh-add given
// `passphrase`. A key the agent holds already is not given again, so that
// taking back what was added never takes the user's own.
TAgentAddition AddKeyToAgent(const TSshAgentClient& agent, const QByteArray& keyText,
                             const QByteArray& passphrase, const TAgentConstraints& constraints);

// Takes the key back when the agent still holds it; true also when it does
// not (an agent restarted since, a lifetime run out): nothing to take then.
bool RemoveKeyFromAgent(const TSshAgentClient& agent, const QByteArray& blob, QString& why);

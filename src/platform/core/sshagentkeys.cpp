/*
 * Adds a key to the agent or takes it back, asking first which keys the agent holds. The public
 * blob ties the two together: AddKeyToAgent returns it, and RemoveKeyFromAgent finds the key by
 * it. The caller should remove only what came back as Added, since AlreadyHeld also carries a
 * blob.
 */
#include "sshagentkeys.h"

#include "opensshkey.h"
#include "sshaddprogram.h"

#include <QCoreApplication>

#include <optional>

namespace {

// Three outcomes: held, not held, or empty with the reason when the agent could not be asked.
std::optional<bool> Holds(const TSshAgentClient& agent, const QByteArray& blob, QString& why)
{
    const std::optional<QList<TAgentIdentity>> held = agent.Identities(why);
    if (!held)
        return std::nullopt;
    for (const TAgentIdentity& identity : *held)
        if (identity.blob == blob)
            return true;
    return false;
}

} // namespace

TAgentAddition AddKeyToAgent(const TSshAgentClient& agent, const QByteArray& keyText,
                             const QByteArray& passphrase, const TAgentConstraints& constraints)
{
    TAgentAddition addition;
    const std::optional<TOpenSshKey> key = TOpenSshKey::Read(keyText, addition.why);
    if (!key)
        return addition;
    addition.blob = key->PublicBlob();
    const std::optional<bool> held = Holds(agent, addition.blob, addition.why);
    if (!held)
        return addition;
    if (*held) {
        addition.result = TAgentAddition::AlreadyHeld;
        return addition;
    }
    // Asked only now, so a key the agent already holds needs no passphrase.
    if (key->IsEncrypted() && passphrase.isEmpty()) {
        addition.why = QCoreApplication::translate("TSshAgentClient",
                                                   "the key has a passphrase, and none was given");
        return addition;
    }
    // ssh-add gets the client's own socket, so the key lands in the agent that was just asked.
    const bool added =
        key->IsEncrypted()
            ? AddKeyThroughSshAdd(keyText, passphrase, constraints, agent.Socket(), addition.why)
            : agent.Add(key->PrivateRecord(), constraints, addition.why);
    if (added)
        addition.result = TAgentAddition::Added;
    return addition;
}

bool RemoveKeyFromAgent(const TSshAgentClient& agent, const QByteArray& blob, QString& why)
{
    // Kept apart from `why`, because an agent that cannot be reached counts as success here.
    QString unreachable;
    const std::optional<bool> held = Holds(agent, blob, unreachable);
    // No agent to ask: the one that held it is gone, and the key with it.
    if (!held || !*held)
        return true;
    return agent.Remove(blob, why);
}

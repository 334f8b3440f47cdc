/*
 * Ties the SSH agent to the state of a database session. Opening or unlocking the session walks
 * through its items and hands the keys of the marked ones to the agent; locking or closing takes
 * back what was handed over. The link between the two is m_added, the list of public blobs: Add
 * fills it only for keys the agent newly accepted, and RemoveAdded works from it alone, so it
 * needs neither the items nor the password. Outcomes are reported as text through the Told signal.
 */
#include "sshagentcontroller.h"

#include "attachedfiles.h"
#include "databasesession.h"
#include "itemsshkey.h"
#include "model.h"
#include "opensshkey.h"
#include "sshagentkeys.h"

namespace {

// An item's first value serves as its name in messages; an item without values gives an empty
// name.
QString NameOf(const TItemObject& item)
{
    return item.Values.Count() > 0 ? FromStored(item.Values[0]->Text()) : QString();
}

} // namespace

TSshAgentController::TSshAgentController(TDatabaseSession& session,
                                         std::function<QStringList()> secretWords, QObject* parent)
    : QObject(parent), m_session(session), m_secretWords(std::move(secretWords))
{
    connect(&session, &TDatabaseSession::Opened, this, &TSshAgentController::AddMarked);
    connect(&session, &TDatabaseSession::AboutToClose, this, &TSshAgentController::RemoveAdded);
    // Unlocking adds keys only while a database is open, since the lock state can change without
    // one.
    connect(&session, &TDatabaseSession::LockChanged, this, [this](bool locked) {
        if (locked)
            RemoveAdded();
        else if (m_session.IsOpen())
            AddMarked();
    });
}

// Built anew at each call, so the marks come from the data folder the session has now.
TSshAgentMarks TSshAgentController::Marks() const
{
    return TSshAgentMarks(m_session.DataFolder);
}

// Finds the key in the item's fields or attached files, then offers it to the agent. The caller's
// `said` stays untouched when there is no repository.
std::optional<bool> TSshAgentController::Add(const TItemObject& item, const TSshAgentMark& mark,
                                             QString& said)
{
    TRepository* repository = m_session.Repository();
    if (!repository)
        return std::nullopt;
    const QString name = NameOf(item);
    const std::optional<TItemSshKey> key = TItemSshKey::Find(
        item, TAttachedFiles(m_session.DataFolder), repository->GetPassword(), m_secretWords());
    if (!key) {
        said = tr("'%1' holds no SSH key (an OpenSSH private key in a field named SSH key or "
                  "Private key, or attached)")
                   .arg(name);
        return std::nullopt;
    }
    // The mark counts minutes and is multiplied by 60 here: 15 becomes 900.
    const TAgentAddition addition = AddKeyToAgent(TSshAgentClient(), key->Text(), key->Passphrase(),
                                                  {mark.lifetimeMinutes * 60, mark.confirm});
    switch (addition.result) {
    case TAgentAddition::Added:
        // Each blob is listed once, so RemoveAdded asks for it once and its count is right.
        if (!m_added.contains(addition.blob))
            m_added.append(addition.blob);
        said = tr("The SSH key of '%1' was added to the agent").arg(name);
        return true;
    // Not entered in m_added, so locking or closing leaves this key in the agent.
    case TAgentAddition::AlreadyHeld:
        said = tr("The agent holds the SSH key of '%1' already: it is left as it is").arg(name);
        return false;
    case TAgentAddition::Failed:
        break;
    }
    said = tr("The SSH key of '%1' was not added: %2").arg(name, addition.why);
    return std::nullopt;
}

void TSshAgentController::AddMarked()
{
    TRepository* repository = m_session.Repository();
    if (!repository || m_session.IsLocked() || m_session.DataFolder.isEmpty())
        return;
    const QHash<QByteArray, TSshAgentMark> marks = Marks().All();
    if (marks.isEmpty())
        return;
    // Keys the agent held already count neither as added nor as failures; if there were only such
    // keys, nothing is said.
    int added = 0;
    QStringList failures;
    const TGroupContainer& groups = *repository->Groups();
    for (int g = 0; g < groups.Count(); ++g)
        for (int i = 0; i < groups[g]->Items.Count(); ++i) {
            const TItemObject& item = *groups[g]->Items[i];
            const auto mark = marks.constFind(item.Key);
            if (mark == marks.constEnd() || !mark->addOnOpen)
                continue;
            QString said;
            const std::optional<bool> result = Add(item, *mark, said);
            if (!result)
                failures.append(said);
            else if (*result)
                ++added;
        }
    // Failures take precedence over the count of added keys. With three failures the text shows
    // the first and "2 more".
    if (!failures.isEmpty())
        emit Told(failures.size() == 1 ? failures.first()
                                       : tr("%1 (and %2 more SSH keys not added)")
                                             .arg(failures.first())
                                             .arg(failures.size() - 1));
    else if (added > 0)
        emit Told(added == 1 ? tr("1 SSH key added to the agent")
                             : tr("%1 SSH keys added to the agent").arg(added));
}

void TSshAgentController::RemoveAdded()
{
    // Closing after a lock finds the list empty and says nothing a second time.
    if (m_added.isEmpty())
        return;
    const TSshAgentClient agent;
    QString failure;
    // The removal stands before the test of `failure`, so the remaining keys are still tried after
    // one fails; only the first reason is kept.
    for (const QByteArray& blob : std::as_const(m_added))
        if (QString why; !RemoveKeyFromAgent(agent, blob, why) && failure.isEmpty())
            failure = why;
    // Counted before the list is emptied, as the message needs the number.
    const int count = int(m_added.size());
    m_added.clear();
    if (!failure.isEmpty())
        emit Told(tr("The SSH keys were not all taken from the agent: %1").arg(failure));
    else
        emit Told(count == 1 ? tr("1 SSH key taken from the agent")
                             : tr("%1 SSH keys taken from the agent").arg(count));
}

void TSshAgentController::AddNow(const TItemObject& item, const TSshAgentMark& mark)
{
    QString said;
    Add(item, mark, said);
    emit Told(said);
}

// The agent is asked by public blob, so the item's key must first be found and parsed to obtain
// it.
void TSshAgentController::RemoveNow(const TItemObject& item)
{
    TRepository* repository = m_session.Repository();
    if (!repository)
        return;
    const QString name = NameOf(item);
    const std::optional<TItemSshKey> key = TItemSshKey::Find(
        item, TAttachedFiles(m_session.DataFolder), repository->GetPassword(), m_secretWords());
    QString why;
    const std::optional<TOpenSshKey> parsed =
        key ? TOpenSshKey::Read(key->Text(), why) : std::nullopt;
    if (!parsed) {
        // `key` tells the two cases apart: a key that was found but could not be read, with the
        // reason, or no key at all.
        emit Told(key ? tr("The SSH key of '%1' was not removed: %2").arg(name, why)
                      : tr("'%1' holds no SSH key").arg(name));
        return;
    }
    // Dropped from the list so that a later RemoveAdded neither asks for this key again nor counts
    // it.
    m_added.removeAll(parsed->PublicBlob());
    if (!RemoveKeyFromAgent(TSshAgentClient(), parsed->PublicBlob(), why))
        emit Told(tr("The SSH key of '%1' was not removed: %2").arg(name, why));
    else
        emit Told(tr("The SSH key of '%1' is no longer in the agent").arg(name));
}

#pragma once

#include "sshagentmarks.h"

#include <QByteArrayList>
#include <QObject>
#include <QStringList>

#include <functional>
#include <optional>

class TDatabaseSession;
class TItemObject;

// The SSH keys of the open database in the user's agent: the keys of the
// items marked for it go in as the database opens or is unlocked, and
// exactly the keys put there go out again as it is locked or closed and
// as the program ends. A key the agent held already is the user's and is
// never taken. What fails is said, with its reason, in the status bar.
class TSshAgentController : public QObject
{
    Q_OBJECT

public:
    TSshAgentController(TDatabaseSession& session, std::function<QStringList()> secretWords,
                        QObject* parent = nullptr);

    TSshAgentMarks Marks() const;
    // The item's key into the agent with the mark's constraints, or out of
    // it (whoever put it there: the user asked for this key).
    void AddNow(const TItemObject& item, const TSshAgentMark& mark);
    void RemoveNow(const TItemObject& item);
    // The public keys put into the agent and not taken back yet.
    QByteArrayList Added() const { return m_added; }

signals:
    void Told(const QString& text);

private:
    void AddMarked();
    void RemoveAdded();
    // Adds one item's key: true when it went in, false when the agent held
    // it already, nothing when it failed; what happened in `said`.
    std::optional<bool> Add(const TItemObject& item, const TSshAgentMark& mark, QString& said);

    TDatabaseSession& m_session;
    std::function<QStringList()> m_secretWords;
    QByteArrayList m_added;
};

#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

// What the user chose for an item's SSH key and the agent.
struct TSshAgentMark
{
    bool addOnOpen = false;  // while the database is open (and unlocked)
    bool confirm = false;    // the agent asks before each use
    int lifetimeMinutes = 0; // 0: no limit
    bool operator==(const TSshAgentMark&) const = default;
};

// The items' agent marks, kept beside the database in the data folder
// ("sshagent.ini", one section per item key, the user's alone) so that the
// database's format stays as it is. They name no key and hold nothing of
// one: only the three choices.
class TSshAgentMarks
{
public:
    // `dataFolder` ends with its delimiter.
    explicit TSshAgentMarks(const QString& dataFolder);

    QString FileName() const;
    TSshAgentMark Mark(const QByteArray& key) const;
    // Every item's mark, by item key: the file read once.
    QHash<QByteArray, TSshAgentMark> All() const;
    // Throws TStorageError when the file cannot be written (or there is no
    // data folder).
    void SetMark(const QByteArray& key, const TSshAgentMark& mark) const;

private:
    QString m_dataFolder;
};

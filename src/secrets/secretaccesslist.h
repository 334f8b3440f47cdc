#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// What Strova's user answered once for all about other programs: which
// program may read which item without being asked ("Allow always"), and
// which items a program created itself (it reads them without a question
// too). A program is its executable's path and the identity of the file
// there, so that a different file put at the path is asked again.
class TSecretAccessList
{
public:
    struct TEntry
    {
        bool created = false;
        QString executable;
        QString identity;
        QString collection;
        QString item;
    };

    // Whether the program may read the item unasked.
    bool Allows(const QString& executable, const QString& identity, const QString& collection,
                const QString& item) const;
    // Remembers the program for the item; false for a program that cannot
    // be told apart from another (its executable is unknown).
    bool Remember(const TEntry& entry);
    void Forget(int index);
    // The item went: no program keeps an answer about it.
    void ForgetItem(const QString& collection, const QString& item);
    const QList<TEntry>& Entries() const { return m_entries; }

    // One line an entry, as the settings keep them, and back; a line that
    // is not an entry is left out.
    QStringList Lines() const;
    static TSecretAccessList FromLines(const QStringList& lines);

private:
    QList<TEntry> m_entries;
};

/*
 * Holds a flat list of answers and grants a read when one entry equals the request in executable,
 * identity, collection and item. Remember is the one way an entry gets in, also for those
 * FromLines reads back, so its checks cover stored lines as well as new answers. Lines writes each
 * entry as five fields joined by tabs, in the order FromLines expects.
 */
#include "secretaccesslist.h"

namespace {

const QLatin1StringView kAllowed("allowed");
const QLatin1StringView kCreated("created");

// A tab inside a field would shift the fields after it, and a line break would cut the entry in
// two.
bool Storable(const QString& text)
{
    return !text.contains(QLatin1Char('\t')) && !text.contains(QLatin1Char('\n'));
}

} // namespace

bool TSecretAccessList::Allows(const QString& executable, const QString& identity,
                               const QString& collection, const QString& item) const
{
    if (executable.isEmpty() || identity.isEmpty())
        return false;
    for (const TEntry& entry : m_entries)
        if (entry.executable == executable && entry.identity == identity &&
            entry.collection == collection && entry.item == item)
            return true;
    return false;
}

bool TSecretAccessList::Remember(const TEntry& entry)
{
    if (entry.executable.isEmpty() || entry.identity.isEmpty())
        return false;
    for (const QString* text : {&entry.executable, &entry.identity, &entry.collection, &entry.item})
        if (!Storable(*text))
            return false;
    for (TEntry& known : m_entries) {
        // The identity is not compared, so an executable has one entry per item and a new identity
        // ends the old one's access.
        if (known.executable == entry.executable && known.collection == entry.collection &&
            known.item == entry.item) {
            // The file at the path changed and was allowed again.
            known.identity = entry.identity;
            // Once set, the mark stays: a later plain allowance does not turn a created item into
            // an allowed one.
            known.created = known.created || entry.created;
            return true;
        }
    }
    m_entries << entry;
    return true;
}

void TSecretAccessList::Forget(int index)
{
    if (index >= 0 && index < m_entries.size())
        m_entries.removeAt(index);
}

void TSecretAccessList::ForgetItem(const QString& collection, const QString& item)
{
    m_entries.removeIf(
        [&](const TEntry& entry) { return entry.collection == collection && entry.item == item; });
}

QStringList TSecretAccessList::Lines() const
{
    QStringList lines;
    for (const TEntry& entry : m_entries)
        lines << QStringList{entry.created ? QString(kCreated) : QString(kAllowed),
                             entry.executable, entry.identity, entry.collection, entry.item}
                     .join(QLatin1Char('\t'));
    return lines;
}

TSecretAccessList TSecretAccessList::FromLines(const QStringList& lines)
{
    TSecretAccessList list;
    for (const QString& line : lines) {
        const QStringList parts = line.split(QLatin1Char('\t'));
        if (parts.size() != 5 || (parts[0] != kAllowed && parts[0] != kCreated))
            continue;
        // Lines that Remember refuses are dropped; of two for the same executable and item, the
        // later identity wins.
        list.Remember({parts[0] == kCreated, parts[1], parts[2], parts[3], parts[4]});
    }
    return list;
}

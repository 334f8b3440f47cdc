#pragma once

#include "itemsearch.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <vector>

class TGroupContainer;
class TItemObject;
class TValue;

// Whether an item holds a text in one of its values, as the item card shows
// them: in any case (Unicode case folding), or exactly when `matchCase`.
// Made once for a whole pass over the items: the text is prepared once and
// each date's answer is kept, so that a pass reads the stored bytes and
// converts nothing that is plain ASCII.
class TItemMatcher
{
public:
    TItemMatcher(const QString& text, bool matchCase);

    // An empty text matches nothing.
    bool IsEmpty() const { return m_text.isEmpty(); }
    bool Matches(const TItemObject& item) const;
    bool Matches(const TValue& value) const;

private:
    bool MatchesText(const QString& shown) const;

    QString m_text;
    QByteArray m_stored;     // the text in the database's encoding
    QByteArray m_folded;     // ASCII lower case; empty when the text is not all ASCII
    bool m_matchCase;
    mutable QHash<double, bool> m_dates;
};

// Every item the matcher matches, groups in order and items in order.
std::vector<TItemPlace> FilterItems(const TGroupContainer& groups, const TItemMatcher& matcher);

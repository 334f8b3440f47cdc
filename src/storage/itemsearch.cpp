/*
 * Searches the items' shown texts by walking groups, items and values in order, and stops at the
 * first hit.
 */
#include "itemsearch.h"

#include "model.h"

std::optional<TItemPlace> FindNextItem(const TGroupContainer& groups, const QString& text,
                                       bool matchCase, TItemPlace from,
                                       const std::function<void(int group)>& entering)
{
    if (text.isEmpty())
        return std::nullopt;
    const QString pattern = matchCase ? text : text.toUpper();
    for (int g = std::max(from.group, 0); g < groups.Count(); ++g) {
        if (entering)
            entering(g);
        const TGroupObject* group = groups.At(g);
        // Only the starting group begins at from.item: from {1, 3}, group 1 is read from item 3
        // and group 2 from item 0. An item position past the end moves on to the next group.
        const int first = g == from.group ? std::max(from.item, 0) : 0;
        for (int i = first; i < group->Items.Count(); ++i) {
            for (const TValue& value : group->Items.At(i)->Values) {
                const QString shown = value.GetAsText();
                if ((matchCase ? shown : shown.toUpper()).contains(pattern))
                    return TItemPlace{g, i};
            }
        }
    }
    return std::nullopt;
}

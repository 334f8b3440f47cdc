#pragma once

#include <QString>

#include <functional>
#include <optional>

class TGroupContainer;

// Where an item stands: its group's position among the groups, its own
// within the group.
struct TItemPlace
{
    int group = 0;
    int item = 0;
};

// The first item at `from` or after it (groups in order, then items in
// order) one of whose values, as the item card shows it, contains `text`;
// without `matchCase` both sides are upper-cased first. None when no item
// there has it, or when `text` is empty. `entering` hears of each group as
// the walk reaches it (to show progress).
std::optional<TItemPlace> FindNextItem(const TGroupContainer& groups, const QString& text,
                                       bool matchCase, TItemPlace from = {},
                                       const std::function<void(int group)>& entering = {});

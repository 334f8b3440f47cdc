#pragma once

#include <QStringList>

class TGroupContainer;

// What bringing the user's changes onto a file changed elsewhere did.
struct TMergeReport
{
    // Changes of the user's that were carried over.
    int applied = 0;
    // Items both sides changed: the other side's version stays under its
    // key, the user's is added beside it as a copy.
    QStringList keptBoth;
    // Groups and items the user removed or redefined but the other side
    // changed meanwhile: the other side's version stays.
    QStringList keptTheirs;

    bool ChangesFile() const { return applied > 0 || !keptBoth.isEmpty(); }
};

// The text added to the first value of the user's copy of an item that both
// sides changed.
inline constexpr char kConflictSuffix[] = " (my conflicting copy)";

// Applies to `theirs` the changes that turn `base` into `mine`. Groups are
// matched by Id, items by key (and by their order among items sharing a
// key); nothing of `theirs` that the user did not change is lost, and a
// removal by the user of something the other side changed keeps it.
TMergeReport MergeChanges(const TGroupContainer& base, const TGroupContainer& mine,
                          TGroupContainer& theirs);

/*
 * Merges three states of a database: the common base, the user's groups and the other side's,
 * which receive the result. MergeChanges walks the user's groups, skips those equal to the base,
 * adds a group whole where the base or the other side lacks it, and otherwise settles the
 * definition before MergeItems settles the items. A second pass over the base finds the groups the
 * user removed. Equality is decided on serialized bytes, and items whose fields differ are first
 * brought into one layout by CopyInto. The definition has to come first, because the items are
 * copied into the fields it leaves.
 */
#include "merge.h"

#include "bytestream.h"
#include "dbfile.h"
#include "model.h"

#include <QDateTime>
#include <QHash>

namespace {

// Items are told apart by key; a key that repeats in a group is told apart
// by how many times it came before.
using TItemIndex = QHash<QByteArray, TItemObject*>;

// The first item with key K is plain K; the second is K, a zero byte and "1". The zero byte keeps
// it apart from an item whose key really is K1.
QByteArray IdentityOf(const QByteArray& key, int occurrence)
{
    return occurrence == 0 ? key : key + '\0' + QByteArray::number(occurrence);
}

QList<QByteArray> IdentitiesInOrder(const TGroupObject& group)
{
    QList<QByteArray> identities;
    QHash<QByteArray, int> seen;
    for (const auto& item : group.Items)
        identities << IdentityOf(item->Key, seen[item->Key]++);
    return identities;
}

TItemIndex IndexItems(const TGroupObject& group)
{
    TItemIndex index;
    const QList<QByteArray> identities = IdentitiesInOrder(group);
    // Identity i belongs to item i. The index only points to the items; the group still owns them.
    for (int i = 0; i < group.Items.Count(); ++i)
        index.insert(identities[i], group.Items[i]);
    return index;
}

// The stored form of what is compared: equal bytes, equal content.
QByteArray ItemBytes(const TItemObject& item)
{
    QByteArray bytes;
    TByteWriter out(bytes);
    WriteItem(out, item);
    return bytes;
}

QByteArray DefinitionBytes(const TGroupObject& group)
{
    QByteArray bytes;
    TByteWriter out(bytes);
    WriteGroupDefinition(out, group);
    return bytes;
}

// Items are appended in list order, so a group whose items were merely rearranged may also differ
// from its base.
QByteArray GroupBytes(const TGroupObject& group)
{
    QByteArray bytes = DefinitionBytes(group);
    for (const auto& item : group.Items)
        bytes += ItemBytes(*item);
    return bytes;
}

bool SameFields(const TGroupObject& a, const TGroupObject& b)
{
    if (a.Fields.Count() != b.Fields.Count())
        return false;
    for (int i = 0; i < a.Fields.Count(); ++i) {
        // Names are compared byte for byte. One that changed only in case sends CopyInto to its
        // lookup by name, which ignores case and still finds the field.
        if (a.Fields[i]->Name != b.Fields[i]->Name ||
            a.Fields[i]->FieldType != b.Fields[i]->FieldType)
            return false;
    }
    return true;
}

QString NameOf(const TItemObject& item)
{
    return item.Values.Count() > 0 ? item.Values[0]->GetAsText() : QString::fromLatin1(item.Key);
}

// A copy of `source` that fits `group`: its values follow the group's
// fields by name when the two groups define them differently.
std::unique_ptr<TItemObject> CopyInto(const TItemObject& source, const TGroupObject& group)
{
    // The cast only serves the Group pointer; the group is not changed here. TLoaded makes no
    // stamps and no key, since the source's follow.
    auto copy =
        std::make_unique<TItemObject>(const_cast<TGroupObject*>(&group), TItemObject::TLoaded{});
    copy->Key = OwnedCopy(source.Key);
    copy->Created = source.Created;
    copy->Modified = source.Modified;
    copy->Reserved = source.Reserved;
    const TGroupObject* from = source.Group;
    if (from && SameFields(*from, group)) {
        // Copying a value gives it bytes of its own, so the copy does not depend on the file body
        // behind the source.
        for (const TValue& value : source.Values)
            copy->Values.Add(value);
        return copy;
    }
    for (const auto& field : group.Fields) {
        TValue value(field->FieldType);
        // With source fields Name, Note and group fields Note, City, the positions are 1 and -1:
        // Note gets its text, City stays empty. A position past the source's last value leaves the
        // value empty too.
        const int at = from ? from->Fields.IndexOfName(FromStored(field->Name)) : -1;
        if (at >= 0 && at < source.Values.Count())
            value.TakeFrom(*source.Values[at]);
        copy->Values.Add(std::move(value));
    }
    return copy;
}

// Whether two items hold the same, seen through the fields of `layout`
// (a changed group definition alone changes no item).
bool SameItem(const TItemObject& a, const TItemObject& b, const TGroupObject& layout)
{
    // An item that already fits is serialized as it is; the other kind is converted first. The
    // temporary copy lives until the comparison is done.
    const bool aFits = a.Group && SameFields(*a.Group, layout);
    const bool bFits = b.Group && SameFields(*b.Group, layout);
    return ItemBytes(aFits ? a : *CopyInto(a, layout)) ==
           ItemBytes(bFits ? b : *CopyInto(b, layout));
}

// Their group's definition becomes the user's; their items follow the
// fields by name.
void TakeDefinition(TGroupObject& theirs, const TGroupObject& mine)
{
    // Assign replaces the fields, so the former ones are kept to look up where each value was.
    TGroupObject former;
    former.Assign(theirs);
    const int32_t id = theirs.Id;
    theirs.Assign(mine);
    theirs.Id = id;
    for (const auto& field : theirs.Fields) {
        const int at = former.Fields.IndexOfName(FromStored(field->Name));
        field->SourceIndex = at >= 0 && former.Fields[at]->FieldType == field->FieldType ? at : -1;
    }
    // Until this runs, the items' values still stand in the order of the former fields.
    theirs.Items.RemapValues();
}

void MergeItems(const TGroupObject& base, const TGroupObject& mine, TGroupObject& theirs,
                TMergeReport& report)
{
    const TItemIndex baseItems = IndexItems(base);
    // These pointers are taken before anything changes. Replace frees the item behind one, but the
    // second loop looks up identities absent from `mine`, so that pointer is not used again.
    const TItemIndex theirItems = IndexItems(theirs);
    const QList<QByteArray> mineOrder = IdentitiesInOrder(mine);
    QList<TItemObject*> removals;

    int position = 0;
    for (const auto& item : mine.Items) {
        const QByteArray identity = mineOrder[position++];
        const TItemObject* before = baseItems.value(identity);
        TItemObject* there = theirItems.value(identity);
        // An item the user left alone is passed over even when the other side changed or removed
        // it, so that change stands.
        if (before && SameItem(*before, *item, mine))
            continue; // not the user's change
        ++report.applied;
        if (!before || !there) {
            // New, or changed by the user and removed by the other side.
            theirs.Items.Add(CopyInto(*item, theirs));
        } else if (SameItem(*there, *before, theirs)) {
            theirs.Items.Replace(there->Index, CopyInto(*item, theirs));
        } else {
            auto copy = CopyInto(*item, theirs);
            // FreeKey looks at the items already in `theirs`, so two copies made within the same
            // second get different keys: the first is added before the second asks.
            copy->Key = TItemObject::FreeKey(QDateTime::currentDateTime(), theirs);
            if (copy->Values.Count() > 0 && !copy->Values[0]->IsDate())
                copy->Values[0]->SetText(copy->Values[0]->Text() + kConflictSuffix);
            report.keptBoth << NameOf(*there);
            theirs.Items.Add(std::move(copy));
        }
    }

    // If the user removes the first of two items with key K, the second becomes plain K. The merge
    // then sees a change to K, when their contents differ, and a removal of the second identity.
    const TItemIndex mineItems = IndexItems(mine);
    for (auto it = baseItems.cbegin(); it != baseItems.cend(); ++it) {
        if (mineItems.contains(it.key()))
            continue;
        TItemObject* there = theirItems.value(it.key());
        if (!there)
            continue; // removed on both sides
        if (SameItem(*there, *it.value(), theirs)) {
            removals << there;
            ++report.applied;
        } else {
            report.keptTheirs << NameOf(*there);
        }
    }
    // Delete renumbers the items behind the one removed, so reading Index afresh makes the order
    // of the removals irrelevant; the hash gives them in no fixed order.
    for (TItemObject* item : removals)
        theirs.Items.Delete(item->Index);
}

} // namespace

TMergeReport MergeChanges(const TGroupContainer& base, const TGroupContainer& mine,
                          TGroupContainer& theirs)
{
    TMergeReport report;
    for (const auto& group : mine) {
        const TGroupObject* before = base.FindById(group->Id);
        TGroupObject* there = theirs.FindById(group->Id);
        if (before && GroupBytes(*before) == GroupBytes(*group))
            continue;
        if (!before || !there) {
            // A new group, or one the other side removed while the user
            // changed it: the user's comes in whole, under an Id of its own.
            auto copy = std::make_unique<TGroupObject>();
            copy->Assign(*group);
            // Both sides may have given one Id to different new groups. With groups 1 and 2 in
            // `theirs`, the user's new group 2 is added as 3; a new group 3 after it then finds
            // its Id taken and becomes 4.
            copy->Id = there || theirs.FindById(group->Id) ? theirs.NextId() : group->Id;
            TGroupObject* added = theirs.Add(std::move(copy));
            for (const auto& item : group->Items)
                added->Items.Add(CopyInto(*item, *added));
            ++report.applied;
            continue;
        }
        if (DefinitionBytes(*group) != DefinitionBytes(*before)) {
            // The user's definition is taken only if the other side left its own as in the base.
            // Otherwise theirs stays, and MergeItems still carries the items over, fitted to those
            // fields.
            if (DefinitionBytes(*there) == DefinitionBytes(*before)) {
                TakeDefinition(*there, *group);
                ++report.applied;
            } else {
                report.keptTheirs << FromStored(there->Name);
            }
        }
        MergeItems(*before, *group, *there, report);
    }
    for (const auto& group : base) {
        if (mine.FindById(group->Id))
            continue;
        // The position is looked up anew for each group, because a Delete shifts those behind it.
        const int at = theirs.IndexOfId(group->Id);
        if (at < 0)
            continue;
        if (GroupBytes(*theirs.At(at)) == GroupBytes(*group)) {
            theirs.Delete(at);
            ++report.applied;
        } else {
            report.keptTheirs << FromStored(theirs.At(at)->Name);
        }
    }
    return report;
}

#include "merge.h"

#include "bytestream.h"
#include "datetext.h"
#include "dbfile.h"
#include "model.h"

#include <QDateTime>
#include <QHash>
#include <QUtf8StringView>

#include <cstring>
#include <vector>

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

// A value of the user's that the other side's fields cannot hold: its
// field is gone there, or is a date there and the text reads as none.
struct TUnfit
{
    QByteArray field; // the name on the user's side
    uint8_t type;     // the field's type on the user's side
    TValue value;
};

// Whether `value` goes into a field of `type` without losing what it says.
bool Fits(const TValue& value, uint8_t type)
{
    if (value.IsDate() || type != ftDate)
        return true; // a date reads as its text, and a text goes into any text
    const QString text = value.GetAsText();
    return text.trimmed().isEmpty() || ParseDateText(text).isValid();
}

// Whether the value of the field `name` is the same in `before` (none: a
// new item, whose every value is the user's).
bool Unchanged(const TValue& value, const QByteArray& name, const TItemObject* before)
{
    if (!before || !before->Group)
        return false;
    const int at = before->Group->Fields.IndexOfName(FromStored(name));
    if (at < 0 || at >= before->Values.Count())
        return false;
    const TValue& was = *before->Values[at];
    if (was.IsDate() != value.IsDate())
        return false;
    if (!value.IsDate())
        return was.TextView() == value.TextView();
    const double a = was.Date(), b = value.Date();
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// A copy of `source` that fits `group`: its values follow the group's
// fields by name when the two groups define them differently. Values the
// user changed since `before` that the group's fields cannot hold go to
// `unfit`, when given.
std::unique_ptr<TItemObject> CopyInto(const TItemObject& source, const TGroupObject& group,
                                      const TItemObject* before = nullptr,
                                      std::vector<TUnfit>* unfit = nullptr)
{
    auto copy =
        std::make_unique<TItemObject>(const_cast<TGroupObject*>(&group), TItemObject::TLoaded{});
    copy->Key = OwnedCopy(source.Key);
    copy->Created = source.Created;
    copy->Modified = source.Modified;
    copy->Reserved = source.Reserved;
    const TGroupObject* from = source.Group;
    if (from && SameFields(*from, group)) {
        for (const TValue& value : source.Values)
            copy->Values.Add(value);
        return copy;
    }
    for (const auto& field : group.Fields) {
        TValue value(field->FieldType);
        const int at = from ? from->Fields.IndexOfName(FromStored(field->Name)) : -1;
        if (at >= 0 && at < source.Values.Count())
            value.TakeFrom(*source.Values[at]);
        copy->Values.Add(std::move(value));
    }
    if (!unfit || !from)
        return copy;
    for (int i = 0; i < from->Fields.Count() && i < source.Values.Count(); ++i) {
        const TField& field = *from->Fields[i];
        const TValue& value = *source.Values[i];
        if (value.IsDate() ? value.Date() == 0 : value.TextView().isEmpty())
            continue; // nothing to lose
        const int there = group.Fields.IndexOfName(FromStored(field.Name));
        if (there >= 0 && Fits(value, group.Fields[there]->FieldType))
            continue;
        if (!Unchanged(value, field.Name, before))
            unfit->push_back({OwnedCopy(field.Name), field.FieldType, value});
    }
    return copy;
}

// The name with the conflict suffix, cut at a character to fit a name.
QByteArray ConflictName(const QByteArray& name)
{
    QByteArray base = name;
    const qsizetype room = kMaxNameLength - qsizetype(sizeof kConflictSuffix - 1);
    if (base.size() > room) {
        base.truncate(room);
        // Never half a character of a name that is UTF-8.
        while (!base.isEmpty() && !QUtf8StringView(base).isValidUtf8() &&
               QUtf8StringView(name).isValidUtf8())
            base.chop(1);
    }
    return base + kConflictSuffix;
}

// Gives the user's values that `group` cannot hold fields of their own
// there ("Notes (my conflicting copy)", of the type they have on the
// user's side) and puts them into `copy`. False when the group has no room
// for another field.
bool KeepUnfit(TGroupObject& group, TItemObject& copy, const std::vector<TUnfit>& unfit)
{
    std::vector<int> places;
    int added = 0;
    for (const TUnfit& value : unfit) {
        const QByteArray name = ConflictName(value.field);
        int at = group.Fields.IndexOfName(FromStored(name));
        if (at >= 0 && group.Fields[at]->FieldType != value.type)
            at = -1;
        if (at < 0) {
            if (group.Fields.Count() + 1 > kMaxListCount)
                return false;
            at = group.Fields.Count() + added++;
            places.push_back(-1 - at); // made below
        } else {
            places.push_back(at);
        }
    }
    if (added > 0) {
        if (group.Fields.Count() + added > kMaxListCount)
            return false;
        for (std::size_t i = 0; i < unfit.size(); ++i) {
            if (places[i] < 0) {
                group.Fields.Add(std::make_unique<TField>(ConflictName(unfit[i].field), unfit[i].type));
                places[i] = group.Fields.Count() - 1;
            }
        }
        // Every item gets an empty value for the new fields; the copy too.
        group.Items.RemapValues();
        while (copy.Values.Count() < group.Fields.Count())
            copy.Values.Add(TValue(group.Fields[copy.Values.Count()]->FieldType));
    }
    for (std::size_t i = 0; i < unfit.size(); ++i)
        *copy.Values[places[i]] = unfit[i].value;
    return true;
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

// A group beside `theirs` with the user's definition of it, for an item
// whose values cannot all go into `theirs`; none when the database is full.
TGroupObject* AsideGroup(TGroupContainer& container, const TGroupObject& mine)
{
    const QByteArray name = ConflictName(mine.Name);
    for (const auto& group : container) {
        if (group->Name == name && SameFields(*group, mine))
            return group.get();
    }
    if (container.Count() >= kMaxGroups)
        return nullptr;
    auto group = std::make_unique<TGroupObject>();
    group->Assign(mine);
    group->Name = name;
    group->Id = container.NextId();
    return container.Add(std::move(group));
}

void MergeItems(const TGroupObject& base, const TGroupObject& mine, TGroupObject& theirs,
                TGroupContainer& container, TMergeReport& report)
{
    // The user's item as it goes into `theirs`; what its fields cannot hold
    // gets fields of its own there, or the item goes to a group beside it.
    // A conflict is reported by its caller.
    auto fitted = [&](const TItemObject& item, const TItemObject* before,
                      std::unique_ptr<TItemObject>& copy, bool conflict = false) {
        std::vector<TUnfit> unfit;
        copy = CopyInto(item, theirs, before, &unfit);
        if (unfit.empty())
            return true;
        if (!conflict)
            report.keptBoth << NameOf(item);
        if (KeepUnfit(theirs, *copy, unfit))
            return true;
        if (TGroupObject* aside = AsideGroup(container, mine))
            aside->Items.Add(CopyInto(item, *aside));
        else
            report.keptTheirs << NameOf(item); // no room left anywhere
        copy.reset();
        return false;
    };

    const TItemIndex baseItems = IndexItems(base);
    const TItemIndex theirItems = IndexItems(theirs);
    const QList<QByteArray> mineOrder = IdentitiesInOrder(mine);
    QList<TItemObject*> removals;

    int position = 0;
    for (const auto& item : mine.Items) {
        const QByteArray identity = mineOrder[position++];
        const TItemObject* before = baseItems.value(identity);
        TItemObject* there = theirItems.value(identity);
        if (before && SameItem(*before, *item, mine))
            continue; // not the user's change
        ++report.applied;
        std::unique_ptr<TItemObject> copy;
        if (!before || !there) {
            // New, or changed by the user and removed by the other side.
            if (fitted(*item, before, copy))
                theirs.Items.Add(std::move(copy));
        } else if (SameItem(*there, *before, theirs)) {
            if (fitted(*item, before, copy))
                theirs.Items.Replace(there->Index, std::move(copy));
        } else {
            report.keptBoth << NameOf(*there);
            if (!fitted(*item, before, copy, true))
                continue;
            copy->Key = TItemObject::FreeKey(QDateTime::currentDateTime(), theirs);
            if (copy->Values.Count() > 0 && !copy->Values[0]->IsDate())
                copy->Values[0]->SetText(copy->Values[0]->Text() + kConflictSuffix);
            theirs.Items.Add(std::move(copy));
        }
    }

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
            copy->Id = there || theirs.FindById(group->Id) ? theirs.NextId() : group->Id;
            TGroupObject* added = theirs.Add(std::move(copy));
            for (const auto& item : group->Items)
                added->Items.Add(CopyInto(*item, *added));
            ++report.applied;
            continue;
        }
        if (DefinitionBytes(*group) != DefinitionBytes(*before)) {
            if (DefinitionBytes(*there) == DefinitionBytes(*before)) {
                TakeDefinition(*there, *group);
                ++report.applied;
            } else {
                report.keptTheirs << FromStored(there->Name);
            }
        }
        MergeItems(*before, *group, *there, theirs, report);
    }
    for (const auto& group : base) {
        if (mine.FindById(group->Id))
            continue;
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

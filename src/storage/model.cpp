/*
 * Holds the database in memory as a container of groups, where a group owns its fields and items
 * and an item owns its values, which line up with the group's fields by position. A value is
 * either a date or a text, and a text may own its bytes or borrow them from elsewhere, so code
 * that copies goes through OwnedCopy to make the copy independent. When a group's fields change,
 * SourceIndex says where the values came from and RemapValues must follow to bring the items into
 * line. Items read from a file sit in shared blocks, others in memory of their own, and the
 * address tells them apart.
 */
#include "model.h"

#include "bytestream.h"
#include "datetext.h"
#include "daycount.h"
#include "errors.h"

#include <QLocale>
#include <QStringDecoder>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>

// The limits come from the constants themselves, so a message stays right when a limit changes. A
// code without a case is shown by its number.
QString LoadErrorText(int32_t code)
{
    switch (code) {
    case leGroupCount:
        return QStringLiteral("more than %1 groups").arg(kMaxGroups);
    case leGroupName:
        return QStringLiteral("a group name longer than %1 bytes").arg(kMaxNameLength);
    case leTemplate:
        return QStringLiteral("an AutoPaste template longer than %1 bytes").arg(kMaxTemplateLength);
    case leFieldCount:
        return QStringLiteral("more than %1 fields in a group").arg(kMaxListCount);
    case leItemKey:
        return QStringLiteral("an item key longer than %1 bytes").arg(kMaxNameLength);
    case leFieldName:
        return QStringLiteral("a field name longer than %1 bytes").arg(kMaxNameLength);
    case leItemCount:
        return QStringLiteral("more than %1 items in a group").arg(kMaxListCount);
    case leValueLength:
        return QStringLiteral("a text value longer than %1 bytes").arg(kMaxValueLength);
    case leValueCount:
        return QStringLiteral("more than %1 values in an item").arg(kMaxListCount);
    default:
        return QStringLiteral("load error %1").arg(code);
    }
}

// ---- lists ------------------------------------------------------------------

template <class T> T* TOwnedList<T>::At(int index) const
{
    if (index < 0 || index >= Count())
        throw TStorageError("List index out of bounds (" + std::to_string(index) + ")");
    return m_items[static_cast<std::size_t>(index)].get();
}

template <class T> void TOwnedList<T>::Remove(int index)
{
    // Called for its bounds check alone: it throws before erase could be handed a position outside
    // the list.
    At(index);
    m_items.erase(m_items.begin() + index);
}

// At and Remove are defined in this source file, so other files can link to them just for the
// types instantiated here; a list of another type needs its own line.
template class TOwnedList<TField>;
template class TOwnedList<TItemObject>;
template class TOwnedList<TGroupObject>;

// ---- texts ------------------------------------------------------------------

QString FromStored(const QByteArray& bytes)
{
    // A byte-order mark at the start is part of the text, not a marker.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless |
                                                     QStringConverter::Flag::ConvertInitialBom);
    // Bytes that are not valid UTF-8 decode to replacement characters, so passing such a text back
    // through ToStored does not restore it. Copies that must be exact work on the bytes.
    return decoder(bytes);
}

QByteArray ToStored(const QString& text)
{
    return text.toUtf8();
}

// Gives bytes that may outlive the buffer they were read from. A text with its own data block is
// merely shared, a borrowed one is duplicated, and null stays null.
QByteArray OwnedCopy(const QByteArray& bytes)
{
    // Texts read from a file borrow the body's bytes: they have no data
    // block of their own.
    if (bytes.isNull() || const_cast<QByteArray&>(bytes).data_ptr().isMutable())
        return bytes;
    return QByteArray(bytes.constData(), bytes.size());
}

// Ignores case by raising both sides to upper case, as TFields::IndexOfName does: "Notes" and
// "NOTES" are one name.
bool SameName(const QString& a, const QByteArray& stored)
{
    return a.toUpper() == FromStored(stored).toUpper();
}

// ---- values -----------------------------------------------------------------

TValue::TValue(const TValue& other) : m_isDate(other.m_isDate)
{
    if (m_isDate)
        m_date = other.m_date;
    else if (other.m_state != kEmpty)
        SetText(OwnedCopy(other.Text()));
}

TValue& TValue::operator=(const TValue& other)
{
    // The copy is finished before this value is touched, so a failed allocation leaves the old
    // content in place.
    if (this != &other)
        *this = TValue(other);
    return *this;
}

// The kind comes over with the content: a text value assigned from a date becomes a date. TakeFrom
// is the way to keep the kind.
TValue& TValue::operator=(TValue&& other) noexcept
{
    if (this != &other) {
        Release();
        m_isDate = other.m_isDate;
        Steal(other);
    }
    return *this;
}

// Leaves m_isDate alone, so an emptied value is still of its kind. Owned bytes are wiped before
// they are freed; borrowed ones belong to someone else and are not touched.
void TValue::Release()
{
    if (m_state == kOwned) {
        WipeOwned(*m_owned);
        delete m_owned;
    }
    m_state = kEmpty;
    m_size = 0;
    m_date = 0;
}

// For a borrowed text the result still points at the borrowed bytes; use OwnedCopy to keep it
// longer than they last.
QByteArray TValue::Text() const
{
    if (m_state == kOwned)
        return *m_owned;
    if (m_state == kBorrowed)
        return QByteArray::fromRawData(m_borrowed, m_size);
    return QByteArray();
}

void TValue::SetText(const QByteArray& text)
{
    if (m_isDate)
        return;
    Release();
    if (text.isEmpty())
        return;
    // Bytes with a data block are shared and counted, so holding a QByteArray keeps them alive.
    // Without one, just the pointer and size are kept, and the caller must see that the bytes
    // outlive this value.
    if (const_cast<QByteArray&>(text).data_ptr().isMutable()) {
        m_owned = new QByteArray(text);
        m_state = kOwned;
    } else {
        m_borrowed = text.constData();
        m_size = int32_t(text.size());
        m_state = kBorrowed;
    }
}

// No mark of the kind is written, so a reader has to know it from the field. A date is one double;
// the text "abc" is the length 3 and then its three bytes, and an empty text is the length 0
// alone.
void TValue::WriteTo(TByteWriter& stream) const
{
    if (m_isDate) {
        stream.WriteDouble(m_date);
        return;
    }
    const QByteArrayView text = TextView();
    stream.WriteInt32(static_cast<int32_t>(text.size()));
    stream.WriteRaw(text.data(), text.size());
}

QString TValue::GetAsText() const
{
    if (!m_isDate)
        return FromStored(Text());
    // Zero stands for no date and reads as an empty text.
    if (m_date == 0)
        return {};
    const QDateTime moment = daycount::ToDateTime(m_date);
    if (!moment.isValid())
        return {};
    return QLocale().toString(moment.date(), ShortDateFormat());
}

void TValue::SetAsText(const QString& text)
{
    if (!m_isDate) {
        SetText(ToStored(text));
        return;
    }
    const QDate date = ParseDateText(text);
    // Text that does not parse as a date leaves 0, no date, and the former date is gone.
    m_date = date.isValid() ? daycount::FromDateTime(QDateTime(date, QTime(0, 0))) : 0;
}

// Keeps this value's kind. Between different kinds the content goes through text: a date becomes
// its short form, and a text that reads as no date becomes an empty date, which is the loss Fits
// in the merge tests for.
void TValue::TakeFrom(const TValue& source)
{
    if (m_isDate == source.m_isDate)
        *this = source;
    else
        SetAsText(source.GetAsText());
}

TValues::TValues(const TValues& other) : TValues()
{
    // Delegated: the values copied so far go if a copy throws.
    Reserve(other.m_count);
    for (const TValue& value : other)
        Add(value);
}

TValues::TValues(TValues&& other) noexcept
{
    Take(other);
}

// Expects this list to be empty and without a heap block. A heap block changes hands whole; inline
// values have to be moved one by one, since their storage is part of the other list. Either way
// the other list ends up empty and usable.
void TValues::Take(TValues& other) noexcept
{
    if (other.OnHeap()) {
        m_heap = other.m_heap;
        m_capacity = std::exchange(other.m_capacity, kInline);
        m_count = std::exchange(other.m_count, 0);
        return;
    }
    for (TValue& value : other)
        new (Data() + m_count++) TValue(std::move(value));
    other.Clear();
}

// The argument is taken by value, so any copying is done before Clear runs: a copy that throws
// changes nothing here, and assigning a list to itself works.
TValues& TValues::operator=(TValues other) noexcept
{
    Clear();
    if (OnHeap())
        std::free(m_heap);
    // The freed block has to be forgotten before Take, which starts from an inline list.
    m_capacity = kInline;
    Take(other);
    return *this;
}

TValues::~TValues()
{
    Clear();
    if (OnHeap())
        std::free(m_heap);
}

TValue* TValues::At(int index)
{
    if (index < 0 || index >= m_count)
        throw TStorageError("List index out of bounds (" + std::to_string(index) + ")");
    return Data() + index;
}

const TValue* TValues::At(int index) const
{
    return const_cast<TValues*>(this)->At(index);
}

// Destroys the values but keeps the capacity, so refilling the list needs no new block.
void TValues::Clear()
{
    std::destroy_n(Data(), m_count);
    m_count = 0;
}

// Grows to exactly `count` and never shrinks. With 2 values held and 5 asked for, the two move to
// a block of five places and m_count stays 2. Pointers to values are invalid after a growth.
void TValues::Reserve(int count)
{
    if (count <= m_capacity)
        return;
    auto* larger = static_cast<TValue*>(std::malloc(std::size_t(count) * sizeof(TValue)));
    if (!larger)
        throw std::bad_alloc();
    // Moving a value moves its pointer: no text is copied.
    TValue* former = Data();
    for (int i = 0; i < m_count; ++i) {
        new (larger + i) TValue(std::move(former[i]));
        former[i].~TValue();
    }
    if (OnHeap())
        std::free(m_heap);
    m_heap = larger;
    m_capacity = count;
}

// The values of `former` in the kinds of `fields`: field i takes the value
// at sourceOf(i), when there is one.
template <class SourceOf>
void Rebuild(TValues& values, const TValues& former, const TFields& fields, SourceOf sourceOf)
{
    // `former` must be a different list, as this one is emptied before anything is read. A source
    // of -1 or one past the end leaves the new value empty.
    values.Clear();
    values.Reserve(fields.Count());
    for (int i = 0; i < fields.Count(); ++i) {
        TValue* value = values.Add(TValue(fields[i]->FieldType));
        const int source = sourceOf(i);
        if (source >= 0 && source < former.Count())
            value->TakeFrom(*former[source]);
    }
}

// ---- fields -----------------------------------------------------------------

TField* TFields::Add(std::unique_ptr<TField> field)
{
    // By default a field takes its values from its own position. One added as the fourth gets 3;
    // while items still hold three values, RemapValues finds nothing there and gives them an empty
    // one.
    field->SourceIndex = Count();
    return Append(std::move(field));
}

int TFields::IndexOfName(const QString& name) const
{
    const QString wanted = name.toUpper();
    for (int i = 0; i < Count(); ++i) {
        if (FromStored(m_items[i]->Name).toUpper() == wanted)
            return i;
    }
    return -1;
}

// ---- items ------------------------------------------------------------------

TItemObject::TItemObject(TGroupObject* group) : TItemObject(group, QDateTime::currentDateTime()) {}

TItemObject::TItemObject(TGroupObject* group, const QDateTime& moment)
    : Created(daycount::FromDateTime(moment)), Modified(Created),
      Key(MakeKey(moment, group ? group->Id : 0)), Group(group)
{}

// The time to the second, a dot and the group's Id: at 14:07:09 in group 12 the key ends in
// "140709.12". Two items made in the same second get equal keys, which FreeKey avoids.
QByteArray TItemObject::MakeKey(const QDateTime& moment, int32_t groupId)
{
    return moment.toString(QStringLiteral("yyMMddhhmmss.")).toLatin1() +
           QByteArray::number(groupId);
}

// Steps the moment on by a second until the key is free: if the one ending in "140709.12" is held,
// "140710.12" is tried next. `taken` may be empty; when given, it can rule out keys used outside
// the group.
QByteArray TItemObject::FreeKey(const QDateTime& moment, const TGroupObject& group,
                                const std::function<bool(const QByteArray&)>& taken)
{
    for (QDateTime at = moment;; at = at.addSecs(1)) {
        const QByteArray key = MakeKey(at, group.Id);
        const bool held = std::any_of(group.Items.begin(), group.Items.end(),
                                      [&](const auto& item) { return item->Key == key; });
        if (!held && !(taken && taken(key)))
            return key;
    }
}

void TItemObject::Assign(const TItemObject& source)
{
    Created = source.Created;
    // Looks at the group this item had before the call, since Group is replaced further down.
    if (Group == nullptr || !Group->ReadOnly)
        Modified = daycount::Now();
    Reserved = source.Reserved;
    Key = OwnedCopy(source.Key);
    Group = source.Group;
    // Each value lands in the kind its field now has; one of the same kind
    // is copied exactly, never through text.
    const TValues former = source.Values;
    // Fields give values their kinds, so without a group none can be kept.
    if (Group == nullptr)
        Values.Clear();
    else
        Rebuild(Values, former, Group->Fields, [](int i) { return i; });
}

namespace {

constexpr std::align_val_t kItemAlignment{16};

// An item with memory of its own starts at a multiple of 16, one in a block 8 bytes past such a
// multiple. This holds for every place in a block as long as sizeof(TItemObject) is a multiple of
// 16: with 64, the places start at 8, 72 and 136.
bool InBlock(const TItemObject* item)
{
    return reinterpret_cast<std::uintptr_t>(item) % std::size_t(kItemAlignment) != 0;
}

} // namespace

// The alignment is asked for explicitly because InBlock reads it back from the address; an item
// allocated otherwise could be taken for one in a block.
void* TItemObject::operator new(std::size_t size)
{
    return ::operator new(size, kItemAlignment);
}

// A destroying delete: the language leaves the destructor call to this function. That lets the
// list's unique_ptr hold both sorts of item, as one in a block is destroyed but its memory is left
// to the block.
void TItemObject::operator delete(TItemObject* item, std::destroying_delete_t)
{
    const bool inBlock = InBlock(item);
    item->~TItemObject();
    if (!inBlock)
        ::operator delete(item, kItemAlignment);
}

// Used when a constructor throws inside a new expression, where the destroying form does not
// apply.
void TItemObject::operator delete(void* memory)
{
    ::operator delete(memory, kItemAlignment);
}

// Frees the bytes and runs no destructors, so the items in the block must be destroyed before it.
void TItems::TFreeBlock::operator()(std::byte* block) const
{
    ::operator delete(block, kItemAlignment);
}

// Appends an item in block memory for a reader to fill. `room` is how many items are expected: 100
// makes a block of 100 places that the next 99 calls use up, and 0 or less counts as 1.
TItemObject* TItems::AddLoaded(int room)
{
    if (m_placesLeft == 0) {
        const int places = std::max(room, 1);
        // The extra 8 bytes shift every place off the 16-byte boundary, which is the mark InBlock
        // looks for.
        const std::size_t bytes = 8 + std::size_t(places) * sizeof(TItemObject);
        std::unique_ptr<std::byte, TFreeBlock> block(
            static_cast<std::byte*>(::operator new(bytes, kItemAlignment)));
        m_blocks.push_back(std::move(block));
        m_nextPlace = m_blocks.back().get() + 8;
        m_placesLeft = places;
    }
    if (m_items.capacity() == m_items.size())
        m_items.reserve(m_items.size() + std::size_t(std::max(room, 1)));
    // The list's room is there: appending cannot throw and lose the item.
    auto* item = ::new (m_nextPlace) TItemObject(Group, TItemObject::TLoaded{});
    Q_ASSERT(InBlock(item));
    m_nextPlace += sizeof(TItemObject);
    --m_placesLeft;
    item->Index = Count();
    m_items.emplace_back(item);
    return item;
}

// Takes back the latest AddLoaded, whose place the next one reuses. The last item in the list must
// be the one placed last; the assertion checks this in debug builds only.
void TItems::DropLastLoaded()
{
    Q_ASSERT(!m_items.empty() && InBlock(m_items.back().get()) &&
             reinterpret_cast<std::byte*>(m_items.back().get()) + sizeof(TItemObject) ==
                 m_nextPlace);
    m_items.pop_back(); // destroyed in its place, which stays the block's
    m_nextPlace -= sizeof(TItemObject);
    ++m_placesLeft;
}

// An item the reader placed in a group's block lives and dies with that
// block: handed to another list it would outlive its memory, or be destroyed
// twice. Such a hand-over is refused, and the item stays where it was.
void TItems::RefuseBlockItem(std::unique_ptr<TItemObject>& item)
{
    if (item && InBlock(item.get())) {
        item.release(); // its own list still holds it
        throw TStorageError("an item read from a file stays in its group's list: add a copy");
    }
}

// Sets the item's group and index but not its values: they must already match the group's fields
// in number and kind, as CopyInto in the merge makes them.
TItemObject* TItems::Add(std::unique_ptr<TItemObject> item)
{
    RefuseBlockItem(item);
    item->Group = Group;
    item->Index = Count();
    return Append(std::move(item));
}

// Destroys the item that was there, so pointers to it are dead afterwards. `index` must be a valid
// position; it is not checked here.
void TItems::Replace(int index, std::unique_ptr<TItemObject> item)
{
    RefuseBlockItem(item);
    item->Group = Group;
    item->Index = index;
    m_items[std::size_t(index)] = std::move(item);
}

void TItems::Delete(int index)
{
    Remove(index);
    // Index has to follow the position, because callers delete by it: after item 2 is removed, the
    // former item 5 has Index 4, and the merge's run of removals relies on that.
    for (int i = index; i < Count(); ++i)
        m_items[i]->Index = i;
}

// Rebuilds every item's values after the fields changed. If the second of three fields was
// removed, the remaining SourceIndex values 0 and 2 pick the first and third value, and the second
// is dropped.
void TItems::RemapValues()
{
    const TFields& fields = Group->Fields;
    for (const auto& item : m_items) {
        TValues former;
        std::swap(former, item->Values);
        Rebuild(item->Values, former, fields, [&](int i) { return fields[i]->SourceIndex; });
    }
    // Values and fields line up again, so a second call would move nothing.
    for (int i = 0; i < fields.Count(); ++i)
        fields[i]->SourceIndex = i;
}

// ---- groups -----------------------------------------------------------------

TGroupObject::TGroupObject(const QByteArray& name)
    : Name(name), Created(daycount::Today()), Fields(), Items(this)
{}

// Does not set Created to today as the constructor above does; whoever fills the group supplies
// it.
TGroupObject::TGroupObject(TLoaded) : Items(this) {}

// Copies the definition and leaves the items alone, so existing ones need RemapValues afterwards.
// The Id comes along too: a copy meant for the same container needs a new one, as AsideGroup gives
// it.
void TGroupObject::Assign(const TGroupObject& other)
{
    Id = other.Id;
    Name = OwnedCopy(other.Name);
    Template = OwnedCopy(other.Template);
    AutoPasteEnabled = other.AutoPasteEnabled;
    IconIndex = other.IconIndex;
    Created = other.Created;
    ReadOnly = other.ReadOnly;
    Fields.Clear();
    for (const auto& field : other.Fields) {
        // A plain append: the copy keeps the source's SourceIndex.
        auto copy = std::make_unique<TField>(OwnedCopy(field->Name), field->FieldType);
        // Saved because TFields::Add sets SourceIndex to the new position.
        const int32_t source = field->SourceIndex;
        Fields.Add(std::move(copy))->SourceIndex = source;
    }
}

// Copies the items member by member, since TItemObject::Assign may set Modified to the present
// moment. The copy owns its texts and does not depend on the source's buffers.
std::unique_ptr<TGroupObject> TGroupObject::ExactCopy() const
{
    auto copy = std::make_unique<TGroupObject>(TLoaded{});
    copy->Assign(*this);
    copy->Items.Reserve(Items.Count());
    for (const auto& item : Items) {
        auto each = std::make_unique<TItemObject>(copy.get(), TItemObject::TLoaded{});
        each->Created = item->Created;
        each->Modified = item->Modified;
        each->Reserved = item->Reserved;
        each->Key = OwnedCopy(item->Key);
        each->Values = item->Values; // a copy owns its bytes
        copy->Items.Add(std::move(each));
    }
    return copy;
}

// An index equal to Count() appends. Unlike Add, this neither gives out an Id nor passes on
// ReadOnly.
TGroupObject* TGroupContainer::Insert(int index, std::unique_ptr<TGroupObject> group)
{
    if (index < 0 || index > Count())
        throw TStorageError("List index out of bounds (" + std::to_string(index) + ")");
    TGroupObject* inserted = m_items.insert(m_items.begin() + index, std::move(group))->get();
    Changed();
    return inserted;
}

TGroupObject* TGroupContainer::Replace(int index, std::unique_ptr<TGroupObject> group)
{
    At(index);
    m_items[std::size_t(index)] = std::move(group);
    Changed();
    return m_items[std::size_t(index)].get();
}

TGroupObject* TGroupContainer::Add(std::unique_ptr<TGroupObject> group)
{
    // Id 0 means none given yet. Any other Id is kept without a check for duplicates, so the
    // caller has to choose a free one.
    if (group->Id == 0)
        group->Id = NextId();
    if (ReadOnly)
        group->ReadOnly = true;
    TGroupObject* added = Append(std::move(group));
    Changed();
    return added;
}

void TGroupContainer::Delete(int index)
{
    Remove(index);
    Changed();
}

void TGroupContainer::Clear()
{
    // The groups go first, while the bytes their texts may borrow still exist.
    TOwnedList::Clear();
    m_bodies.clear();
}

// One more than the largest Id: 8 after 3 and 7, and 1 for an empty container. Nothing is
// reserved, so a second call before the group is added gives the same number.
int32_t TGroupContainer::NextId() const
{
    int32_t largest = 0;
    for (const auto& group : m_items)
        largest = std::max(largest, group->Id);
    if (largest < std::numeric_limits<int32_t>::max())
        return largest + 1;
    // A file may hold the largest Id there is; then the smallest free one
    // keeps Ids unique instead of overflowing.
    int32_t id = 1;
    while (IndexOfId(id) >= 0)
        ++id;
    return id;
}

// The group with `id` is left out of the comparison, so it may keep its name or change just its
// case.
bool TGroupContainer::IsNameUnique(const QString& name, int32_t id) const
{
    return std::none_of(m_items.begin(), m_items.end(), [&](const auto& group) {
        return group->Id != id && SameName(name, group->Name);
    });
}

// Repeated keys stay repeated. The keys are not passed through OwnedCopy, so borrowed ones last
// only as long as their bytes.
QList<QByteArray> TGroupContainer::ItemKeys() const
{
    QList<QByteArray> keys;
    for (const auto& group : *this) {
        for (const auto& item : group->Items)
            keys << item->Key;
    }
    return keys;
}

// The container still owns the group, and the pointer ends with its removal or replacement. An
// unknown Id gives null.
TGroupObject* TGroupContainer::FindById(int32_t id) const
{
    const int index = IndexOfId(id);
    return index < 0 ? nullptr : m_items[index].get();
}

int TGroupContainer::IndexOfId(int32_t id) const
{
    for (int i = 0; i < Count(); ++i) {
        if (m_items[i]->Id == id)
            return i;
    }
    return -1;
}

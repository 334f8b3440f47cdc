#include "model.h"

#include "bytestream.h"
#include "datetext.h"
#include "daycount.h"
#include "errors.h"

#include <QLocale>
#include <QStringDecoder>

#include <algorithm>
#include <limits>

int32_t LoadError = 0;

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
    At(index);
    m_items.erase(m_items.begin() + index);
}

template class TOwnedList<TField>;
template class TOwnedList<TItemObject>;
template class TOwnedList<TGroupObject>;

// ---- texts ------------------------------------------------------------------

QString FromStored(const QByteArray& bytes)
{
    // A byte-order mark at the start is part of the text, not a marker.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless |
                                                     QStringConverter::Flag::ConvertInitialBom);
    return decoder(bytes);
}

QByteArray ToStored(const QString& text)
{
    return text.toUtf8();
}

QByteArray OwnedCopy(const QByteArray& bytes)
{
    // Texts read from a file borrow the body's bytes: they have no data
    // block of their own.
    if (bytes.isNull() || const_cast<QByteArray&>(bytes).data_ptr().isMutable())
        return bytes;
    return QByteArray(bytes.constData(), bytes.size());
}

bool SameName(const QString& a, const QByteArray& stored)
{
    return a.toUpper() == FromStored(stored).toUpper();
}

// ---- values -----------------------------------------------------------------

void TValue::WriteTo(TByteWriter& stream) const
{
    if (m_isDate)
        stream.WriteDouble(Date);
    else
        stream.WriteText(Text);
}

void TValue::ReadFrom(TByteReader& stream)
{
    if (m_isDate) {
        Date = stream.ReadDouble();
        return;
    }
    const int32_t length = stream.ReadInt32();
    if (length > kMaxValueLength) {
        LoadError = leValueLength;
        return;
    }
    Text = stream.ReadText(length);
}

QString TValue::GetAsText() const
{
    if (!m_isDate)
        return FromStored(Text);
    if (Date == 0)
        return {};
    const QDateTime moment = daycount::ToDateTime(Date);
    if (!moment.isValid())
        return {};
    return QLocale().toString(moment.date(), ShortDateFormat());
}

void TValue::SetAsText(const QString& text)
{
    if (!m_isDate) {
        WipeOwned(Text);
        Text = ToStored(text);
        return;
    }
    const QDate date = ParseDateText(text);
    Date = date.isValid() ? daycount::FromDateTime(QDateTime(date, QTime(0, 0))) : 0;
}

void TValue::TakeFrom(const TValue& source)
{
    if (m_isDate == source.m_isDate) {
        WipeOwned(Text);
        Text = OwnedCopy(source.Text);
        Date = source.Date;
    } else {
        SetAsText(source.GetAsText());
    }
}

TValue* TValues::At(int index)
{
    if (index < 0 || index >= Count())
        throw TStorageError("List index out of bounds (" + std::to_string(index) + ")");
    return &m_values[index];
}

const TValue* TValues::At(int index) const
{
    return const_cast<TValues*>(this)->At(index);
}

// The values of `former` in the kinds of `fields`: field i takes the value
// at sourceOf(i), when there is one.
template <class SourceOf>
void Rebuild(TValues& values, const TValues& former, const TFields& fields, SourceOf sourceOf)
{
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

QByteArray TItemObject::MakeKey(const QDateTime& moment, int32_t groupId)
{
    return moment.toString(QStringLiteral("yyMMddhhmmss.")).toLatin1() +
           QByteArray::number(groupId);
}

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
    if (Group == nullptr || !Group->ReadOnly)
        Modified = daycount::Now();
    Reserved = source.Reserved;
    Key = OwnedCopy(source.Key);
    Group = source.Group;
    // Each value lands in the kind its field now has; one of the same kind
    // is copied exactly, never through text.
    const TValues former = source.Values;
    if (Group == nullptr)
        Values.Clear();
    else
        Rebuild(Values, former, Group->Fields, [](int i) { return i; });
}

TItemObject* TItems::Add(std::unique_ptr<TItemObject> item)
{
    item->Group = Group;
    item->Index = Count();
    return Append(std::move(item));
}

void TItems::Replace(int index, std::unique_ptr<TItemObject> item)
{
    item->Group = Group;
    item->Index = index;
    m_items[std::size_t(index)] = std::move(item);
}

void TItems::Delete(int index)
{
    Remove(index);
    for (int i = index; i < Count(); ++i)
        m_items[i]->Index = i;
}

void TItems::RemapValues()
{
    const TFields& fields = Group->Fields;
    for (const auto& item : m_items) {
        TValues former;
        std::swap(former, item->Values);
        Rebuild(item->Values, former, fields, [&](int i) { return fields[i]->SourceIndex; });
    }
    for (int i = 0; i < fields.Count(); ++i)
        fields[i]->SourceIndex = i;
}

// ---- groups -----------------------------------------------------------------

TGroupObject::TGroupObject(const QByteArray& name)
    : Name(name), Created(daycount::Today()), Fields(), Items(this)
{}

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
        const int32_t source = field->SourceIndex;
        Fields.Add(std::move(copy))->SourceIndex = source;
    }
}

TGroupObject* TGroupContainer::Add(std::unique_ptr<TGroupObject> group)
{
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
    TOwnedList::Clear();
    m_bodies.clear();
}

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

bool TGroupContainer::IsNameUnique(const QString& name, int32_t id) const
{
    return std::none_of(m_items.begin(), m_items.end(), [&](const auto& group) {
        return group->Id != id && SameName(name, group->Name);
    });
}

QList<QByteArray> TGroupContainer::ItemKeys() const
{
    QList<QByteArray> keys;
    for (const auto& group : *this) {
        for (const auto& item : group->Items)
            keys << item->Key;
    }
    return keys;
}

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

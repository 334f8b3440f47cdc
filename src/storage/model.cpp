#include "model.h"

#include "bytestream.h"
#include "compress.h"
#include "daycount.h"
#include "dbfile.h"
#include "errors.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>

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

template class TOwnedList<TValue>;
template class TOwnedList<TField>;
template class TOwnedList<TItemObject>;
template class TOwnedList<TGroupObject>;

bool SameName(const QString& a, const QString& b)
{
    return a.toUpper() == b.toUpper();
}

// ---- values -----------------------------------------------------------------

void TValue::WriteTo(TByteWriter& stream) const
{
    stream.WriteText(Text);
}

void TValue::ReadFrom(TByteReader& stream)
{
    const int32_t length = stream.ReadInt32();
    if (length > kMaxValueLength) {
        LoadError = leValueLength;
        return;
    }
    Text = stream.ReadText(length);
}

QString TValue::GetAsText() const
{
    return Text;
}

void TValue::SetAsText(const QString& text)
{
    Text = text;
}

void TDateValue::WriteTo(TByteWriter& stream) const
{
    stream.WriteDouble(Date);
}

void TDateValue::ReadFrom(TByteReader& stream)
{
    Date = stream.ReadDouble();
}

QString TDateValue::GetAsText() const
{
    if (Date == 0)
        return {};
    const QDateTime moment = daycount::ToDateTime(Date);
    if (!moment.isValid())
        return {};
    return QLocale::system().toString(moment.date(), QLocale::ShortFormat);
}

void TDateValue::SetAsText(const QString& text)
{
    const QDate date = QLocale::system().toDate(text.trimmed(), QLocale::ShortFormat);
    Date = date.isValid() ? daycount::FromDateTime(QDateTime(date, QTime(0, 0))) : 0;
}

std::unique_ptr<TValue> CreateValue(uint8_t fieldType)
{
    if (fieldType == ftDate)
        return std::make_unique<TDateValue>();
    return std::make_unique<TValue>();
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
        if (m_items[i]->Name.toUpper() == wanted)
            return i;
    }
    return -1;
}

// ---- items ------------------------------------------------------------------

TItemObject::TItemObject(TGroupObject* group) : TItemObject(group, QDateTime::currentDateTime()) {}

TItemObject::TItemObject(TGroupObject* group, const QDateTime& moment)
    : Created(daycount::FromDateTime(moment)), Modified(Created), Values(group),
      Key(MakeKey(moment, group ? group->Id : 0)), Group(group)
{}

QString TItemObject::MakeKey(const QDateTime& moment, int32_t groupId)
{
    return moment.toString(QStringLiteral("yyMMddhhmmss.")) + QString::number(groupId);
}

void TItemObject::Assign(const TItemObject& source)
{
    Created = source.Created;
    if (Group == nullptr || !Group->ReadOnly)
        Modified = daycount::Now();
    Reserved = source.Reserved;
    Key = source.Key;
    Group = source.Group;
    Values.Group = Group;

    // Through text, so that a value lands in the kind its field now has.
    std::vector<QString> texts;
    texts.reserve(static_cast<std::size_t>(source.Values.Count()));
    for (const auto& value : source.Values)
        texts.push_back(value->GetAsText());
    Values.Clear();
    if (Group == nullptr)
        return;
    for (int i = 0; i < Group->Fields.Count(); ++i) {
        auto value = CreateValue(Group->Fields[i]->FieldType);
        value->SetAsText(i < static_cast<int>(texts.size()) ? texts[i] : QString());
        Values.Add(std::move(value));
    }
}

TItemObject* TItems::Add(std::unique_ptr<TItemObject> item)
{
    item->Group = Group;
    item->Values.Group = Group;
    item->Index = Count();
    return Append(std::move(item));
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
        std::vector<QString> former;
        former.reserve(static_cast<std::size_t>(item->Values.Count()));
        for (const auto& value : item->Values)
            former.push_back(value->GetAsText());
        item->Values.Clear();
        for (int i = 0; i < fields.Count(); ++i) {
            auto value = CreateValue(fields[i]->FieldType);
            const int32_t source = fields[i]->SourceIndex;
            if (source >= 0 && source < static_cast<int32_t>(former.size()))
                value->SetAsText(former[static_cast<std::size_t>(source)]);
            item->Values.Add(std::move(value));
        }
    }
    for (int i = 0; i < fields.Count(); ++i)
        fields[i]->SourceIndex = i;
}

// ---- groups -----------------------------------------------------------------

TGroupObject::TGroupObject(const QString& name)
    : Name(name), Created(daycount::Today()), Fields(), Items(this)
{}

void TGroupObject::Assign(const TGroupObject& other)
{
    Id = other.Id;
    Name = other.Name;
    Template = other.Template;
    AutoPasteEnabled = other.AutoPasteEnabled;
    IconIndex = other.IconIndex;
    Created = other.Created;
    ReadOnly = other.ReadOnly;
    Fields.Clear();
    for (const auto& field : other.Fields) {
        // A plain append: the copy keeps the source's SourceIndex.
        auto copy = std::make_unique<TField>(field->Name, field->FieldType);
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
    const QString wanted = name.toUpper();
    return std::none_of(m_items.begin(), m_items.end(), [&](const auto& group) {
        return group->Id != id && group->Name.toUpper() == wanted;
    });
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

// ---- repository -------------------------------------------------------------

TRepository::TRepository(const QString& fileName, const QString& password, const QString& title)
    : FileName(fileName), CompanionName(CompanionNameOf(fileName)), Created(daycount::Today()),
      HeaderKey(DefaultHeaderKey()), Title(title.isEmpty() ? QStringLiteral("New database") : title)
{
    // Groups do not exist yet, so this stores the password without saving.
    SetPassword(password);
    Groups = std::make_unique<TGroupContainer>();
    LoadError = 0;
}

QString TRepository::CompanionNameOf(const QString& fileName)
{
    const QFileInfo info(fileName);
    const QString suffix = info.suffix();
    QString base = fileName;
    // Only the last name's extension counts, never a dot in a folder name.
    if (!suffix.isEmpty() || info.fileName().endsWith(QLatin1Char('.')))
        base.chop(suffix.size() + 1);
    return base + QStringLiteral(".~$~");
}

bool TRepository::SetPassword(const QString& text)
{
    if (ReadOnly)
        return false;
    const QByteArray bytes = text.toUtf8();
    EncodedPassword = EncodeText(bytes);
    PasswordDigest = DigestOfText(bytes);
    const bool saved = !Groups || Save();
    Changed();
    return saved;
}

QString TRepository::GetPassword() const
{
    return QString::fromUtf8(DecodeText(EncodedPassword));
}

bool TRepository::SetTitle(const QString& text)
{
    if (text == Title)
        return true;
    Title = text;
    const bool saved = Save();
    Changed();
    return saved;
}

void TRepository::SetReadOnly(bool flag)
{
    Groups->ReadOnly = flag;
    ReadOnly = flag;
    Changed();
}

int TRepository::TotalItems() const
{
    int total = 0;
    for (const auto& group : *Groups)
        total += group->Items.Count();
    return total;
}

qint64 TRepository::FileSize() const
{
    return Stream ? Stream->size() : 0;
}

/*
 * Turns items and groups of the live model into plain records, the records into JSON, and back
 * again. The Of functions copy out of the model, VersionJson and DeletedJson write,
 * VersionFromJson and DeletedFromJson read, and the Make functions build model objects anew. A
 * record carries its field names and types, so an item can be fitted into a group whose fields
 * have changed since. Reading is all or nothing: a wrong kind or an unknown type yields no record,
 * while many missing simple values fall back to a default.
 */
#include "keptrecord.h"

#include "model.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Values go as base64: a stored value's bytes need not be UTF-8.
QJsonValue Bytes(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toBase64());
}

// A missing value or one that is no string gives empty bytes, not an error. ItemFrom therefore
// tests the key itself before it calls this.
QByteArray BytesOf(const QJsonValue& value)
{
    return QByteArray::fromBase64(value.toString().toLatin1());
}

QJsonObject ItemJson(const TKeptItem& item)
{
    QJsonArray values;
    for (const TKeptValue& value : item.values) {
        QJsonObject entry{{QStringLiteral("field"), Bytes(value.field)},
                          {QStringLiteral("type"), int(value.type)}};
        // Just one of "date" and "text" is written, chosen by the type. ItemFrom reads both, and
        // the absent one comes back as 0 or empty.
        if (value.type == ftDate)
            entry.insert(QStringLiteral("date"), value.date);
        else
            entry.insert(QStringLiteral("text"), Bytes(value.text));
        values.append(entry);
    }
    return {{QStringLiteral("key"), Bytes(item.key)},
            {QStringLiteral("created"), item.created},
            {QStringLiteral("modified"), item.modified},
            {QStringLiteral("reserved"), item.reserved},
            {QStringLiteral("values"), values}};
}

// Needs a "values" array and a "key" string; the times and the reserved number become 0 when
// absent. An empty object, which is what toObject gives for a missing item, is thus refused.
std::optional<TKeptItem> ItemFrom(const QJsonObject& object)
{
    if (!object.value(QStringLiteral("values")).isArray() ||
        !object.value(QStringLiteral("key")).isString())
        return std::nullopt;
    TKeptItem item;
    item.key = BytesOf(object.value(QStringLiteral("key")));
    item.created = object.value(QStringLiteral("created")).toDouble();
    item.modified = object.value(QStringLiteral("modified")).toDouble();
    item.reserved = object.value(QStringLiteral("reserved")).toInt();
    for (const QJsonValue& entry : object.value(QStringLiteral("values")).toArray()) {
        const QJsonObject value = entry.toObject();
        const int type = value.value(QStringLiteral("type")).toInt(-1);
        // A missing type reads as -1 and is refused here. The test must come before the cast to
        // uint8_t, which would turn 256 into 0. One bad value rejects the whole item, since
        // dropping it would shift the later ones, and Make also matches by position.
        if (type < ftString || type > ftDate)
            return std::nullopt;
        item.values.push_back({BytesOf(value.value(QStringLiteral("field"))), uint8_t(type),
                               BytesOf(value.value(QStringLiteral("text"))),
                               value.value(QStringLiteral("date")).toDouble()});
    }
    return item;
}

QJsonObject GroupJson(const TKeptGroup& group)
{
    QJsonArray fields;
    for (const auto& [name, type] : group.fields)
        fields.append(QJsonObject{{QStringLiteral("name"), Bytes(name)},
                                  {QStringLiteral("type"), int(type)}});
    return {{QStringLiteral("id"), group.id},
            {QStringLiteral("name"), Bytes(group.name)},
            {QStringLiteral("created"), group.created},
            {QStringLiteral("icon"), group.iconIndex},
            {QStringLiteral("readOnly"), group.readOnly},
            {QStringLiteral("template"), Bytes(group.autoPasteTemplate)},
            {QStringLiteral("autoPaste"), group.autoPasteEnabled},
            {QStringLiteral("fields"), fields}};
}

std::optional<TKeptGroup> GroupFrom(const QJsonObject& object)
{
    if (!object.value(QStringLiteral("fields")).isArray())
        return std::nullopt;
    TKeptGroup group;
    group.id = object.value(QStringLiteral("id")).toInt();
    group.name = BytesOf(object.value(QStringLiteral("name")));
    group.created = object.value(QStringLiteral("created")).toDouble();
    group.iconIndex = object.value(QStringLiteral("icon")).toInt();
    group.readOnly = object.value(QStringLiteral("readOnly")).toBool();
    group.autoPasteTemplate = BytesOf(object.value(QStringLiteral("template")));
    // Absent means enabled, unlike the other flags, which read as false.
    group.autoPasteEnabled = object.value(QStringLiteral("autoPaste")).toBool(true);
    for (const QJsonValue& entry : object.value(QStringLiteral("fields")).toArray()) {
        const int type = entry.toObject().value(QStringLiteral("type")).toInt(-1);
        if (type < ftString || type > ftDate)
            return std::nullopt;
        group.fields.emplace_back(BytesOf(entry.toObject().value(QStringLiteral("name"))),
                                  uint8_t(type));
    }
    return group;
}

// The "kind" entry keeps the two record types apart: a deleted record given to VersionFromJson
// stops here instead of being read as a version with empty parts.
std::optional<QJsonObject> ObjectOf(const QByteArray& json, const char* kind)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject() ||
        document.object().value(QStringLiteral("kind")).toString() != QLatin1String(kind))
        return std::nullopt;
    return document.object();
}

} // namespace

// Stores the field's name beside each value, because the group may have other fields by the time
// Make runs. Byte arrays from the model go through OwnedCopy, so that the record has its own
// bytes.
TKeptItem TKeptItem::Of(const TItemObject& item)
{
    TKeptItem kept;
    kept.key = OwnedCopy(item.Key);
    kept.created = item.Created;
    kept.modified = item.Modified;
    kept.reserved = item.Reserved;
    const int fields = item.Group ? item.Group->Fields.Count() : 0;
    for (int i = 0; i < item.Values.Count(); ++i) {
        const TValue& value = *item.Values[i];
        TKeptValue entry;
        // Values beyond the group's fields are kept as well, under an empty name. With two fields
        // and three values, the third gets no name and, unless it is a date, type ftString.
        entry.field = i < fields ? OwnedCopy(item.Group->Fields[i]->Name) : QByteArray();
        // The value's own kind goes before the field's type, so a date is recorded as ftDate
        // wherever it stands.
        entry.type = value.IsDate() ? uint8_t(ftDate)
                     : i < fields   ? item.Group->Fields[i]->FieldType
                                    : uint8_t(ftString);
        if (value.IsDate())
            entry.date = value.Date();
        else
            entry.text = value.Text();
        kept.values.push_back(entry);
    }
    return kept;
}

// Builds an item that fits `group` as it is now: one value for each of its fields, in its order.
// Kept values that no field takes are left out, and a field that finds none keeps the fresh value
// of its type. The item is made for this group, and the caller owns it.
std::unique_ptr<TItemObject> TKeptItem::Make(TGroupObject& group) const
{
    auto item = std::make_unique<TItemObject>(&group, TItemObject::TLoaded{});
    item->Key = key;
    item->Created = created;
    item->Modified = modified;
    item->Reserved = reserved;
    // Marks kept values already given away. With two fields both named "Note", the first takes the
    // first kept "Note" and the second the next one, not the same value twice.
    std::vector<bool> used(values.size(), false);
    for (int i = 0; i < group.Fields.Count(); ++i) {
        const TField& field = *group.Fields[i];
        TValue* value = item->Values.Add(TValue(field.FieldType));
        // The field of the same name first; else the value at its place.
        std::optional<std::size_t> from;
        for (std::size_t v = 0; v < values.size() && !from; ++v) {
            if (!used[v] && SameName(FromStored(values[v].field), field.Name))
                from = v;
        }
        // Serves renamed fields. Kept "User", "Password" and a group now holding "Login",
        // "Password": "Login" matches no name and takes the value at place 0. The place counts
        // only if it is still free and both sides are dates or neither is, as a guess by position
        // should not convert anything.
        if (!from && std::size_t(i) < values.size() && !used[std::size_t(i)] &&
            (values[std::size_t(i)].type == ftDate) == (field.FieldType == ftDate))
            from = std::size_t(i);
        if (!from)
            continue;
        used[*from] = true;
        const TKeptValue& kept = values[*from];
        // Equal kinds are copied directly. The two mixed cases below arise only from a match by
        // name, since the match by place demands the same kind.
        if (field.FieldType == ftDate && kept.type == ftDate)
            value->SetDate(kept.date);
        else if (field.FieldType != ftDate && kept.type != ftDate)
            value->SetText(kept.text);
        else if (kept.type == ftDate) {
            // A date going into a text field is written out by a temporary date value, so it gets
            // the text that a date value itself would show.
            TValue date(ftDate);
            date.SetDate(kept.date);
            value->SetAsText(date.GetAsText());
        } else {
            value->SetAsText(FromStored(kept.text));
        }
    }
    return item;
}

// Compares by position, not by name. Before A=1, B=2 and after A=1, B=3, C=4 gives B and C. A
// field inserted in front shifts the rest, which then count as changed too.
QStringList TKeptItem::Changed(const TKeptItem& before, const TKeptItem& after)
{
    QStringList changed;
    const std::size_t count = std::max(before.values.size(), after.values.size());
    for (std::size_t i = 0; i < count; ++i) {
        const TKeptValue* a = i < before.values.size() ? &before.values[i] : nullptr;
        const TKeptValue* b = i < after.values.size() ? &after.values[i] : nullptr;
        if (a && b && *a == *b)
            continue;
        // The newer name is used; the older one serves when the value no longer exists afterwards.
        // At least one side is present, as `i` stays below the longer length.
        const QString name = FromStored(b ? b->field : a->field);
        if (!changed.contains(name))
            changed << name;
    }
    return changed;
}

// Takes the first value as the item's name, a date in its text form; an item without values has an
// empty name.
QString TKeptItem::Name() const
{
    if (values.empty())
        return QString();
    const TKeptValue& first = values.front();
    if (first.type != ftDate)
        return FromStored(first.text);
    TValue date(ftDate);
    date.SetDate(first.date);
    return date.GetAsText();
}

// Copies the group's settings and its fields in order, but not its items; a deleted record lists
// those separately.
TKeptGroup TKeptGroup::Of(const TGroupObject& group)
{
    TKeptGroup kept;
    kept.id = group.Id;
    kept.name = OwnedCopy(group.Name);
    kept.created = group.Created;
    kept.iconIndex = group.IconIndex;
    kept.readOnly = group.ReadOnly;
    kept.autoPasteTemplate = OwnedCopy(group.Template);
    kept.autoPasteEnabled = group.AutoPasteEnabled;
    for (const auto& field : group.Fields)
        kept.fields.emplace_back(OwnedCopy(field->Name), field->FieldType);
    return kept;
}

// Gives back an empty group with its fields. Make the group before its items, because
// TKeptItem::Make walks the group's fields and would create no values without them. The kept id is
// not applied here.
std::unique_ptr<TGroupObject> TKeptGroup::Make() const
{
    auto group = std::make_unique<TGroupObject>(name);
    group->Created = created;
    group->IconIndex = iconIndex;
    group->ReadOnly = readOnly;
    group->Template = autoPasteTemplate;
    group->AutoPasteEnabled = autoPasteEnabled;
    for (const auto& [fieldName, type] : fields)
        group->Fields.Add(std::make_unique<TField>(fieldName, type));
    return group;
}

QByteArray VersionJson(const TItemVersion& version)
{
    return QJsonDocument(
               QJsonObject{{QStringLiteral("kind"), QStringLiteral("version")},
                           {QStringLiteral("replaced"), version.replaced},
                           {QStringLiteral("changed"), QJsonArray::fromStringList(version.changed)},
                           {QStringLiteral("item"), ItemJson(version.item)}})
        .toJson(QJsonDocument::Compact);
}

// The item is required, whereas a missing time reads as 0 and a missing list of changed names as
// an empty list.
std::optional<TItemVersion> VersionFromJson(const QByteArray& json)
{
    const std::optional<QJsonObject> object = ObjectOf(json, "version");
    if (!object)
        return std::nullopt;
    const std::optional<TKeptItem> item =
        ItemFrom(object->value(QStringLiteral("item")).toObject());
    if (!item)
        return std::nullopt;
    TItemVersion version;
    version.replaced = object->value(QStringLiteral("replaced")).toDouble();
    for (const QJsonValue& name : object->value(QStringLiteral("changed")).toArray())
        version.changed << name.toString();
    version.item = *item;
    return version;
}

// The group's description is written even when a single item was deleted, and DeletedFromJson
// insists on it.
QByteArray DeletedJson(const TDeletedRecord& record)
{
    QJsonArray items;
    for (const TKeptItem& item : record.items)
        items.append(ItemJson(item));
    return QJsonDocument(QJsonObject{{QStringLiteral("kind"), QStringLiteral("deleted")},
                                     {QStringLiteral("deleted"), record.deleted},
                                     {QStringLiteral("wholeGroup"), record.wholeGroup},
                                     {QStringLiteral("group"), GroupJson(record.group)},
                                     {QStringLiteral("items"), items}})
        .toJson(QJsonDocument::Compact);
}

std::optional<TDeletedRecord> DeletedFromJson(const QByteArray& json)
{
    const std::optional<QJsonObject> object = ObjectOf(json, "deleted");
    if (!object)
        return std::nullopt;
    const std::optional<TKeptGroup> group =
        GroupFrom(object->value(QStringLiteral("group")).toObject());
    if (!group)
        return std::nullopt;
    TDeletedRecord record;
    record.deleted = object->value(QStringLiteral("deleted")).toDouble();
    record.wholeGroup = object->value(QStringLiteral("wholeGroup")).toBool();
    record.group = *group;
    for (const QJsonValue& entry : object->value(QStringLiteral("items")).toArray()) {
        const std::optional<TKeptItem> item = ItemFrom(entry.toObject());
        // One unreadable item refuses the whole record, so a group never comes back with some of
        // its items silently gone.
        if (!item)
            return std::nullopt;
        record.items.push_back(*item);
    }
    // Without `wholeGroup` the record stands for exactly one deleted item, so none or two are
    // refused. A whole group may have any number, including none.
    if (!record.wholeGroup && record.items.size() != 1)
        return std::nullopt;
    return record;
}

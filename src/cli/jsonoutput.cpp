/*
 * Turns model objects into JSON values for the commands to print. The builders nest: an item's
 * full form starts from its summary, which holds its group's short form, and the group's long form
 * grows from that same short form. Keys keep the order in which they are added, because TJson is
 * an ordered type.
 */
#include "jsonoutput.h"

#include "commandoptions.h"
#include "daycount.h"
#include "fieldroles.h"
#include "model.h"
#include "standardoutput.h"

namespace cli {

namespace {

std::string Utf8(const QString& text)
{
    return text.toStdString();
}

const char* TypeName(uint8_t type)
{
    switch (type) {
    case ftMemo:
        return "memo";
    case ftDate:
        return "date";
    // Any type other than memo and date is reported as text, so a new field type needs its own
    // case here.
    default:
        return "text";
    }
}

TJson ValueJson(const TValue& value)
{
    if (value.IsDate())
        return DateJson(value.Date());
    return Utf8(value.GetAsText());
}

} // namespace

bool WantsJson(const TOptions& options)
{
    // An absent option counts as text. The return below relies on Fail not coming back for an
    // unknown format such as xml.
    const QString format = options.format.value_or(QStringLiteral("text"));
    if (format != QLatin1String("json") && format != QLatin1String("text"))
        Fail(exUsage, QStringLiteral("--format is text or json"));
    return format == QLatin1String("json");
}

TJson MomentJson(double days)
{
    const QDateTime moment = daycount::ToDateTime(days);
    // Zero days means no moment, so it gives null even if it would convert to a valid date.
    if (days == 0 || !moment.isValid())
        return nullptr;
    return Utf8(moment.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")));
}

TJson DateJson(double days)
{
    const QDateTime moment = daycount::ToDateTime(days);
    if (days == 0 || !moment.isValid())
        return nullptr;
    return Utf8(moment.date().toString(Qt::ISODate));
}

TJson GroupJson(const TGroupObject& group)
{
    return {{"id", group.Id}, {"name", Utf8(FromStored(group.Name))}};
}

TJson GroupWithFieldsJson(const TGroupObject& group)
{
    TJson json = GroupJson(group);
    TJson fields = TJson::array();
    for (const auto& field : group.Fields)
        fields.push_back({{"name", Utf8(FromStored(field->Name))}, {"type", TypeName(field->FieldType)}});
    json["fields"] = fields;
    json["items"] = group.Items.Count();
    return json;
}

TJson ItemSummaryJson(const TItemObject& item, const QStringList& secretWords)
{
    TJson name = nullptr;
    // The name is the first field's value. The count is tested first because an item without
    // values has no Values[0]; it keeps the null name.
    if (item.Values.Count() > 0 && !IsSecretField(item, 0, secretWords))
        name = ValueJson(*item.Values[0]);
    return {{"key", Utf8(QString::fromUtf8(item.Key))}, {"name", name}, {"group", GroupJson(*item.Group)}};
}

TJson ItemJson(const TItemObject& item, const QStringList& secretWords, bool showSecrets,
               const QStringList& attachments)
{
    TJson json = ItemSummaryJson(item, secretWords);
    // Assigning to the existing key replaces the summary's null without moving "name" from its
    // place in the output.
    if (showSecrets && item.Values.Count() > 0)
        json["name"] = ValueJson(*item.Values[0]);
    json["created"] = MomentJson(item.Created);
    json["modified"] = MomentJson(item.Modified);
    const TGroupObject& group = *item.Group;
    TJson fields = TJson::array();
    for (int i = 0; i < group.Fields.Count(); ++i) {
        // An item may hold fewer values than its group has fields. With 3 fields and 2 values the
        // third entry is still listed, with secret false and value null.
        const bool secret = i < item.Values.Count() && IsSecretField(item, i, secretWords);
        TJson value = nullptr;
        if (i < item.Values.Count() && (!secret || showSecrets))
            value = ValueJson(*item.Values[i]);
        fields.push_back({{"name", Utf8(FromStored(group.Fields[i]->Name))},
                          {"type", TypeName(group.Fields[i]->FieldType)},
                          {"secret", secret},
                          {"value", value}});
    }
    json["fields"] = fields;
    TJson files = TJson::array();
    for (const QString& name : attachments)
        files.push_back(Utf8(name));
    json["attachments"] = files;
    return json;
}

void WriteJson(const TJson& document)
{
    // Text that is no UTF-8 never reaches here: every text went through
    // QString. Control characters are escaped by the writer.
    Output().write(QByteArray::fromStdString(document.dump(2) + '\n'));
}

} // namespace cli

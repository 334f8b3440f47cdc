#include "jsonformat.h"

#include "model.h"

#include <QJsonArray>

#include <cmath>
#include <limits>

QJsonObject DatabaseToJson(const TRepository& repository)
{
    QJsonArray groups;
    for (const auto& group : *repository.Groups) {
        QJsonArray fields;
        for (const auto& field : group->Fields)
            fields.append(QJsonObject{{"name", field->Name}, {"type", int(field->FieldType)}});
        QJsonArray items;
        for (const auto& item : group->Items) {
            QJsonArray values;
            for (const auto& value : item->Values) {
                if (const auto* date = dynamic_cast<const TDateValue*>(value.get()))
                    values.append(date->Date);
                else
                    values.append(value->Text);
            }
            items.append(QJsonObject{{"key", item->Key},
                                     {"created", item->Created},
                                     {"modified", item->Modified},
                                     {"reserved", item->Reserved},
                                     {"values", values}});
        }
        groups.append(QJsonObject{{"id", group->Id},
                                  {"name", group->Name},
                                  {"icon", group->IconIndex},
                                  {"created", group->Created},
                                  {"readOnly", group->ReadOnly},
                                  {"autoPasteEnabled", group->AutoPasteEnabled},
                                  {"template", group->Template},
                                  {"fields", fields},
                                  {"items", items}});
    }
    return QJsonObject{{"title", repository.Title},
                       {"created", repository.Created},
                       {"protected", !repository.GetPassword().isEmpty()},
                       {"groups", groups}};
}

namespace {

// Reads members of one JSON object and remembers the first problem, named by
// its place ("groups[2].items[0].key").
class TMemberReader
{
public:
    TMemberReader(const QJsonObject& object, QString place, QString& error)
        : m_object(object), m_place(std::move(place)), m_error(error)
    {}

    QString Text(const char* name, int maxBytes = std::numeric_limits<int>::max())
    {
        const QJsonValue value = m_object.value(QLatin1String(name));
        if (!value.isString())
            return Fail(name, "must be a text"), QString();
        const QString text = value.toString();
        if (text.toUtf8().size() > maxBytes)
            return Fail(name, QStringLiteral("is longer than %1 bytes").arg(maxBytes)), QString();
        return text;
    }
    double Number(const char* name)
    {
        const QJsonValue value = m_object.value(QLatin1String(name));
        if (!value.isDouble())
            return Fail(name, "must be a number"), 0.0;
        return value.toDouble();
    }
    int32_t Int(const char* name, qint64 low = std::numeric_limits<int32_t>::min(),
                qint64 high = std::numeric_limits<int32_t>::max())
    {
        const QJsonValue value = m_object.value(QLatin1String(name));
        const double number = value.toDouble();
        // The range first: converting a huge number to an integer is undefined.
        if (!value.isDouble() || !(number >= double(low) && number <= double(high)) ||
            number != std::trunc(number))
            return Fail(name,
                        QStringLiteral("must be a whole number from %1 to %2").arg(low).arg(high)),
                   0;
        return static_cast<int32_t>(number);
    }
    bool Flag(const char* name)
    {
        const QJsonValue value = m_object.value(QLatin1String(name));
        if (!value.isBool())
            return Fail(name, "must be true or false"), false;
        return value.toBool();
    }
    QJsonArray Array(const char* name, int maxCount)
    {
        const QJsonValue value = m_object.value(QLatin1String(name));
        if (!value.isArray())
            return Fail(name, "must be a list"), QJsonArray();
        const QJsonArray array = value.toArray();
        if (array.size() > maxCount)
            return Fail(name, QStringLiteral("has more than %1 entries").arg(maxCount)),
                   QJsonArray();
        return array;
    }
    QString Place(const char* name) const { return m_place + QLatin1String(name); }
    bool Failed() const { return !m_error.isEmpty(); }
    void Fail(const char* name, const QString& what)
    {
        if (m_error.isEmpty())
            m_error = Place(name) + QLatin1Char(' ') + what;
    }

private:
    QJsonObject m_object;
    QString m_place;
    QString& m_error;
};

QJsonObject ObjectAt(const QJsonArray& array, int index, const QString& place, QString& error)
{
    if (!array.at(index).isObject() && error.isEmpty())
        error = QStringLiteral("%1[%2] must be an object").arg(place).arg(index);
    return array.at(index).toObject();
}

void ReadItem(const QJsonObject& json, const QString& place, TGroupObject& group, QString& error)
{
    TMemberReader in(json, place + QLatin1Char('.'), error);
    auto item = std::make_unique<TItemObject>(&group, TItemObject::TLoaded{});
    item->Key = in.Text("key", kMaxNameLength);
    item->Created = in.Number("created");
    item->Modified = in.Number("modified");
    item->Reserved = in.Int("reserved");
    const QJsonArray values = in.Array("values", group.Fields.Count());
    for (int i = 0; i < values.size() && !in.Failed(); ++i) {
        const QString valuePlace = QStringLiteral("%1.values[%2]").arg(place).arg(i);
        auto value = CreateValue(group.Fields[i]->FieldType);
        if (auto* date = dynamic_cast<TDateValue*>(value.get())) {
            if (!values[i].isDouble())
                error = valuePlace +
                        QStringLiteral(" must be a number (a day count), as its field is a date");
            date->Date = values[i].toDouble();
        } else if (!values[i].isString()) {
            error = valuePlace + QStringLiteral(" must be a text");
        } else if (values[i].toString().toUtf8().size() > kMaxValueLength) {
            error = valuePlace + QStringLiteral(" is longer than %1 bytes").arg(kMaxValueLength);
        } else {
            value->Text = values[i].toString();
        }
        item->Values.Add(std::move(value));
    }
    group.Items.Add(std::move(item));
}

std::unique_ptr<TGroupObject> ReadGroup(const QJsonObject& json, const QString& place,
                                        QString& error)
{
    TMemberReader in(json, place + QLatin1Char('.'), error);
    auto group = std::make_unique<TGroupObject>();
    group->Id = in.Int("id");
    group->Name = in.Text("name", kMaxNameLength);
    group->IconIndex = in.Int("icon");
    group->Created = in.Number("created");
    group->ReadOnly = in.Flag("readOnly");
    group->AutoPasteEnabled = in.Flag("autoPasteEnabled");
    group->Template = in.Text("template", kMaxTemplateLength);
    const QJsonArray fields = in.Array("fields", kMaxListCount);
    for (int i = 0; i < fields.size() && !in.Failed(); ++i) {
        const QString fieldPlace = QStringLiteral("%1.fields[%2]").arg(place).arg(i);
        TMemberReader field(ObjectAt(fields, i, place + QStringLiteral(".fields"), error),
                            fieldPlace + QLatin1Char('.'), error);
        const QString name = field.Text("name", kMaxNameLength);
        const int32_t type = field.Int("type", 0, 255);
        group->Fields.Add(std::make_unique<TField>(name, static_cast<uint8_t>(type)));
    }
    const QJsonArray items = in.Array("items", kMaxListCount);
    for (int i = 0; i < items.size() && !in.Failed(); ++i) {
        const QString itemPlace = QStringLiteral("%1.items[%2]").arg(place).arg(i);
        ReadItem(ObjectAt(items, i, place + QStringLiteral(".items"), error), itemPlace, *group,
                 error);
    }
    return group;
}

} // namespace

bool DatabaseFromJson(const QJsonObject& json, TRepository& repository, QString& error)
{
    error.clear();
    TMemberReader in(json, QString(), error);
    const QString title = in.Text("title");
    const double created = in.Number("created");
    const QJsonArray groups = in.Array("groups", kMaxGroups);
    if (in.Failed())
        return false;
    repository.Title = title;
    repository.Created = created;
    repository.Groups->Clear();
    for (int i = 0; i < groups.size(); ++i) {
        const QString place = QStringLiteral("groups[%1]").arg(i);
        auto group = ReadGroup(ObjectAt(groups, i, QStringLiteral("groups"), error), place, error);
        if (!error.isEmpty())
            return false;
        repository.Groups->Add(std::move(group));
    }
    return true;
}

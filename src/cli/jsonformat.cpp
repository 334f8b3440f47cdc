#include "jsonformat.h"

#include "model.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>
#include <set>

namespace {

using TJson = nlohmann::ordered_json;

// ---- writing ----------------------------------------------------------------

TJson TextToJson(const QByteArray& bytes)
{
    const std::string text = bytes.toStdString();
    try {
        // The writer refuses what is not UTF-8; such a text goes as its bytes.
        (void)TJson(text).dump();
        return text;
    } catch (const TJson::type_error&) {
        return TJson{{"bytes", bytes.toBase64().toStdString()}};
    }
}

TJson DateToJson(double date)
{
    if (std::isnan(date))
        return "NaN";
    if (std::isinf(date))
        return date > 0 ? "Infinity" : "-Infinity";
    return date; // -0.0 keeps its sign
}

} // namespace

QByteArray DatabaseToJson(const TRepository& repository)
{
    TJson groups = TJson::array();
    for (const auto& group : *repository.Groups) {
        TJson fields = TJson::array();
        for (const auto& field : group->Fields)
            fields.push_back({{"name", TextToJson(field->Name)}, {"type", field->FieldType}});
        TJson items = TJson::array();
        for (const auto& item : group->Items) {
            TJson values = TJson::array();
            for (const TValue& value : item->Values)
                values.push_back(value.IsDate() ? DateToJson(value.Date) : TextToJson(value.Text));
            items.push_back({{"key", TextToJson(item->Key)},
                             {"created", DateToJson(item->Created)},
                             {"modified", DateToJson(item->Modified)},
                             {"reserved", item->Reserved},
                             {"values", values}});
        }
        groups.push_back({{"id", group->Id},
                          {"name", TextToJson(group->Name)},
                          {"icon", group->IconIndex},
                          {"created", DateToJson(group->Created)},
                          {"readOnly", group->ReadOnly},
                          {"autoPasteEnabled", group->AutoPasteEnabled},
                          {"template", TextToJson(group->Template)},
                          {"fields", fields},
                          {"items", items}});
    }
    const TJson database{{"title", TextToJson(repository.Title)},
                         {"created", DateToJson(repository.Created)},
                         {"protected", !repository.GetPassword().isEmpty()},
                         {"groups", groups}};
    return QByteArray::fromStdString(database.dump(2)) + '\n';
}

namespace {

// ---- reading ----------------------------------------------------------------

// Reads members of one JSON object and remembers the first problem, named by
// its place ("groups[2].items[0].key").
class TMemberReader
{
public:
    TMemberReader(const TJson& object, QString place, QString& error)
        : m_object(object), m_place(std::move(place)), m_error(error)
    {
        if (!m_object.is_object())
            Fail(nullptr, QStringLiteral("must be an object"));
    }

    QByteArray Text(const char* name, int maxBytes = std::numeric_limits<int>::max())
    {
        QByteArray text;
        if (!ReadText(Member(name), text))
            return Fail(name, "must be a text or {\"bytes\": base64}"), QByteArray();
        if (text.size() > maxBytes)
            return Fail(name, QStringLiteral("is longer than %1 bytes").arg(maxBytes)),
                   QByteArray();
        return text;
    }
    double Date(const char* name)
    {
        double date = 0;
        if (!ReadDate(Member(name), date))
            return Fail(name, "must be a number (a day count)"), 0.0;
        return date;
    }
    int32_t Int(const char* name, qint64 low = std::numeric_limits<int32_t>::min(),
                qint64 high = std::numeric_limits<int32_t>::max())
    {
        const TJson& value = Member(name);
        const double number = value.is_number() ? value.get<double>() : 0;
        // The range first: converting a huge number to an integer is undefined.
        if (!value.is_number() || !(number >= double(low) && number <= double(high)) ||
            number != std::trunc(number))
            return Fail(name,
                        QStringLiteral("must be a whole number from %1 to %2").arg(low).arg(high)),
                   0;
        return static_cast<int32_t>(number);
    }
    bool Flag(const char* name)
    {
        const TJson& value = Member(name);
        if (!value.is_boolean())
            return Fail(name, "must be true or false"), false;
        return value.get<bool>();
    }
    const TJson& Array(const char* name, int maxCount)
    {
        const TJson& value = Member(name);
        if (!value.is_array())
            return Fail(name, "must be a list"), Empty();
        if (value.size() > std::size_t(maxCount))
            return Fail(name, QStringLiteral("has more than %1 entries").arg(maxCount)), Empty();
        return value;
    }
    bool Failed() const { return !m_error.isEmpty(); }
    void Fail(const char* name, const QString& what)
    {
        if (m_error.isEmpty())
            m_error = Place(name) + QLatin1Char(' ') + what;
    }

    // A text is a string, or {"bytes": base64} for one that is not UTF-8.
    static bool ReadText(const TJson& value, QByteArray& text)
    {
        if (value.is_string()) {
            text = QByteArray::fromStdString(value.get<std::string>());
            return true;
        }
        if (!value.is_object() || value.size() != 1 || !value.contains("bytes") ||
            !value["bytes"].is_string())
            return false;
        const auto decoded =
            QByteArray::fromBase64Encoding(QByteArray::fromStdString(value["bytes"]),
                                           QByteArray::AbortOnBase64DecodingErrors);
        text = decoded.decoded;
        return bool(decoded);
    }
    static bool ReadDate(const TJson& value, double& date)
    {
        if (value.is_number()) {
            date = value.get<double>();
            return true;
        }
        if (value == "NaN")
            date = std::numeric_limits<double>::quiet_NaN();
        else if (value == "Infinity")
            date = std::numeric_limits<double>::infinity();
        else if (value == "-Infinity")
            date = -std::numeric_limits<double>::infinity();
        else
            return false;
        return true;
    }

private:
    QString Place(const char* name) const
    {
        if (!name)
            return m_place;
        return m_place.isEmpty() ? QLatin1String(name)
                                 : m_place + QLatin1Char('.') + QLatin1String(name);
    }
    const TJson& Member(const char* name) const
    {
        if (!m_object.is_object())
            return Empty();
        const auto found = m_object.find(name);
        return found == m_object.end() ? Empty() : *found;
    }
    static const TJson& Empty()
    {
        static const TJson none;
        return none;
    }

    const TJson& m_object;
    QString m_place;
    QString& m_error;
};

QString Place(const QString& list, std::size_t index)
{
    return QStringLiteral("%1[%2]").arg(list).arg(index);
}

void ReadItem(const TJson& json, const QString& place, TGroupObject& group, QString& error)
{
    TMemberReader in(json, place, error);
    auto item = std::make_unique<TItemObject>(&group, TItemObject::TLoaded{});
    item->Key = in.Text("key", kMaxNameLength);
    item->Created = in.Date("created");
    item->Modified = in.Date("modified");
    item->Reserved = in.Int("reserved");
    const TJson& values = in.Array("values", group.Fields.Count());
    for (std::size_t i = 0; i < values.size() && !in.Failed(); ++i) {
        const QString valuePlace = Place(place + QStringLiteral(".values"), i);
        TValue* value = item->Values.Add(TValue(group.Fields[int(i)]->FieldType));
        if (value->IsDate()) {
            if (!TMemberReader::ReadDate(values[i], value->Date))
                error = valuePlace +
                        QStringLiteral(" must be a number (a day count), as its field is a date");
        } else if (!TMemberReader::ReadText(values[i], value->Text)) {
            error = valuePlace + QStringLiteral(" must be a text or {\"bytes\": base64}");
        } else if (value->Text.size() > kMaxValueLength) {
            error = valuePlace + QStringLiteral(" is longer than %1 bytes").arg(kMaxValueLength);
        }
    }
    group.Items.Add(std::move(item));
}

std::unique_ptr<TGroupObject> ReadGroup(const TJson& json, const QString& place, QString& error)
{
    TMemberReader in(json, place, error);
    auto group = std::make_unique<TGroupObject>();
    group->Id = in.Int("id");
    group->Name = in.Text("name", kMaxNameLength);
    group->IconIndex = in.Int("icon");
    group->Created = in.Date("created");
    group->ReadOnly = in.Flag("readOnly");
    group->AutoPasteEnabled = in.Flag("autoPasteEnabled");
    group->Template = in.Text("template", kMaxTemplateLength);
    const TJson& fields = in.Array("fields", kMaxListCount);
    for (std::size_t i = 0; i < fields.size() && !in.Failed(); ++i) {
        TMemberReader field(fields[i], Place(place + QStringLiteral(".fields"), i), error);
        const QByteArray name = field.Text("name", kMaxNameLength);
        const int32_t type = field.Int("type", 0, 255);
        group->Fields.Add(std::make_unique<TField>(name, static_cast<uint8_t>(type)));
    }
    const TJson& items = in.Array("items", kMaxListCount);
    for (std::size_t i = 0; i < items.size() && !in.Failed(); ++i)
        ReadItem(items[i], Place(place + QStringLiteral(".items"), i), *group, error);
    return group;
}

} // namespace

bool DatabaseFromJson(const QByteArray& document, TRepository& repository, QString& error)
{
    error.clear();
    TJson json;
    try {
        // Strict: raw control characters, lone surrogates and bytes that are
        // not UTF-8 are refused, not mended.
        json = TJson::parse(document.constBegin(), document.constEnd());
    } catch (const TJson::parse_error& e) {
        error = QString::fromStdString(e.what());
        return false;
    }
    if (!json.is_object()) {
        error = QStringLiteral("the top level must be an object");
        return false;
    }
    TMemberReader in(json, QString(), error);
    const QByteArray title = in.Text("title");
    const double created = in.Date("created");
    const TJson& groups = in.Array("groups", kMaxGroups);
    if (in.Failed())
        return false;
    repository.Title = title;
    repository.Created = created;
    repository.Groups->Clear();
    std::set<int32_t> ids;
    for (std::size_t i = 0; i < groups.size(); ++i) {
        const QString place = Place(QStringLiteral("groups"), i);
        auto group = ReadGroup(groups[i], place, error);
        if (!error.isEmpty())
            return false;
        // Ids name groups uniquely (0 means none yet, and gets one).
        const int32_t id = repository.Groups->Add(std::move(group))->Id;
        if (!ids.insert(id).second) {
            error = QStringLiteral("%1.id %2 is the Id of an earlier group").arg(place).arg(id);
            return false;
        }
    }
    return true;
}

/*
 * Turns a database into CSV and back, and also reads the CSV that other password managers export.
 * Writing walks the model and gives each property and value a record of its own, with six cells.
 * Reading picks a path by the header: the six-column layout is rebuilt as the JSON form and handed
 * to DatabaseFromJson, while a table with one row per item goes straight into the repository. The
 * six-column reader depends on the writer's order: a group before its fields, fields before
 * values, and an item's creation before its other records.
 */
#include "csvformat.h"

#include "backupcopy.h"
#include "exportwriter.h"
#include "jsonformat.h"
#include "model.h"

#include <QBuffer>
#include <QMap>
#include <QStringDecoder>

#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <map>
#include <set>

namespace {

using TJson = nlohmann::ordered_json;

// DatabaseFromCsv compares the first row with this list whole, so a changed case, order or number
// of columns means the file is no longer taken for this layout. Its length is also the number of
// cells each record is padded to.
const QStringList kHeader{QStringLiteral("Record"), QStringLiteral("Group"),
                          QStringLiteral("Key"),    QStringLiteral("Field"),
                          QStringLiteral("Type"),   QStringLiteral("Value")};
// Indexes into a record's cells, so the order must stay that of kHeader.
enum TColumn
{
    colRecord,
    colGroup,
    colKey,
    colField,
    colType,
    colValue
};

// The place in the list is the type's number: "memo" is 1. FieldTypeName and FieldRow both count
// on there being three.
const char* const kFieldTypes[] = {"text", "memo", "date"};

QString LineError(int line, const QString& what)
{
    // The text goes in last, so a % sign inside it is not taken for a place to fill.
    return QStringLiteral("line %1: %2").arg(line).arg(what);
}

// ---- Strova's layout, written ---------------------------------------------------

// UTF-8 to text keeping a leading byte order mark, which a stored text may hold.
QString ExactText(const std::string& utf8)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    return decoder(QByteArrayView(utf8.data(), qsizetype(utf8.size())));
}

// A text of the JSON form as a cell: its text, or its base64 when it is bytes.
QString TextCell(const TJson& text, bool& bytes)
{
    bytes = text.is_object();
    return ExactText(bytes ? text.at("bytes").get<std::string>() : text.get<std::string>());
}

// A text standing where a date belongs, as the JSON form gives it.
QByteArray DateCellOfText(QByteArrayView text)
{
    // The type cell of such a value already says "date" and cannot say "bytes" as well, so bytes
    // that are not UTF-8 are marked inside the value, as a small JSON object.
    if (IsWellFormedUtf8(text))
        return text.toByteArray();
    const TJson bytes{
        {"bytes", QByteArray::fromRawData(text.data(), text.size()).toBase64().toStdString()}};
    return QByteArray::fromStdString(bytes.dump());
}

// Records written as the model is walked, each cell quoted as CsvRecord
// quotes it: a text is its bytes when well-formed UTF-8, else its base64
// with "bytes" in the type.
class TCsvWriter
{
public:
    explicit TCsvWriter(QIODevice& device) : m_out(device) {}

    // The first three cells of a record, quoted, with their commas: an
    // item's records share them.
    static QByteArray Prefix(QByteArrayView record, QByteArrayView group, QByteArrayView key)
    {
        // For an item with the key abc in group 3 this gives "item","3","abc", with the last comma
        // included, so that a head can follow directly.
        QByteArray prefix;
        QuotedInto(prefix, {record, group, key});
        return prefix;
    }
    // The same into `prefix`, whose memory serves again: an item has two.
    static void PrefixInto(QByteArray& prefix, QByteArrayView record, QByteArrayView group,
                           QByteArrayView key)
    {
        QuotedInto(prefix, {record, group, key});
    }
    // The field and type cells between a prefix and the value, with their
    // commas: made once for each of a group's fields, not once per value.
    static QByteArray Head(QByteArrayView field, QByteArrayView type)
    {
        QByteArray head;
        QuotedInto(head, {field, type});
        return head;
    }

    void Row(QByteArrayView prefix, QByteArrayView head, QByteArrayView value)
    {
        // The prefix and the head are already quoted and end in commas. Only the value still needs
        // quoting here, and passing an unquoted prefix or head would break the record.
        m_out.Append(prefix);
        m_out.Append(head);
        Cell(value);
        m_out.Append(QByteArrayView("\r\n"));
    }
    void Row(QByteArrayView prefix, QByteArrayView field, QByteArrayView type, QByteArrayView value)
    {
        // Quotes the field and type cells anew each time, which suits records that come once per
        // group. The loops over items use heads made beforehand.
        Row(prefix, Head(field, type), value);
    }
    void Text(QByteArrayView prefix, QByteArrayView field, QByteArrayView text,
              QByteArrayView type = {})
    {
        if (IsWellFormedUtf8(text)) {
            Row(prefix, field, type, text);
            return;
        }
        Bytes(prefix, field, text, type);
    }
    // Text under a head made for its field (an empty type).
    void TextUnder(QByteArrayView prefix, QByteArrayView head, QByteArrayView field,
                   QByteArrayView text)
    {
        // The ready head has an empty type and fits only text that is well-formed UTF-8. For other
        // bytes the type must change, so Bytes builds a new head, and that is why the bare field
        // name is passed too.
        if (IsWellFormedUtf8(text))
            Row(prefix, head, text);
        else
            Bytes(prefix, field, text, {});
    }
    void Number(QByteArrayView prefix, QByteArrayView head, qint64 number)
    {
        // Room enough for any qint64: the longest, the lowest negative one, takes 20 characters.
        // to_chars writes no closing zero, so the length comes from the end it returns.
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
        Row(prefix, head, QByteArrayView(digits, end - digits));
    }
    void Date(QByteArrayView prefix, QByteArrayView field, double date)
    {
        DateUnder(prefix, Head(field, "date"), date);
    }
    // A date under a head made with the type "date".
    void DateUnder(QByteArrayView prefix, QByteArrayView head, double date)
    {
        // Dates repeat (created, modified); compared bit for bit, -0.0 is not 0.0.
        if (m_dateText.isEmpty() || std::memcmp(&date, &m_date, sizeof date) != 0) {
            // Keeps the last date and its text, so that a run of equal dates is formatted once.
            // Comparing bits also lets a NaN match itself, which == would not.
            m_date = date;
            m_dateText = DateText(date);
        }
        Row(prefix, head, m_dateText);
    }

    // A text's cell: its bytes, or its base64.
    static QByteArray Cell(QByteArrayView text, bool& bytes)
    {
        // Used for field names that go in the Field cell of value records. The reader makes the
        // same text from the field's JSON name to compare them, so the two must encode alike.
        bytes = !IsWellFormedUtf8(text);
        return bytes ? Base64(text) : text.toByteArray();
    }
    // A date as the JSON form writes it, bare.
    static QByteArray DateText(double date)
    {
        // JSON has no numbers for these three, so they are written as words. TLayoutReader::Date
        // accepts exactly these spellings.
        if (std::isnan(date))
            return "NaN";
        if (std::isinf(date))
            return date > 0 ? "Infinity" : "-Infinity";
        return QByteArray::fromStdString(TJson(date).dump()); // -0.0 keeps its sign
    }

private:
    static QByteArray Base64(QByteArrayView text)
    {
        // The array borrows the view's memory without copying it, which is fine as it lives only
        // until toBase64 returns.
        return QByteArray::fromRawData(text.data(), text.size()).toBase64();
    }
    // Cells quoted, each followed by a comma, into `into` (emptied first).
    static void QuotedInto(QByteArray& into, std::initializer_list<QByteArrayView> cells)
    {
        // Setting the size to 0 rather than calling clear() keeps the memory for the next item's
        // prefix.
        into.resize(0);
        for (QByteArrayView cell : cells) {
            into += '"';
            ForEachPiece(cell, [&into](QByteArrayView piece) { into += piece; });
            into += "\",";
        }
    }
    // A cell's text in pieces that each end in a quote doubled, or the rest.
    template <typename TTake> static void ForEachPiece(QByteArrayView text, TTake take)
    {
        // Doubles quotes without building a copy: a"b is handed on as a", then ", then b. The test
        // before memchr keeps an empty view, whose pointer may be null, from being searched; such
        // a text gives one empty piece.
        const char* from = text.data();
        const char* end = from + text.size();
        while (const void* quote =
                   from < end ? std::memchr(from, '"', std::size_t(end - from)) : nullptr) {
            const char* at = static_cast<const char*>(quote) + 1;
            take(QByteArrayView(from, at - from));
            take(QByteArrayView("\"", 1));
            from = at;
        }
        take(QByteArrayView(from, end - from));
    }
    void Bytes(QByteArrayView prefix, QByteArrayView field, QByteArrayView text,
               QByteArrayView type)
    {
        // The type says that the value is base64 without losing the field's own type: a memo field
        // whose name is not UTF-8 gets "memo+bytes", a plain text just "bytes".
        const QByteArray bytesType =
            type.isEmpty() ? QByteArray("bytes") : type.toByteArray() + "+bytes";
        Row(prefix, field, bytesType, Base64(text));
    }
    void Cell(QByteArrayView text)
    {
        m_out.Append('"');
        ForEachPiece(text, [this](QByteArrayView piece) { m_out.Append(piece); });
        m_out.Append('"');
    }

    TExportWriter m_out;
    // The last date DateUnder wrote and its text. An empty text means that none has been written
    // yet, so the 0 here is not mistaken for a cached date.
    double m_date = 0;
    QByteArray m_dateText;
};

QByteArray FieldTypeName(int type)
{
    // A type beyond the known ones is written as its number, 7 as "7", and FieldRow reads that
    // back as a number.
    return type >= 0 && type < 3 ? QByteArray(kFieldTypes[type]) : QByteArray::number(type);
}

// Writes the group's own records, then its fields, then each item with its values. The reader
// takes a field or an item only after a record of its group, and checks a value against the fields
// read so far, so this order must stay.
void WriteGroupRecords(TCsvWriter& out, const TGroupObject& group)
{
    const QByteArray id = QByteArray::number(qint64(group.Id));
    const QByteArrayView none;
    const QByteArray ofGroup = TCsvWriter::Prefix("group", id, none);
    out.Text(ofGroup, "name", group.Name);
    out.Row(ofGroup, "icon", none, QByteArray::number(group.IconIndex));
    out.Date(ofGroup, "created", group.Created);
    out.Row(ofGroup, "readOnly", none, group.ReadOnly ? "true" : "false");
    out.Row(ofGroup, "autoPasteEnabled", none, group.AutoPasteEnabled ? "true" : "false");
    out.Text(ofGroup, "template", group.Template);
    // These lists run in step with the group's fields: entry n of each belongs to field n, and so
    // to value n of every item.
    std::vector<QByteArray> fieldNames;
    std::vector<bool> dateFields;
    // Each field's heads, for a text and for a date.
    std::vector<QByteArray> textHeads, dateHeads;
    const QByteArray ofField = TCsvWriter::Prefix("field", id, none);
    for (const auto& field : group.Fields) {
        bool bytes = false;
        fieldNames.push_back(TCsvWriter::Cell(field->Name, bytes));
        dateFields.push_back(field->FieldType == ftDate);
        textHeads.push_back(TCsvWriter::Head(fieldNames.back(), none));
        dateHeads.push_back(TCsvWriter::Head(fieldNames.back(), "date"));
        // A field's record leaves its Field cell empty: the name stands in the Value cell and the
        // type in the Type cell, as in "field","3","","","memo","Notes".
        out.Text(ofField, none, field->Name, FieldTypeName(field->FieldType));
    }
    // A value beyond the fields has no field name.
    const QByteArray unnamedText = TCsvWriter::Head(none, none);
    const QByteArray created = TCsvWriter::Head("created", "date");
    const QByteArray modified = TCsvWriter::Head("modified", "date");
    const QByteArray reserved = TCsvWriter::Head("reserved", none);
    // Declared outside the loop so their memory is used again for each item. The view `key` below
    // may point into encodedKey, which therefore must not change until the item's last record is
    // written.
    QByteArray ofItem, ofValue, encodedKey;
    for (const auto& item : group.Items) {
        // A key that is not UTF-8 comes first as a record of its own; its
        // base64 names the item in the records after it.
        const bool bytes = !IsWellFormedUtf8(item->Key);
        if (bytes)
            encodedKey = item->Key.toBase64();
        const QByteArrayView key = bytes ? QByteArrayView(encodedKey) : QByteArrayView(item->Key);
        TCsvWriter::PrefixInto(ofItem, "item", id, key);
        if (bytes)
            out.Text(ofItem, "key", item->Key);
        // The creation must be the first of these records: when two items share a key, ItemRow
        // takes a second "created" as the start of the next item.
        out.DateUnder(ofItem, created, item->Created);
        out.DateUnder(ofItem, modified, item->Modified);
        out.Number(ofItem, reserved, item->Reserved);
        TCsvWriter::PrefixInto(ofValue, "value", id, key);
        std::size_t index = 0;
        for (const TValue& value : item->Values) {
            // Values carry no index in the file. Their order alone ties them to the fields, so
            // none may be skipped, not even an empty one.
            const std::size_t at = index++;
            const bool named = at < fieldNames.size();
            const QByteArrayView field = named ? QByteArrayView(fieldNames[at]) : QByteArrayView();
            const QByteArrayView textHead = named ? QByteArrayView(textHeads[at]) : unnamedText;
            // A value is a date when its field is one (a text may read "NaN").
            if (named && dateFields[at]) {
                // A date field can hold text that is no date. It keeps the "date" type, and its
                // text is written in place of the number.
                if (value.IsDate())
                    out.DateUnder(ofValue, dateHeads[at], value.Date());
                else
                    out.Row(ofValue, dateHeads[at], DateCellOfText(value.TextView()));
            } else if (value.IsDate()) {
                // A date outside a date field is written with an empty type, so ValueRow passes it
                // on as a string and not as a number.
                out.Row(ofValue, textHead, TCsvWriter::DateText(value.Date()));
            } else {
                out.TextUnder(ofValue, textHead, field, value.TextView());
            }
        }
    }
}

// ---- Strova's layout, read ------------------------------------------------------

class TLayoutReader
{
public:
    explicit TLayoutReader(QString& error) : m_error(error)
    {
        // What no record sets keeps these values, so a file with only a header still yields a
        // complete JSON form. "protected" has no record of its own and stays false.
        m_database = {{"title", ""}, {"created", 0}, {"protected", false},
                      {"groups", TJson::array()}};
    }

    bool Row(const TCsvRow& row)
    {
        // Kept for Fail, so that the checks further down can report the line without being passed
        // it.
        m_line = row.line;
        if (row.cells.size() == 1 && row.cells[0].isEmpty())
            return true; // an empty line
        if (row.cells.size() > kHeader.size())
            return Fail(QStringLiteral("the record has more fields than the header"));
        QStringList cells = row.cells;
        // Short records are filled up with empty cells, so the methods below may index all six
        // columns without checking.
        while (cells.size() < kHeader.size())
            cells << QString();
        const QString& record = cells[colRecord];
        if (record == QLatin1String("database"))
            return DatabaseRow(cells);
        if (record == QLatin1String("group"))
            return GroupRow(cells);
        if (record == QLatin1String("field"))
            return FieldRow(cells);
        if (record == QLatin1String("item"))
            return ItemRow(cells);
        if (record == QLatin1String("value"))
            return ValueRow(cells);
        return Fail(QStringLiteral("the Record column names no known record"));
    }

    QByteArray Json() const { return QByteArray::fromStdString(m_database.dump()); }

private:
    // Returns false so that a check can report and leave in one statement. The caller's error text
    // is set only here.
    bool Fail(const QString& what)
    {
        m_error = LineError(m_line, what);
        return false;
    }

    // A text cell in the JSON form, no longer than `limit` bytes.
    bool Text(const QStringList& cells, bool bytes, int limit, TJson& out)
    {
        // The limit applies to the bytes to be stored, not to their base64: "AAAA" counts as 3.
        // The JSON form still gets the base64 as it came, and decoding serves only to check it and
        // measure it.
        const QString& value = cells[colValue];
        QByteArray stored = value.toUtf8();
        if (bytes) {
            const auto decoded = QByteArray::fromBase64Encoding(
                value.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
            if (!decoded)
                return Fail(QStringLiteral("the value is not base64"));
            stored = *decoded;
        }
        if (stored.size() > limit)
            return Fail(QStringLiteral("the value is longer than %1 bytes").arg(limit));
        out = bytes ? TJson{{"bytes", value.toStdString()}} : TJson(value.toStdString());
        return true;
    }

    bool Date(const QString& text, TJson& out)
    {
        // These stay strings, as the writer's words for what a JSON number cannot express.
        if (text == QLatin1String("NaN") || text == QLatin1String("Infinity") ||
            text == QLatin1String("-Infinity")) {
            out = text.toStdString();
            return true;
        }
        // With exceptions turned off a malformed text gives a discarded value. That is no number,
        // so it is refused below together with an empty cell, "true" or a list.
        const TJson number = TJson::parse(text.toStdString(), nullptr, false);
        if (!number.is_number())
            return Fail(QStringLiteral("the value is not a day count"));
        out = number;
        return true;
    }

    bool Number(const QString& text, TJson& out)
    {
        bool ok = false;
        // An empty cell, a fraction such as "1.5" and a number too large for 64 bits all leave ok
        // false.
        const qint64 number = text.toLongLong(&ok);
        if (!ok)
            return Fail(QStringLiteral("the value is not a whole number"));
        out = number;
        return true;
    }

    bool Flag(const QString& text, TJson& out)
    {
        if (text != QLatin1String("true") && text != QLatin1String("false"))
            return Fail(QStringLiteral("the value is neither true nor false"));
        out = text == QLatin1String("true");
        return true;
    }

    // The type column of a text: empty or "bytes" (after `kind`+ when given).
    bool Encoding(const QString& type, const QString& kind, bool& bytes)
    {
        const QString encoded = kind.isEmpty() ? QStringLiteral("bytes") : kind + QStringLiteral("+bytes");
        // With no kind, "bytes" means base64 and an empty type plain text; with the kind "memo"
        // the two are "memo+bytes" and "memo". Anything else is refused.
        bytes = type == encoded;
        if (!bytes && type != kind)
            return Fail(QStringLiteral("the Type column names no known type"));
        return true;
    }

    bool DatabaseRow(const QStringList& cells)
    {
        // A later record for the same field replaces the earlier value.
        const QString& field = cells[colField];
        if (field == QLatin1String("title")) {
            bool bytes = false;
            return Encoding(cells[colType], QString(), bytes) &&
                   Text(cells, bytes, kMaxBackupText, m_database["title"]);
        }
        if (field == QLatin1String("created"))
            return Date(cells[colValue], m_database["created"]);
        return Fail(QStringLiteral("the Field column names no field of the database"));
    }

    TJson* Group(const QString& id, bool create)
    {
        // Finds a group by its Id or, for group records only, begins it. The pointer returned
        // reaches into the JSON array, whose elements move when it grows, so it must not be kept
        // past the next new group. That is also why m_groups holds places and not pointers.
        bool ok = false;
        const qint64 number = id.toLongLong(&ok);
        if (!ok) {
            Fail(QStringLiteral("the Group column holds no group Id"));
            return nullptr;
        }
        const auto found = m_groups.find(number);
        if (found != m_groups.end())
            return &m_database["groups"][found->second];
        if (!create) {
            Fail(QStringLiteral("group %1 has no group record before it").arg(number));
            return nullptr;
        }
        TJson& groups = m_database["groups"];
        // The size before the push is the place the new group gets.
        m_groups[number] = groups.size();
        groups.push_back({{"id", number},
                          {"name", ""},
                          {"icon", 0},
                          {"created", 0},
                          {"readOnly", false},
                          {"autoPasteEnabled", true},
                          {"template", ""},
                          {"fields", TJson::array()},
                          {"items", TJson::array()}});
        return &groups.back();
    }

    bool GroupRow(const QStringList& cells)
    {
        // Any group record may come first and begins the group; those that follow under the same
        // Id fill in the same one.
        TJson* group = Group(cells[colGroup], true);
        if (!group)
            return false;
        const QString& field = cells[colField];
        const QString& value = cells[colValue];
        bool bytes = false;
        if (field == QLatin1String("name"))
            return Encoding(cells[colType], QString(), bytes) &&
                   Text(cells, bytes, kMaxNameLength, (*group)["name"]);
        if (field == QLatin1String("template"))
            return Encoding(cells[colType], QString(), bytes) &&
                   Text(cells, bytes, kMaxTemplateLength, (*group)["template"]);
        if (field == QLatin1String("icon"))
            return Number(value, (*group)["icon"]);
        if (field == QLatin1String("created"))
            return Date(value, (*group)["created"]);
        if (field == QLatin1String("readOnly") || field == QLatin1String("autoPasteEnabled"))
            return Flag(value, (*group)[field.toStdString()]);
        return Fail(QStringLiteral("the Field column names no field of a group"));
    }

    bool FieldRow(const QStringList& cells)
    {
        TJson* group = Group(cells[colGroup], false);
        if (!group)
            return false;
        QString type = cells[colType];
        // The 6 cut off below is the length of "+bytes". "memo+bytes" thus becomes "memo" with
        // base64 for the name, and a type without the ending is left whole.
        const bool bytes = type.endsWith(QLatin1String("+bytes"));
        type.chop(bytes ? 6 : 0);
        TJson number;
        // The search ends at 3 when no name matches, and the type must then be a number. An empty
        // type is neither and is refused.
        const int named = int(std::find(std::begin(kFieldTypes), std::end(kFieldTypes),
                                        type.toStdString()) -
                              std::begin(kFieldTypes));
        if (named < 3)
            number = named;
        else if (!Number(type, number))
            return false;
        TJson name;
        if (!Text(cells, bytes, kMaxNameLength, name))
            return false;
        (*group)["fields"].push_back({{"name", name}, {"type", number}});
        return true;
    }

    // The item the Key column names: the last one begun under that name in
    // its group. `begins` starts another one under it (two items may share a
    // key); a row naming none yet begins one too. `key` is the item's key
    // in the JSON form, when it is not the Key column's text.
    TJson* Item(const QStringList& cells, bool begins = false, const TJson* key = nullptr)
    {
        // Looks the item up by its label within the group, and sets m_item to its place whether it
        // was found or begun. The pointer returned holds only until another item or group is
        // added.
        TJson* group = Group(cells[colGroup], false);
        if (!group)
            return nullptr;
        const QString& label = cells[colKey];
        // The limit is for keys. When the key is given separately the label is only its base64,
        // which is longer than the key, and Text has already measured the key itself.
        if (!key && label.toUtf8().size() > kMaxNameLength) {
            Fail(QStringLiteral("the key is longer than %1 bytes").arg(kMaxNameLength));
            return nullptr;
        }
        const qint64 id = (*group)["id"].get<qint64>();
        auto& items = m_items[id];
        const auto found = items.find(label);
        if (found != items.end() && !begins) {
            m_item = {id, found->second};
            return &(*group)["items"][found->second];
        }
        m_item = {id, (*group)["items"].size()};
        // Replaces an earlier item's place under the same label, so records that follow go to the
        // newest one.
        items[label] = m_item.second;
        (*group)["items"].push_back({{"key", key ? *key : TJson(label.toStdString())},
                                     {"created", 0},
                                     {"modified", 0},
                                     {"reserved", 0},
                                     {"values", TJson::array()}});
        return &(*group)["items"].back();
    }

    bool ItemRow(const QStringList& cells)
    {
        const QString& field = cells[colField];
        if (field == QLatin1String("key")) {
            // The item's key as a text of its own (base64 when it is not
            // UTF-8); the Key column is then only how later rows name it.
            bool bytes = false;
            TJson key;
            if (!Encoding(cells[colType], QString(), bytes) ||
                !Text(cells, bytes, kMaxNameLength, key))
                return false;
            // Begins an item even if the label is known. It is not in m_dated yet, so the
            // "created" record after it fills this item and does not begin another.
            return Item(cells, true, &key) != nullptr;
        }
        // Each item's records begin with its creation: another one under
        // the same key is the next item that has that key.
        TJson* item = Item(cells);
        if (!item)
            return false;
        if (field == QLatin1String("created")) {
            // Its key is the Key column's text: one that is not comes in a
            // record of its own first.
            if (m_dated.contains(m_item))
                item = Item(cells, true);
            // Marks the item that takes this date, which is the new one if another was just begun.
            // With two items of key k in group 3, the first "created" marks (3, 0); the second
            // finds that marked, begins (3, 1) and marks it.
            m_dated.insert(m_item);
        }
        if (field == QLatin1String("created") || field == QLatin1String("modified"))
            return Date(cells[colValue], (*item)[field.toStdString()]);
        if (field == QLatin1String("reserved"))
            return Number(cells[colValue], (*item)["reserved"]);
        return Fail(QStringLiteral("the Field column names no field of an item"));
    }

    bool ValueRow(const QStringList& cells)
    {
        TJson* item = Item(cells);
        if (!item)
            return false;
        // Values come in their fields' order; a name given must be that field's.
        const TJson& fields = (*Group(cells[colGroup], false))["fields"];
        // The number of values read so far is the index of the field this one belongs to: with two
        // already there, it is for fields[2].
        const std::size_t at = (*item)["values"].size();
        if (at >= fields.size())
            return Fail(QStringLiteral("the item has more values than its group has fields"));
        // The name is optional, but a wrong one shows that records were moved or lost. It is
        // compared in its cell form, so a name written as base64 matches as base64.
        if (!cells[colField].isEmpty()) {
            bool bytes = false;
            if (cells[colField] != TextCell(fields[at]["name"], bytes))
                return Fail(QStringLiteral("the value is not in its field's place"));
        }
        TJson value;
        // The type cell decides how the value is read, not the type of the field.
        if (cells[colType] == QLatin1String("date")) {
            if (!Date(cells[colValue], value))
                return false;
        } else {
            bool bytes = false;
            if (!Encoding(cells[colType], QString(), bytes) ||
                !Text(cells, bytes, kMaxValueLength, value))
                return false;
        }
        (*item)["values"].push_back(value);
        return true;
    }

    QString& m_error;
    int m_line = 0;
    // The JSON form as built so far. The maps below hold places in its lists: m_groups by group
    // Id, m_items by group Id and then by the Key column's text.
    TJson m_database;
    std::map<qint64, std::size_t> m_groups;
    std::map<qint64, std::map<QString, std::size_t>> m_items;
    // The item Item last gave (group Id, place), and those whose creation
    // was read.
    std::pair<qint64, std::size_t> m_item;
    std::set<std::pair<qint64, std::size_t>> m_dated;
};

// ---- the common layout of other managers ----------------------------------------

const QStringList kCommonFields{QStringLiteral("Title"), QStringLiteral("Username"),
                                QStringLiteral("Password"), QStringLiteral("URL"),
                                QStringLiteral("Notes")};

bool IsCommonHeader(const QStringList& header)
{
    // One known column is enough, in any case and with spaces around it. The other columns may be
    // missing.
    for (const QString& cell : header)
        for (const QString& name : kCommonFields)
            if (cell.trimmed().compare(name, Qt::CaseInsensitive) == 0)
                return true;
    return false;
}

// The group a row's Group cell names: "Root/" and "/" before it dropped.
QString CommonGroupName(const QString& cell)
{
    // "/Root/Bank" and "root/Bank" both give "Bank", and "Root/A/B" gives "A/B", a single group
    // with the slash in its name. If nothing is left the name is "Imported".
    QString name = cell.trimmed();
    if (name.startsWith(QLatin1String("/")))
        name.remove(0, 1);
    if (name.startsWith(QLatin1String("Root/"), Qt::CaseInsensitive))
        name.remove(0, 5);
    return name.isEmpty() ? QStringLiteral("Imported") : name;
}

bool ReadCommonLayout(const std::vector<TCsvRow>& rows, TRepository& repository,
                      const std::function<QByteArray(const TRepository&, int32_t)>& freeKey,
                      QString& error)
{
    // Settles the fields from the header and looks through all rows for memos before the first
    // group is made, as each group gets its full set of fields at once. Items go straight into the
    // repository, so when a later row is refused the earlier ones are already in it.
    const QStringList& header = rows.front().cells;
    // Where each field's value comes from: the five named columns (-1 when
    // missing), then every other column but Group, in order.
    int groupColumn = -1;
    // These three lists run in step, one entry per field. The five common fields come first even
    // when the file lacks them.
    QList<int> sources(kCommonFields.size(), -1);
    QStringList names = kCommonFields;
    QList<uint8_t> types{ftString, ftString, ftString, ftString, ftMemo};
    for (int column = 0; column < header.size(); ++column) {
        const QString name = header[column].trimmed();
        if (name.compare(QLatin1String("Group"), Qt::CaseInsensitive) == 0 && groupColumn < 0) {
            groupColumn = column;
            continue;
        }
        const auto known = std::find_if(kCommonFields.begin(), kCommonFields.end(),
                                        [&name](const QString& field) {
                                            return field.compare(name, Qt::CaseInsensitive) == 0;
                                        });
        // Only the first column of each name is taken. A second "Title" goes on below and becomes
        // an extra field, as does a second "Group".
        if (known != kCommonFields.end() && sources[known - kCommonFields.begin()] < 0) {
            sources[known - kCommonFields.begin()] = column;
            continue;
        }
        if (name.toUtf8().size() > kMaxNameLength) {
            error = LineError(rows.front().line, QStringLiteral("a column name is longer than %1 bytes")
                                                     .arg(kMaxNameLength));
            return false;
        }
        // For the header Title,Group,PIN the sources end as 0, -1, -1, -1, -1, 2: four common
        // fields are missing, and PIN is an extra sixth. A nameless fourth column would be called
        // "Field 4".
        sources << column;
        names << (name.isEmpty() ? QStringLiteral("Field %1").arg(column + 1) : name);
        types << ftString;
    }
    if (names.size() > kMaxListCount) {
        error = LineError(rows.front().line,
                          QStringLiteral("a group holds at most %1 fields").arg(kMaxListCount));
        return false;
    }
    // A column whose values break lines is a memo.
    for (std::size_t r = 1; r < rows.size(); ++r)
        for (int f = kCommonFields.size(); f < sources.size(); ++f)
            if (rows[r].cells.value(sources[f]).contains(QLatin1Char('\n')))
                types[f] = ftMemo;

    // "Bank" and "BANK" meet in one group, which keeps the spelling of the first row that names
    // it. The pointers do not own the groups; the repository does.
    QMap<QString, TGroupObject*> groups; // by the name in upper case
    const QDateTime now = QDateTime::currentDateTime();
    for (std::size_t r = 1; r < rows.size(); ++r) {
        const TCsvRow& row = rows[r];
        if (row.cells.size() == 1 && row.cells[0].isEmpty())
            continue; // an empty line
        if (row.cells.size() > header.size()) {
            error = LineError(row.line, QStringLiteral("the record has more fields than the header"));
            return false;
        }
        // Without a Group column the index is -1, and a short row may end before the column. Both
        // give an empty cell and so the group "Imported".
        const QString groupName = CommonGroupName(row.cells.value(groupColumn));
        if (groupName.toUtf8().size() > kMaxNameLength) {
            error = LineError(row.line, QStringLiteral("the group name is longer than %1 bytes")
                                            .arg(kMaxNameLength));
            return false;
        }
        // A reference to the map's own entry, which is null for a new name. Assigning the new
        // group to it below is what records it for later rows.
        TGroupObject*& group = groups[groupName.toUpper()];
        if (!group) {
            if (repository.Groups()->Count() >= kMaxGroups) {
                error = LineError(row.line, QStringLiteral("a database holds at most %1 groups")
                                                .arg(kMaxGroups));
                return false;
            }
            group = repository.Groups()->Add(std::make_unique<TGroupObject>(ToStored(groupName)));
            for (int f = 0; f < names.size(); ++f)
                group->Fields.Add(std::make_unique<TField>(ToStored(names[f]), types[f]));
        }
        // Checked before the item is made, so a group holds exactly kMaxListCount items at most.
        if (group->Items.Count() >= kMaxListCount) {
            error = LineError(row.line, QStringLiteral("a group holds at most %1 items")
                                            .arg(kMaxListCount));
            return false;
        }
        auto item = std::make_unique<TItemObject>(group, now);
        for (int f = 0; f < names.size(); ++f) {
            // A missing column or a short row gives an empty value instead of none, so that each
            // item has one value for every field, in the fields' order.
            const QByteArray text = ToStored(sources[f] < 0 ? QString() : row.cells.value(sources[f]));
            if (text.size() > kMaxValueLength) {
                error = LineError(row.line, QStringLiteral("the value of '%1' is longer than %2 bytes")
                                                .arg(names[f].left(40))
                                                .arg(kMaxValueLength));
                return false;
            }
            item->Values.Add(TValue(types[f]))->SetText(text);
        }
        // Asked for while the items of earlier rows are already in the repository, so the function
        // is able to see the keys they took.
        item->Key = freeKey(repository, group->Id);
        group->Items.Add(std::move(item));
    }
    return true;
}

} // namespace

bool WriteDatabaseCsv(const TRepository& repository, QIODevice& device, QString& error)
{
    // Records name their group by its Id: two groups of one Id would come
    // back as one (and no import takes two groups of one Id). Known before
    // anything is written.
    std::set<qint64> ids;
    // insert reports false for an Id already seen, which ends the export with the device
    // untouched.
    for (const auto& group : *repository.Groups()) {
        if (!ids.insert(group->Id).second) {
            error = QStringLiteral("two groups have the Id %1; CSV names a group by its Id and "
                                   "no import takes two groups of one Id")
                        .arg(group->Id);
            return false;
        }
    }
    TCsvWriter out(device);
    const QByteArrayView none;
    // The header goes through the same quoting as the records. Its words must stay those of
    // kHeader, or DatabaseFromCsv would not know its own files again.
    out.Row(TCsvWriter::Prefix("Record", "Group", "Key"), "Field", "Type", "Value");
    const QByteArray ofDatabase = TCsvWriter::Prefix("database", none, none);
    out.Text(ofDatabase, "title", repository.Title);
    out.Date(ofDatabase, "created", repository.Created);
    for (const auto& group : *repository.Groups())
        WriteGroupRecords(out, *group);
    return true;
}

bool DatabaseToCsv(const TRepository& repository, QByteArray& csv, QString& error)
{
    // Whatever the caller's array held is dropped first, also when the export is then refused and
    // leaves it empty.
    csv.clear();
    QBuffer buffer(&csv);
    buffer.open(QIODevice::WriteOnly);
    return WriteDatabaseCsv(repository, buffer, error);
}

bool DatabaseFromCsv(const QByteArray& csv, TRepository& repository,
                     const std::function<QByteArray(const TRepository&, int32_t)>& freeKey,
                     QString& error)
{
    std::vector<TCsvRow> rows;
    if (!ParseCsv(csv, rows, error))
        return false;
    // Both readers take the first row without checking, so an empty list must end here.
    if (rows.empty()) {
        error = QStringLiteral("the text holds no header");
        return false;
    }
    if (rows.front().cells == kHeader) {
        TLayoutReader reader(error);
        for (std::size_t r = 1; r < rows.size(); ++r)
            if (!reader.Row(rows[r]))
                return false;
        // The repository is first touched here, after every record has been read without an error.
        // DatabaseFromJson has the last word on what the records add up to. freeKey is not used on
        // this path, as the items bring their own keys.
        return DatabaseFromJson(reader.Json(), repository, error);
    }
    if (IsCommonHeader(rows.front().cells))
        return ReadCommonLayout(rows, repository, freeKey, error);
    error = LineError(rows.front().line,
                      QStringLiteral("the header is neither Strova's (%1) nor one naming "
                                     "Title, Username, Password, URL or Notes")
                          .arg(kHeader.join(QLatin1Char(','))));
    return false;
}

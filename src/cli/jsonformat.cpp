#include "jsonformat.h"

#include "backupcopy.h"
#include "exportwriter.h"
#include "model.h"
#include "securebuffer.h"

#include <QBuffer>

#include <nlohmann/json.hpp>

#include <cmath>
#include <iterator>
#include <limits>
#include <map>
#include <set>
#include <vector>

namespace {

using TJson = nlohmann::ordered_json;

// ---- writing ----------------------------------------------------------------

// Written as the model is walked, in exactly the layout of the JSON library's
// dump with an indent of 2 (which reading back and the tests know), without
// building the document first.
class TJsonWriter
{
public:
    explicit TJsonWriter(QIODevice& device) : m_out(device) {}

    // `{` or `[`; the first member goes on the next line.
    void Open(char bracket)
    {
        m_out.Append(bracket);
        ++m_depth;
        m_first = true;
    }
    void Close(char bracket)
    {
        --m_depth;
        if (!m_first) {
            m_out.Append('\n');
            Indent();
        }
        m_out.Append(bracket);
        m_first = false;
    }
    // Before a member of an object: its name.
    void Name(const char* name)
    {
        Next();
        m_out.Append('"');
        m_out.Append(QByteArrayView(name));
        m_out.Append(QByteArrayView("\": "));
    }
    // Before an element of an array.
    void Element() { Next(); }
    // The line break after the document.
    void End() { m_out.Append('\n'); }

    void Number(qint64 number) { m_out.AppendNumber(number); }
    void Bool(bool value) { m_out.Append(QByteArrayView(value ? "true" : "false")); }
    void Date(double date)
    {
        if (std::isnan(date))
            m_out.Append(QByteArrayView("\"NaN\""));
        else if (std::isinf(date))
            m_out.Append(QByteArrayView(date > 0 ? "\"Infinity\"" : "\"-Infinity\""));
        else
            m_out.AppendFiniteDouble(date); // -0.0 keeps its sign
    }
    // A text that is not UTF-8 goes as its bytes: {"bytes": "<base64>"}.
    void Text(QByteArrayView bytes)
    {
        if (!IsWellFormedUtf8(bytes)) {
            Open('{');
            Name("bytes");
            String(QByteArray::fromRawData(bytes.data(), bytes.size()).toBase64());
            Close('}');
            return;
        }
        String(bytes);
    }

private:
    void Next()
    {
        if (!m_first)
            m_out.Append(',');
        m_out.Append('\n');
        Indent();
        m_first = false;
    }
    void Indent()
    {
        for (int i = 0; i < m_depth; ++i)
            m_out.Append(QByteArrayView("  "));
    }
    // Well-formed UTF-8, escaped as the library does without ensure_ascii.
    void String(QByteArrayView bytes)
    {
        static constexpr char kHex[] = "0123456789abcdef";
        m_out.Append('"');
        qsizetype plain = 0;
        for (qsizetype i = 0; i < bytes.size(); ++i) {
            const auto c = static_cast<unsigned char>(bytes[i]);
            if (c >= 0x20 && c != '"' && c != '\\')
                continue;
            m_out.Append(bytes.sliced(plain, i - plain));
            plain = i + 1;
            switch (c) {
            case '"':
                m_out.Append(QByteArrayView("\\\""));
                break;
            case '\\':
                m_out.Append(QByteArrayView("\\\\"));
                break;
            case '\b':
                m_out.Append(QByteArrayView("\\b"));
                break;
            case '\t':
                m_out.Append(QByteArrayView("\\t"));
                break;
            case '\n':
                m_out.Append(QByteArrayView("\\n"));
                break;
            case '\f':
                m_out.Append(QByteArrayView("\\f"));
                break;
            case '\r':
                m_out.Append(QByteArrayView("\\r"));
                break;
            default: {
                const char escaped[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15]};
                m_out.Append(QByteArrayView(escaped, 6));
            }
            }
        }
        m_out.Append(bytes.sliced(plain));
        m_out.Append('"');
    }

    TExportWriter m_out;
    int m_depth = 0;
    bool m_first = true;
};

void WriteGroup(TJsonWriter& json, const TGroupObject& group)
{
    json.Open('{');
    json.Name("id");
    json.Number(group.Id);
    json.Name("name");
    json.Text(group.Name);
    json.Name("icon");
    json.Number(group.IconIndex);
    json.Name("created");
    json.Date(group.Created);
    json.Name("readOnly");
    json.Bool(group.ReadOnly);
    json.Name("autoPasteEnabled");
    json.Bool(group.AutoPasteEnabled);
    json.Name("template");
    json.Text(group.Template);
    json.Name("fields");
    json.Open('[');
    for (const auto& field : group.Fields) {
        json.Element();
        json.Open('{');
        json.Name("name");
        json.Text(field->Name);
        json.Name("type");
        json.Number(field->FieldType);
        json.Close('}');
    }
    json.Close(']');
    json.Name("items");
    json.Open('[');
    for (const auto& item : group.Items) {
        json.Element();
        json.Open('{');
        json.Name("key");
        json.Text(item->Key);
        json.Name("created");
        json.Date(item->Created);
        json.Name("modified");
        json.Date(item->Modified);
        json.Name("reserved");
        json.Number(item->Reserved);
        json.Name("values");
        json.Open('[');
        for (const TValue& value : item->Values) {
            json.Element();
            if (value.IsDate())
                json.Date(value.Date());
            else
                json.Text(value.TextView());
        }
        json.Close(']');
        json.Close('}');
    }
    json.Close(']');
    json.Close('}');
}

} // namespace

void WriteDatabaseJson(const TRepository& repository, QIODevice& device)
{
    TJsonWriter json(device);
    json.Open('{');
    json.Name("title");
    json.Text(repository.Title);
    json.Name("created");
    json.Date(repository.Created);
    json.Name("protected");
    QByteArray password = repository.GetPassword();
    json.Bool(!password.isEmpty());
    WipeOwned(password);
    json.Name("groups");
    json.Open('[');
    for (const auto& group : *repository.Groups()) {
        json.Element();
        WriteGroup(json, *group);
    }
    json.Close(']');
    json.Close('}');
    json.End();
}

QByteArray DatabaseToJson(const TRepository& repository)
{
    QByteArray text;
    {
        QBuffer buffer(&text);
        buffer.open(QIODevice::WriteOnly);
        WriteDatabaseJson(repository, buffer);
    }
    return text;
}

namespace {

// ---- reading ----------------------------------------------------------------

QString Join(const QString& place, const QString& name)
{
    return place.isEmpty() ? name : place + QLatin1Char('.') + name;
}

std::string Join(const std::string& place, const std::string& name)
{
    return place.empty() ? name : place + '.' + name;
}

QString Place(const QString& list, std::size_t index)
{
    return QStringLiteral("%1[%2]").arg(list).arg(index);
}

// What a place in a database description holds, with the limit that
// applies there: a list's entries, a text's bytes.
enum class TKind
{
    Unknown, // read by no one: only its presence is kept
    Object,
    List,
    Text,  // a string, or {"bytes": base64}; values may also be dates
    Bytes, // the base64 of a text
    Other, // a number, flag or date
};

struct TShape
{
    TKind kind = TKind::Unknown;
    int limit = 0;
};

// The shape at a place written without its indices ("groups[].items[].key").
TShape ShapeAt(const std::string& place)
{
    static const std::map<std::string, TShape> shapes{
        {"", {TKind::Object}},
        {"title", {TKind::Text, kMaxBackupText}},
        {"created", {TKind::Other}},
        {"protected", {TKind::Other}},
        {"groups", {TKind::List, kMaxGroups}},
        {"groups[]", {TKind::Object}},
        {"groups[].id", {TKind::Other}},
        {"groups[].name", {TKind::Text, kMaxNameLength}},
        {"groups[].icon", {TKind::Other}},
        {"groups[].created", {TKind::Other}},
        {"groups[].readOnly", {TKind::Other}},
        {"groups[].autoPasteEnabled", {TKind::Other}},
        {"groups[].template", {TKind::Text, kMaxTemplateLength}},
        {"groups[].fields", {TKind::List, kMaxListCount}},
        {"groups[].fields[]", {TKind::Object}},
        {"groups[].fields[].name", {TKind::Text, kMaxNameLength}},
        {"groups[].fields[].type", {TKind::Other}},
        {"groups[].items", {TKind::List, kMaxListCount}},
        {"groups[].items[]", {TKind::Object}},
        {"groups[].items[].key", {TKind::Text, kMaxNameLength}},
        {"groups[].items[].created", {TKind::Other}},
        {"groups[].items[].modified", {TKind::Other}},
        {"groups[].items[].reserved", {TKind::Other}},
        // Bounded by the group's fields once read whole.
        {"groups[].items[].values", {TKind::List, kMaxListCount}},
        {"groups[].items[].values[]", {TKind::Text, kMaxValueLength}},
    };
    const auto found = shapes.find(place);
    return found == shapes.end() ? TShape{} : found->second;
}

// The longest base64 of `bytes` bytes; anything longer decodes to more, or fails.
std::size_t Base64Length(int bytes)
{
    return 4 * ((std::size_t(bytes) + 2) / 3);
}

// The most characters a string of `bytes` bytes takes in JSON text: an
// escape (\u0001) is six characters for one byte.
std::size_t LongestString(std::size_t bytes)
{
    return 6 * bytes;
}

// No text Strova keeps is longer: the bound for strings where nothing else applies.
const std::size_t kLongestString = LongestString(std::size_t(kMaxValueLength));

// No date word ("-Infinity") is longer; a longer string where a number or
// flag belongs is refused later all the same, so only an empty one is kept.
constexpr std::size_t kMaxWord = 16;

// Builds the document while it is parsed and refuses it as soon as a list or
// a text is past its limit, so that an oversized description is never held
// whole. What no one reads (unknown members, a list where a number belongs)
// is dropped, leaving only its presence, which keeps every later check's
// outcome as it would be on the whole document.
class TBoundedBuilder
{
public:
    explicit TBoundedBuilder(QString& error) : m_error(error) {}

    TJson& Root() { return m_root; }

    // Sees each character before the parser does; false once a string has
    // grown past what its place can hold, which ends the document there
    // (the parser gathers a string whole before it hands it on).
    bool Consume(char c)
    {
        if (!m_inString) {
            if (c == '"') {
                m_inString = true;
                m_stringLength = 0;
                m_longestString = LongestStringHere();
            }
            return true;
        }
        if (m_escaped)
            m_escaped = false;
        else if (c == '\\')
            m_escaped = true;
        else if (c == '"') {
            m_inString = false;
            return true;
        }
        if (++m_stringLength <= m_longestString)
            return true;
        if (m_cut.isEmpty())
            m_cut = StringTooLong();
        return false;
    }
    bool Cut() const { return !m_cut.isEmpty(); }

    bool null() { return Scalar(nullptr); }
    bool boolean(bool value) { return Scalar(value); }
    bool number_integer(TJson::number_integer_t value) { return Scalar(value); }
    bool number_unsigned(TJson::number_unsigned_t value) { return Scalar(value); }
    bool number_float(TJson::number_float_t value, const TJson::string_t&) { return Scalar(value); }
    bool binary(TJson::binary_t&) { return Scalar(nullptr); } // never in JSON text
    bool string(TJson::string_t& value)
    {
        if (m_skipping > 0)
            return true;
        TSlot slot;
        if (!Next(slot))
            return false;
        if (!slot.target)
            return Done();
        switch (slot.shape.kind) {
        case TKind::Text:
            if (value.size() > std::size_t(slot.shape.limit))
                return TooLong(slot.place, slot.shape.limit);
            break;
        case TKind::Bytes:
            // Named as the text it encodes.
            if (value.size() > Base64Length(slot.shape.limit))
                return TooLong(m_stack.back().place, slot.shape.limit);
            break;
        case TKind::Other:
            if (value.size() > kMaxWord)
                value.clear(); // refused later as the long one would be
            break;
        default:
            *slot.target = nullptr; // where an object or a list belongs: refused as null is
            return Done();
        }
        *slot.target = std::move(value);
        return Done();
    }
    bool start_object(std::size_t) { return Start(TKind::Object, TJson::object()); }
    bool key(TJson::string_t& name)
    {
        if (m_skipping > 0)
            return true;
        m_awaitingKey = false;
        TFrame& frame = m_stack.back();
        frame.member = name;
        if (frame.shape.kind == TKind::Text)
            frame.memberShape =
                name == "bytes" ? TShape{TKind::Bytes, frame.shape.limit} : TShape{};
        else
            frame.memberShape = ShapeAt(Join(frame.generic, name));
        // All unknown members count as one: the reader only asks whether a
        // text's object holds anything besides "bytes".
        if (frame.memberShape.kind == TKind::Unknown) {
            (*frame.value)[""] = nullptr;
            frame.memberValue = nullptr;
        } else {
            frame.memberValue = &(*frame.value)[name];
        }
        return true;
    }
    bool end_object() { return End(); }
    bool start_array(std::size_t) { return Start(TKind::List, TJson::array()); }
    bool end_array() { return End(); }
    bool parse_error(std::size_t, const std::string& lastToken, const TJson::exception& e)
    {
        // The text last read may be a stored value (a password with a raw
        // tab in it): the message names the place, never the text. A
        // number beyond a double's range (406) is named by its place, and
        // shown only where it is no item's value.
        QString place = PlaceOfNext();
        if (place.isEmpty())
            place = QStringLiteral("the top level");
        if (Cut()) {
            m_error = m_cut;
        } else if (e.id == 406) {
            m_error = place.contains(QLatin1String(".values"))
                          ? QStringLiteral("%1 is a number out of range").arg(place)
                          : QStringLiteral("%1 is a number out of range (%2)")
                                .arg(place, QString::fromStdString(lastToken));
        } else {
            std::string what = e.what();
            const std::size_t quoted = what.find("; last read: '");
            if (quoted != std::string::npos) {
                const std::size_t end = what.find('\'', quoted + 14 + lastToken.size());
                what.erase(quoted, end == std::string::npos ? std::string::npos : end + 1 - quoted);
            }
            // The exception's name says nothing to the user.
            if (const std::size_t name = what.find("] "); what.starts_with("[json.") && name != std::string::npos)
                what.erase(0, name + 2);
            m_error = QStringLiteral("%1 (at %2)").arg(QString::fromStdString(what), place);
        }
        return false;
    }

private:
    struct TFrame
    {
        TJson* value = nullptr;
        TShape shape;
        std::string generic; // the place without its indices
        QString place;       // the place for messages
        std::size_t count = 0;
        std::string member;           // the member being read
        TShape memberShape;           // its shape
        TJson* memberValue = nullptr; // where it goes; null when dropped
    };
    // Where the next value goes (null: it is dropped), and what it may be.
    struct TSlot
    {
        TJson* target = nullptr;
        TShape shape;
        std::string generic;
        QString place;
    };

    bool Next(TSlot& slot)
    {
        if (m_stack.empty()) {
            slot = {&m_root, ShapeAt(std::string()), std::string(), QString()};
            return true;
        }
        TFrame& frame = m_stack.back();
        if (frame.shape.kind == TKind::List) {
            if (frame.count == std::size_t(frame.shape.limit)) {
                m_error = QStringLiteral("%1 has more than %2 entries")
                              .arg(frame.place)
                              .arg(frame.shape.limit);
                return false;
            }
            frame.value->push_back(nullptr);
            slot.target = &frame.value->back();
            slot.generic = frame.generic + "[]";
            slot.shape = ShapeAt(slot.generic);
            slot.place = Place(frame.place, frame.count++);
            return true;
        }
        slot.target = frame.memberValue;
        slot.shape = frame.memberShape;
        slot.generic = Join(frame.generic, frame.member);
        slot.place = Join(frame.place, QString::fromStdString(frame.member));
        return true;
    }
    template <typename Value> bool Scalar(Value&& value)
    {
        if (m_skipping > 0)
            return true;
        TSlot slot;
        if (!Next(slot))
            return false;
        if (slot.target)
            *slot.target = std::forward<Value>(value);
        return Done();
    }
    bool Start(TKind kind, TJson empty)
    {
        if (m_skipping > 0) {
            ++m_skipping;
            return true;
        }
        TSlot slot;
        if (!Next(slot))
            return false;
        const bool kept =
            slot.target &&
            (slot.shape.kind == kind || (kind == TKind::Object && slot.shape.kind == TKind::Text));
        if (!kept) {
            // Never looked into: refused later as the null it leaves.
            if (slot.target)
                *slot.target = nullptr;
            m_skipping = 1;
            return true;
        }
        *slot.target = std::move(empty);
        TFrame frame;
        frame.value = slot.target;
        frame.shape = slot.shape;
        frame.generic = std::move(slot.generic);
        frame.place = std::move(slot.place);
        m_stack.push_back(std::move(frame));
        m_awaitingKey = kind == TKind::Object;
        return true;
    }
    bool End()
    {
        if (m_skipping == 0)
            m_stack.pop_back();
        else if (--m_skipping > 0)
            return true; // still inside what is dropped
        return Done();
    }
    // A value is complete: in an object, a member name comes next.
    bool Done()
    {
        m_awaitingKey = !m_stack.empty() && m_stack.back().shape.kind != TKind::List;
        return true;
    }
    // What the string beginning now may take, in characters of the document.
    std::size_t LongestStringHere() const
    {
        if (m_skipping > 0 || m_awaitingKey || m_stack.empty())
            return kLongestString;
        const TShape shape = NextShape();
        if (shape.kind == TKind::Text)
            return LongestString(std::size_t(shape.limit));
        if (shape.kind == TKind::Bytes)
            return LongestString(Base64Length(shape.limit));
        return kLongestString;
    }
    TShape NextShape() const
    {
        const TFrame& frame = m_stack.back();
        return frame.shape.kind == TKind::List ? ShapeAt(frame.generic + "[]") : frame.memberShape;
    }
    QString StringTooLong() const
    {
        if (m_skipping == 0 && !m_awaitingKey && !m_stack.empty()) {
            const TShape shape = NextShape();
            if (shape.kind == TKind::Text)
                return QStringLiteral("%1 is longer than %2 bytes")
                    .arg(PlaceOfNext())
                    .arg(shape.limit);
            if (shape.kind == TKind::Bytes)
                return QStringLiteral("%1 is longer than %2 bytes")
                    .arg(m_stack.back().place)
                    .arg(shape.limit);
        }
        const QString where = m_stack.empty() ? QStringLiteral("the top level")
                              : m_awaitingKey ? m_stack.back().place
                                              : PlaceOfNext();
        return QStringLiteral("%1 holds a string longer than %2 characters")
            .arg(where.isEmpty() ? QStringLiteral("the top level") : where)
            .arg(kLongestString);
    }
    bool TooLong(const QString& place, int limit)
    {
        m_error = QStringLiteral("%1 is longer than %2 bytes").arg(place).arg(limit);
        return false;
    }
    QString PlaceOfNext() const
    {
        if (m_stack.empty())
            return QStringLiteral("the top level");
        const TFrame& frame = m_stack.back();
        if (frame.shape.kind == TKind::List)
            return Place(frame.place, frame.count);
        return Join(frame.place, QString::fromStdString(frame.member));
    }

    TJson m_root;
    std::vector<TFrame> m_stack;
    std::size_t m_skipping = 0; // depth inside a value that is dropped
    bool m_awaitingKey = false;
    // The string being read.
    bool m_inString = false;
    bool m_escaped = false;
    std::size_t m_stringLength = 0;
    std::size_t m_longestString = 0;
    QString m_cut; // why the document was ended early
    QString& m_error;
};

// The document's characters as the parser reads them, each shown to the
// builder first; it ends where the builder stops it.
class TWatchedInput
{
public:
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    TWatchedInput(const char* at, TBoundedBuilder* builder) : m_at(at), m_builder(builder) {}

    reference operator*() const { return *m_at; }
    TWatchedInput& operator++()
    {
        if (!m_builder->Consume(*m_at))
            return *this; // stays: it now compares equal to the end
        ++m_at;
        return *this;
    }
    TWatchedInput operator++(int)
    {
        TWatchedInput before = *this;
        ++*this;
        return before;
    }
    bool operator==(const TWatchedInput& other) const
    {
        return m_at == other.m_at || m_builder->Cut();
    }

private:
    const char* m_at;
    TBoundedBuilder* m_builder;
};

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
        const auto decoded = QByteArray::fromBase64Encoding(
            QByteArray::fromStdString(value["bytes"]), QByteArray::AbortOnBase64DecodingErrors);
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
            double date = 0;
            if (!TMemberReader::ReadDate(values[i], date))
                error = valuePlace +
                        QStringLiteral(" must be a number (a day count), as its field is a date");
            value->SetDate(date);
        } else if (QByteArray text; !TMemberReader::ReadText(values[i], text)) {
            error = valuePlace + QStringLiteral(" must be a text or {\"bytes\": base64}");
        } else if (text.size() > kMaxValueLength) {
            error = valuePlace + QStringLiteral(" is longer than %1 bytes").arg(kMaxValueLength);
        } else {
            value->SetText(text);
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
    TBoundedBuilder builder(error);
    try {
        // Strict: raw control characters, lone surrogates and bytes that are
        // not UTF-8 are refused, not mended.
        if (!TJson::sax_parse(TWatchedInput(document.constBegin(), &builder),
                              TWatchedInput(document.constEnd(), &builder), &builder)) {
            if (error.isEmpty())
                error = QStringLiteral("the document cannot be read");
            return false;
        }
    } catch (const TJson::exception& e) {
        error = QString::fromStdString(e.what());
        return false;
    }
    const TJson& json = builder.Root();
    if (!json.is_object()) {
        error = QStringLiteral("the top level must be an object");
        return false;
    }
    TMemberReader in(json, QString(), error);
    // The backup copy's header holds no longer title.
    const QByteArray title = in.Text("title", kMaxBackupText);
    const double created = in.Date("created");
    const TJson& groups = in.Array("groups", kMaxGroups);
    if (in.Failed())
        return false;
    repository.Title = title;
    repository.Created = created;
    repository.Groups()->Clear();
    std::set<int32_t> ids;
    for (std::size_t i = 0; i < groups.size(); ++i) {
        const QString place = Place(QStringLiteral("groups"), i);
        auto group = ReadGroup(groups[i], place, error);
        if (!error.isEmpty())
            return false;
        // Ids name groups uniquely (0 means none yet, and gets one).
        const int32_t id = repository.Groups()->Add(std::move(group))->Id;
        if (!ids.insert(id).second) {
            error = QStringLiteral("%1.id %2 is the Id of an earlier group").arg(place).arg(id);
            return false;
        }
    }
    return true;
}

/*
 * Converts a secret record to and from the values of an item, finding each value through its
 * field's name in the item's group, so the order of the fields does not matter. Writing picks
 * plain text or base64 from the bytes of the secret and notes the choice at the end of the content
 * type, which reading needs to undo it. The attributes travel as one escaped text, built by
 * AttributesText and parsed by AttributesFromText.
 */
#include "secretrecord.h"

#include "model.h"

#include <QStringDecoder>

namespace {

// A secret that is text is kept as the text; any other bytes as base64,
// marked after the content type.
constexpr QLatin1StringView kBase64Mark(";base64");

int FieldOf(const TGroupObject& group, const char* name)
{
    return group.Fields.IndexOfName(QLatin1String(name));
}

QByteArray ValueOf(const TItemObject& item, int field)
{
    // An item can hold fewer values than its group has fields; a missing value reads as empty,
    // just like a missing field.
    if (field < 0 || field >= item.Values.Count())
        return {};
    return item.Values[field]->Text();
}

bool IsText(const QByteArray& bytes)
{
    // Stateless makes a UTF-8 sequence cut off at the end an error instead of the start of a next
    // call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return false;
    // Valid UTF-8 can still be binary: the bytes 41 00 decode, but the zero sends them to base64
    // as "QQA=". Empty input counts as text.
    for (const QChar c : text)
        if (c.unicode() < 0x20 && c != QLatin1Char('\n') && c != QLatin1Char('\t') &&
            c != QLatin1Char('\r'))
            return false;
    return true;
}

QString Escaped(const QString& text, bool name)
{
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar c : text) {
        if (c == QLatin1Char('\\'))
            escaped += QLatin1String("\\\\");
        else if (c == QLatin1Char('\n'))
            escaped += QLatin1String("\\n");
        else if (name && c == QLatin1Char('='))
            escaped += QLatin1String("\\=");
        else
            escaped += c;
    }
    return escaped;
}

QString Unescaped(QStringView text)
{
    QString plain;
    plain.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // After a backslash, "n" gives a line break and any other character stands for itself; a
        // lone backslash at the end is kept.
        if (text[i] == QLatin1Char('\\') && i + 1 < text.size()) {
            ++i;
            plain += text[i] == QLatin1Char('n') ? QChar(QLatin1Char('\n')) : text[i];
        } else {
            plain += text[i];
        }
    }
    return plain;
}

} // namespace

bool HoldsSecretRecords(const TGroupObject& group)
{
    return FieldOf(group, secretfields::Label) >= 0 &&
           FieldOf(group, secretfields::Attributes) >= 0 &&
           FieldOf(group, secretfields::Secret) >= 0 &&
           FieldOf(group, secretfields::ContentType) >= 0;
}

TSecretRecord ReadSecretRecord(const TItemObject& item, bool withSecret)
{
    TSecretRecord record;
    if (!item.Group)
        return record;
    const TGroupObject& group = *item.Group;
    record.label = FromStored(ValueOf(item, FieldOf(group, secretfields::Label)));
    record.attributes =
        AttributesFromText(FromStored(ValueOf(item, FieldOf(group, secretfields::Attributes))));
    QString type = FromStored(ValueOf(item, FieldOf(group, secretfields::ContentType))).trimmed();
    // "image/png;base64" gives the type "image/png" and a decoded secret; the mark has to come off
    // before the type is trimmed and tested for being empty.
    const bool base64 = type.endsWith(kBase64Mark, Qt::CaseInsensitive);
    if (base64)
        type.chop(kBase64Mark.size());
    record.contentType = type.trimmed().isEmpty() ? QStringLiteral("text/plain") : type.trimmed();
    if (withSecret) {
        const QByteArray stored = ValueOf(item, FieldOf(group, secretfields::Secret));
        record.secret = base64 ? QByteArray::fromBase64(stored) : stored;
    }
    return record;
}

bool WriteSecretRecord(TItemObject& item, const TSecretRecord& record)
{
    if (!item.Group || !HoldsSecretRecords(*item.Group))
        return false;
    const TGroupObject& group = *item.Group;
    const bool text = IsText(record.secret);
    const QByteArray secret = text ? record.secret : record.secret.toBase64();
    const QByteArray type =
        ToStored(record.contentType + (text ? QString() : QString(kBase64Mark)));
    const QByteArray label = ToStored(record.label);
    const QByteArray attributes = ToStored(AttributesText(record.attributes));
    // The sizes are checked as stored, after base64 has turned each 3 bytes into 4, and before the
    // item is touched, so a refusal leaves it as it was.
    for (const QByteArray* value : {&secret, &type, &label, &attributes})
        if (value->size() > kMaxValueLength)
            return false;
    // Adds the values the item lacks, each of its field's type, so that the four indexes below
    // exist.
    while (item.Values.Count() < group.Fields.Count())
        item.Values.Add(TValue(group.Fields[item.Values.Count()]->FieldType));
    item.Values[FieldOf(group, secretfields::Label)]->SetText(label);
    item.Values[FieldOf(group, secretfields::Attributes)]->SetText(attributes);
    item.Values[FieldOf(group, secretfields::Secret)]->SetText(secret);
    item.Values[FieldOf(group, secretfields::ContentType)]->SetText(type);
    return true;
}

QString AttributesText(const QMap<QString, QString>& attributes)
{
    QStringList lines;
    // Only the name needs its equals signs escaped, as the first bare one ends it: name "a=b" with
    // value "c=d" becomes "a\=b=c=d".
    for (auto it = attributes.begin(); it != attributes.end(); ++it)
        lines << Escaped(it.key(), true) + QLatin1Char('=') + Escaped(it.value(), false);
    return lines.join(QLatin1Char('\n'));
}

QMap<QString, QString> AttributesFromText(const QString& text)
{
    QMap<QString, QString> attributes;
    for (QStringView line : QStringView(text).split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        // The first equals sign without a backslash before it ends the name.
        qsizetype split = -1;
        // A backslash skips the character after it: in "a\=b=c" the sign at 2 is passed over and
        // the one at 4 splits, giving "a=b" and "c".
        for (qsizetype i = 0; i < line.size(); ++i) {
            if (line[i] == QLatin1Char('\\'))
                ++i;
            else if (line[i] == QLatin1Char('=')) {
                split = i;
                break;
            }
        }
        // Drops lines without a bare equals sign (-1) and those with an empty name (0).
        if (split <= 0)
            continue;
        // When a name is repeated, the last line wins.
        attributes.insert(Unescaped(line.left(split)), Unescaped(line.mid(split + 1)));
    }
    return attributes;
}

bool AttributesMatch(const QMap<QString, QString>& attributes, const QMap<QString, QString>& wanted)
{
    // Attributes beyond the wanted ones do not matter, and an empty `wanted` matches every item.
    for (auto it = wanted.begin(); it != wanted.end(); ++it) {
        const auto found = attributes.find(it.key());
        if (found == attributes.end() || found.value() != it.value())
            return false;
    }
    return true;
}

QString SecretItemId(const QByteArray& key)
{
    // The leading letter keeps the name from being empty, which D-Bus forbids for a path element.
    // The key "a-7" becomes "ia_7".
    QString id = QStringLiteral("i");
    for (const char c : key)
        id += (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')
                  ? QChar(QLatin1Char(c))
                  : QChar(QLatin1Char('_'));
    return id;
}

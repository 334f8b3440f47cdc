/*
 * Writes entries and groups as a KeePass 2 XML document. KeePassXmlOf first builds a tree of TNode
 * from the group paths, in which entries appear as indexes into the caller's list, and then
 * TXmlWriter walks it. The writer numbers all attached files in its constructor, because their
 * contents stand in the Meta part, ahead of the entries that refer to them by number. The same
 * entry list in the same order must therefore serve the tree and the writer.
 */
#include "keepassxmlexport.h"

#include <QMap>
#include <QSet>
#include <QUuid>
#include <QXmlStreamWriter>

namespace {

// KeePass's standard icons: a key for entries, a folder for groups.
constexpr int kEntryIcon = 0;
constexpr int kGroupIcon = 48;

// The 16 bytes of a random UUID in Base64, 24 characters. Nothing is remembered between exports,
// so the same entry gets another UUID in the next file.
QString Uuid()
{
    return QString::fromLatin1(QUuid::createUuid().toRfc4122().toBase64());
}

QString Moment(const QDateTime& moment)
{
    // The time elements are written in any case, so a missing moment becomes the present one.
    const QDateTime when = moment.isValid() ? moment : QDateTime::currentDateTimeUtc();
    return when.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
}

// XML 1.0 cannot hold most control characters, not even escaped: they are
// left out (no stored text of a real entry has them).
QString XmlText(const QString& text)
{
    // Goes through the UTF-16 units and drops those below 0x20 except tab, line feed and carriage
    // return. Names and values have to pass through here before they reach the stream writer.
    QString clean;
    clean.reserve(text.size());
    for (const QChar c : text)
        if (c.unicode() >= 0x20 || c == QLatin1Char('\t') || c == QLatin1Char('\n') ||
            c == QLatin1Char('\r'))
            clean += c;
    return clean;
}

// A group of the tree, with its entries and its groups in the order met.
struct TNode
{
    QString name;
    QList<int> entries;
    QList<TNode> children;
    QDateTime created; // none: now

    // Finds the child of exactly this name, upper and lower case told apart, or appends it. The
    // reference points into `children` and holds until that list grows; callers go on downwards
    // from it and start again at the root for the next path, so they never keep one across an
    // append beside it.
    TNode& Child(const QString& childName)
    {
        for (TNode& child : children)
            if (child.name == childName)
                return child;
        children.append({childName, {}, {}, {}});
        return children.last();
    }
};

// Writes one document: construct it, then call Write once. It keeps a reference to the entries,
// which must outlive it.
class TXmlWriter
{
public:
    TXmlWriter(QByteArray& out, const QList<TImportedEntry>& entries)
        : m_xml(&out), m_entries(entries)
    {
        m_xml.setAutoFormatting(true);
        m_xml.setAutoFormattingIndent(-1); // tabs, as KeePass writes
        // Every file once, in the entries' order; an entry names its files
        // by their index there.
        for (const TImportedEntry& entry : entries) {
            // The number of the entry's first file. Entries with 2, 0 and 1 files get 0, 2 and 2,
            // and the files are numbered 0 to 2; the entry without files has a number too, so that
            // the list can be indexed like the entries.
            m_firstBinary << int(m_binaries.size());
            for (const TImportedFile& file : entry.files)
                m_binaries.append(file.content);
        }
    }

    void Write(const QString& title, const TNode& root)
    {
        m_xml.writeStartDocument();
        m_xml.writeStartElement(QStringLiteral("KeePassFile"));
        WriteMeta(title);
        m_xml.writeStartElement(QStringLiteral("Root"));
        WriteGroup(root);
        m_xml.writeEmptyElement(QStringLiteral("DeletedObjects"));
        m_xml.writeEndElement(); // Root
        m_xml.writeEndElement(); // KeePassFile
        m_xml.writeEndDocument();
    }

private:
    void Text(const QString& name, const QString& text)
    {
        m_xml.writeTextElement(name, XmlText(text));
    }

    void WriteMeta(const QString& title)
    {
        m_xml.writeStartElement(QStringLiteral("Meta"));
        Text(QStringLiteral("Generator"), QStringLiteral("Strova"));
        Text(QStringLiteral("DatabaseName"), title);
        Text(QStringLiteral("RecycleBinEnabled"), QStringLiteral("False"));
        m_xml.writeStartElement(QStringLiteral("MemoryProtection"));
        Text(QStringLiteral("ProtectTitle"), QStringLiteral("False"));
        Text(QStringLiteral("ProtectUserName"), QStringLiteral("False"));
        Text(QStringLiteral("ProtectPassword"), QStringLiteral("True"));
        Text(QStringLiteral("ProtectURL"), QStringLiteral("False"));
        Text(QStringLiteral("ProtectNotes"), QStringLiteral("False"));
        m_xml.writeEndElement();
        m_xml.writeStartElement(QStringLiteral("Binaries"));
        // The position in m_binaries is the ID that the Ref attributes in WriteEntry point to. The
        // content is plain Base64 and has to be declared as not compressed.
        for (int i = 0; i < m_binaries.size(); ++i) {
            m_xml.writeStartElement(QStringLiteral("Binary"));
            m_xml.writeAttribute(QStringLiteral("ID"), QString::number(i));
            m_xml.writeAttribute(QStringLiteral("Compressed"), QStringLiteral("False"));
            m_xml.writeCharacters(QString::fromLatin1(m_binaries[i].toBase64()));
            m_xml.writeEndElement();
        }
        m_xml.writeEndElement(); // Binaries
        m_xml.writeEndElement(); // Meta
    }

    // Falls back in two steps: without a change time the creation time serves, and without that
    // Moment puts in the present. ExpiryTime carries a date although Expires is False, so it has
    // no effect.
    void WriteTimes(const QDateTime& created, const QDateTime& modified)
    {
        m_xml.writeStartElement(QStringLiteral("Times"));
        Text(QStringLiteral("CreationTime"), Moment(created));
        Text(QStringLiteral("LastModificationTime"),
             Moment(modified.isValid() ? modified : created));
        Text(QStringLiteral("LastAccessTime"), Moment(modified.isValid() ? modified : created));
        Text(QStringLiteral("ExpiryTime"), Moment(created));
        Text(QStringLiteral("Expires"), QStringLiteral("False"));
        Text(QStringLiteral("UsageCount"), QStringLiteral("0"));
        Text(QStringLiteral("LocationChanged"), Moment(modified.isValid() ? modified : created));
        m_xml.writeEndElement();
    }

    // Writes the group's own entries before its subgroups, then calls itself for each of these, so
    // the nesting of the elements follows the tree.
    void WriteGroup(const TNode& node)
    {
        m_xml.writeStartElement(QStringLiteral("Group"));
        Text(QStringLiteral("UUID"), Uuid());
        Text(QStringLiteral("Name"), node.name);
        Text(QStringLiteral("IconID"), QString::number(kGroupIcon));
        // The present is taken once here, so that all times of a group without a date agree; left
        // to Moment, each would be read from the clock on its own.
        WriteTimes(node.created.isValid() ? node.created : QDateTime::currentDateTimeUtc(), {});
        for (int index : node.entries)
            WriteEntry(index);
        for (const TNode& child : node.children)
            WriteGroup(child);
        m_xml.writeEndElement();
    }

    void WriteString(const QString& key, const QString& value, bool secret)
    {
        // The attribute has to be written before the characters, while the start tag of Value is
        // still open.
        m_xml.writeStartElement(QStringLiteral("String"));
        Text(QStringLiteral("Key"), key);
        m_xml.writeStartElement(QStringLiteral("Value"));
        // Marked to be protected, not encrypted: an XML file has no inner
        // stream, so the value stands in clear and the .kdbx made from it
        // protects it.
        if (secret)
            m_xml.writeAttribute(QStringLiteral("ProtectInMemory"), QStringLiteral("True"));
        m_xml.writeCharacters(XmlText(value));
        m_xml.writeEndElement();
        m_xml.writeEndElement();
    }

    void WriteEntry(int index)
    {
        const TImportedEntry& entry = m_entries[index];
        m_xml.writeStartElement(QStringLiteral("Entry"));
        Text(QStringLiteral("UUID"), Uuid());
        Text(QStringLiteral("IconID"), QString::number(kEntryIcon));
        WriteTimes(entry.created, entry.modified);
        // KeePass's own keys first; another field of one of those names (or
        // one named twice) gets a number, since keys are unique in an entry.
        QSet<QString> keys;
        // Compares in lower case but keeps the spelling wanted: a field "password" meets the
        // standard key and becomes "password (2)", and a further "Password" finds that taken as
        // well and becomes "Password (3)". The standard keys must be claimed first, or an extra
        // field could take their names.
        const auto unique = [&keys](const QString& wanted) {
            QString key = wanted.isEmpty() ? QStringLiteral("Field") : wanted;
            for (int n = 2; keys.contains(key.toLower()); ++n)
                key = QStringLiteral("%1 (%2)").arg(wanted).arg(n);
            keys.insert(key.toLower());
            return key;
        };
        WriteString(unique(QStringLiteral("Title")), entry.title, false);
        WriteString(unique(QStringLiteral("UserName")), entry.userName, false);
        WriteString(unique(QStringLiteral("Password")), entry.password, true);
        WriteString(unique(QStringLiteral("URL")), entry.urls.value(0), false);
        WriteString(unique(QStringLiteral("Notes")), entry.notes, false);
        // The five keys above are written even when empty; the seed appears only if there is one.
        if (!entry.totp.isEmpty())
            WriteString(unique(QStringLiteral("otp")), entry.totp, true);
        // The first address stands under URL, so the second, at index 1, becomes "URL 2".
        for (qsizetype i = 1; i < entry.urls.size(); ++i)
            WriteString(unique(QStringLiteral("URL %1").arg(i + 1)), entry.urls[i], false);
        for (const TImportedField& field : entry.fields)
            WriteString(unique(field.name), field.value, field.secret);
        // Counts on from the number the constructor noted, which fits as long as both go through
        // entry.files in the same order.
        int binary = m_firstBinary[index];
        for (const TImportedFile& file : entry.files) {
            m_xml.writeStartElement(QStringLiteral("Binary"));
            Text(QStringLiteral("Key"), file.name);
            m_xml.writeEmptyElement(QStringLiteral("Value"));
            // Goes into the empty Value element just written, which takes attributes until
            // something else is written.
            m_xml.writeAttribute(QStringLiteral("Ref"), QString::number(binary++));
            m_xml.writeEndElement();
        }
        m_xml.writeEndElement();
    }

    QXmlStreamWriter m_xml;
    const QList<TImportedEntry>& m_entries;
    QList<QByteArray> m_binaries;
    // Parallel to m_entries: one number for each entry.
    QList<int> m_firstBinary;
};

} // namespace

QByteArray KeePassXmlOf(const QString& title, const QList<TImportedEntry>& entries,
                        const QList<TExportedGroup>& groups)
{
    TNode root{title.isEmpty() ? QStringLiteral("Root") : title, {}, {}, {}};
    for (const TExportedGroup& group : groups) {
        TNode* node = &root;
        for (const QString& part : group.path) {
            node = &node->Child(part);
            // A parent made for a nested name is as old as its first child.
            if (!node->created.isValid())
                node->created = group.created;
        }
        // A listed group's own date replaces one lent by a child. If "Work / Mail" of 2021 comes
        // before "Work" of 2019, Work is first given 2021 and then corrected to 2019.
        node->created = group.created;
    }
    for (int i = 0; i < entries.size(); ++i) {
        // An entry with an empty path stays at the root; groups that were not listed are made on
        // the way, without a date.
        TNode* node = &root;
        for (const QString& part : entries[i].groupPath)
            node = &node->Child(part);
        node->entries << i;
    }
    QByteArray out;
    TXmlWriter(out, entries).Write(title, root);
    return out;
}

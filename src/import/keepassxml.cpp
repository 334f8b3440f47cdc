/*
 * Reads KeePass XML in one forward pass, then settles what needed the whole document. While
 * reading, groups go into a flat list linked by parent index, and entries wait beside it with
 * their attachments still as references. Finish then drops the recycle bin's entries, builds group
 * paths and attaches files. Protected values must be met in document order, once each, because the
 * source's callback unmasks them as one running stream; even skipped elements are walked for that
 * reason. The first error set stops each reading loop through NextChild, and the caller's data is
 * replaced only on success.
 */
#include "keepassxml.h"

#include "gzipdata.h"

#include <QDateTime>
#include <QHash>
#include <QTimeZone>
#include <QXmlStreamReader>
#include <QtEndian>

#include <cstring>
#include <vector>

namespace {

// Bounds no person's database comes near; a hostile file stops there.
constexpr int kMaxDepth = 128;
constexpr int kMaxEntries = 200000;
constexpr qint64 kMaxBinary = qint64(256) << 20;

// Known by its index in m_groups; a parent of -1 marks a group directly under Root.
struct TGroupNode
{
    QString name;
    QString uuid;
    int parent = -1;
};

// A file an entry names: by its place in the pool, or given inline.
struct TFileRef
{
    QString name;
    QString ref;
    // Set for a file given inline; when unset, `ref` is looked up once the document is read.
    std::optional<QByteArray> content;
};

// An entry waiting for the end of the document, when its group's path and its files can be
// settled.
struct TPending
{
    TImportedEntry entry;
    int group = -1;
    QList<TFileRef> files;
    // One list for each item of entry.history, in the same order; both are appended together and
    // must stay in step.
    QList<QList<TFileRef>> historyFiles;
};

// A value as the file keeps it.
struct TXmlValue
{
    QByteArray bytes;
    bool secret = false;
};

// Good for one document: the groups, counts and messages gathered are not reset between reads. It
// keeps a reference to the source, which must outlive it.
class TXmlReader
{
public:
    TXmlReader(const QByteArray& xml, const TKeePassXmlSource& source)
        : m_xml(xml), m_source(source)
    {}

    bool Read(TImportedData& data, QString& error)
    {
        const bool read = ReadDocument();
        // A message set by the reader itself, such as a broken bound, comes first; the parser's
        // own error is reported only when there is none.
        if (m_error.isEmpty() && m_xml.hasError())
            m_error = QStringLiteral("its XML is damaged (line %1: %2)")
                          .arg(m_xml.lineNumber())
                          .arg(m_xml.errorString());
        if (!read && m_error.isEmpty())
            m_error = QStringLiteral("it is no KeePass XML");
        if (!m_error.isEmpty()) {
            error = m_error;
            return false;
        }
        Finish(data);
        return true;
    }

private:
    bool Name(const char* name) const { return m_xml.name() == QLatin1String(name); }

    bool ReadDocument()
    {
        while (!m_xml.atEnd()) {
            m_xml.readNext();
            // A document type declaration can define entities that expand to far more text, so it
            // is refused before any element is read.
            if (m_xml.tokenType() == QXmlStreamReader::DTD) {
                m_error = QStringLiteral("its XML holds a document type declaration");
                return false;
            }
            if (m_xml.isStartElement())
                break;
        }
        // Also reached when the input ends without a start element; Read then supplies the message
        // that it is no KeePass XML.
        if (!m_xml.isStartElement() || !Name("KeePassFile"))
            return false;
        while (NextChild()) {
            if (Name("Meta"))
                ReadMeta();
            else if (Name("Root"))
                ReadRoot();
            else
                Skip();
        }
        return m_error.isEmpty() && !m_xml.hasError();
    }

    // The next child element of the current one; false at its end.
    bool NextChild() { return m_error.isEmpty() && m_xml.readNextStartElement(); }

    // The current element's value, its text shown as the file hides it.
    TXmlValue Value()
    {
        // Taken first, because readElementText moves on to the end tag, where the attributes are
        // gone.
        const QXmlStreamAttributes attributes = m_xml.attributes();
        const bool isProtected = attributes.value(QLatin1String("Protected"))
                                     .compare(QLatin1String("True"), Qt::CaseInsensitive) == 0;
        // This mark makes a value secret but says nothing about its encoding: unless Protected is
        // set too, the text is used as it stands.
        const bool inMemory = attributes.value(QLatin1String("ProtectInMemory"))
                                  .compare(QLatin1String("True"), Qt::CaseInsensitive) == 0;
        const QString text = m_xml.readElementText(QXmlStreamReader::SkipChildElements);
        TXmlValue value;
        value.secret = isProtected || inMemory;
        if (isProtected && m_source.unprotect) {
            const auto decoded = QByteArray::fromBase64Encoding(text.toLatin1());
            value.bytes = decoded.decoded;
            // Works in place and moves the stream on, so it must run exactly once for each
            // protected value, even when the result is thrown away.
            m_source.unprotect(value.bytes);
        } else {
            value.bytes = text.toUtf8();
        }
        return value;
    }

    // Goes through Value so that a name or time marked as protected is unmasked too and takes its
    // part of the stream.
    QString Text() { return QString::fromUtf8(Value().bytes); }

    // Skips the current element; protected values inside still take their
    // part of the inner stream, or every later one would come out wrong.
    void Skip()
    {
        // Value is called for its effect on the stream alone. Either way the reader ends on this
        // element's end tag, which NextChild in the caller relies on.
        if (m_xml.attributes().hasAttribute(QLatin1String("Protected"))) {
            Value();
            return;
        }
        while (NextChild())
            Skip();
    }

    void ReadMeta()
    {
        while (NextChild()) {
            if (Name("RecycleBinEnabled")) {
                m_binEnabled =
                    Text().trimmed().compare(QLatin1String("True"), Qt::CaseInsensitive) == 0;
            } else if (Name("RecycleBinUUID")) {
                m_binUuid = Text().trimmed();
            } else if (Name("Binaries")) {
                while (NextChild()) {
                    if (!Name("Binary")) {
                        Skip();
                        continue;
                    }
                    // The attributes must be read here, before BinaryContent moves the reader past
                    // the element.
                    const QString id = m_xml.attributes().value(QLatin1String("ID")).toString();
                    const bool compressed = m_xml.attributes().value(QLatin1String("Compressed")) ==
                                            QLatin1String("True");
                    std::optional<QByteArray> content = BinaryContent(compressed);
                    if (content)
                        m_pool.insert(id, *content);
                }
            } else {
                Skip();
            }
        }
    }

    // An attachment's bytes as an element holds them (base64, maybe packed).
    std::optional<QByteArray> BinaryContent(bool compressed)
    {
        // The order is base64, then unmasking, then unpacking. Value does the first two for a
        // protected attachment; otherwise the text is only decoded here.
        const bool isProtected =
            m_xml.attributes().value(QLatin1String("Protected")) == QLatin1String("True");
        QByteArray bytes;
        if (isProtected && m_source.unprotect) {
            bytes = Value().bytes;
        } else {
            const auto decoded = QByteArray::fromBase64Encoding(
                m_xml.readElementText(QXmlStreamReader::SkipChildElements).toLatin1());
            bytes = decoded.decoded;
        }
        if (!compressed)
            return bytes;
        QString why;
        // A file that does not unpack within the bound is noted and costs only itself; the import
        // goes on.
        std::optional<QByteArray> content = Gunzip(bytes, kMaxBinary, why);
        if (!content)
            m_notCarried << QStringLiteral("an attached file: %1").arg(why);
        return content;
    }

    void ReadRoot()
    {
        while (NextChild()) {
            if (Name("Group"))
                ReadGroup(-1, 0);
            else
                Skip();
        }
    }

    void ReadGroup(int parent, int depth)
    {
        // Bounds the recursion: the top group has depth 0, so depth 128 is still read and 129 is
        // refused. With the error set, NextChild gives false in each caller and the whole read
        // unwinds.
        if (depth > kMaxDepth) {
            m_error = QStringLiteral("its groups are nested more than %1 deep").arg(kMaxDepth);
            return;
        }
        // An index is kept and not a reference, since a nested ReadGroup grows the vector and may
        // move its elements.
        const int index = int(m_groups.size());
        m_groups.push_back(TGroupNode{QString(), QString(), parent});
        while (NextChild()) {
            if (Name("Name"))
                m_groups[index].name = Text();
            else if (Name("UUID"))
                m_groups[index].uuid = Text().trimmed();
            else if (Name("Entry"))
                ReadEntry(index);
            else if (Name("Group"))
                ReadGroup(index, depth + 1);
            else
                Skip();
        }
    }

    // Former versions in an entry's history count as well as entries. The 200000th is accepted and
    // the next one stops the read.
    bool Counted()
    {
        if (++m_entryCount <= kMaxEntries)
            return true;
        m_error = QStringLiteral("it holds more than %1 entries").arg(kMaxEntries);
        return false;
    }

    void ReadEntry(int group)
    {
        if (!Counted())
            return;
        TPending pending;
        pending.group = group;
        ReadEntryContent(pending.entry, pending.files, &pending);
        m_pending.push_back(std::move(pending));
    }

    // Serves both current entries and former versions. `withHistory` is null for a former version,
    // so a History inside one is skipped and the recursion goes no deeper than one level.
    void ReadEntryContent(TImportedEntry& entry, QList<TFileRef>& files, TPending* withHistory)
    {
        while (NextChild()) {
            if (Name("String")) {
                QString key;
                TXmlValue value;
                while (NextChild()) {
                    if (Name("Key"))
                        key = Text();
                    else if (Name("Value"))
                        value = Value();
                    else
                        Skip();
                }
                // Stored only after the whole element is read, so Key and Value may come in either
                // order.
                Put(entry, key, value);
            } else if (Name("Binary")) {
                TFileRef file;
                while (NextChild()) {
                    if (Name("Key")) {
                        file.name = Text();
                    } else if (Name("Value")) {
                        // Held as a copy, because Skip and BinaryContent both move the reader off
                        // this element.
                        const QXmlStreamAttributes attributes = m_xml.attributes();
                        if (attributes.hasAttribute(QLatin1String("Ref"))) {
                            file.ref = attributes.value(QLatin1String("Ref")).toString();
                            // The reference is all that is needed, but the element must still be
                            // consumed to reach the next sibling.
                            Skip();
                        } else {
                            file.content =
                                BinaryContent(attributes.value(QLatin1String("Compressed")) ==
                                              QLatin1String("True"));
                        }
                    } else {
                        Skip();
                    }
                }
                files << file;
            } else if (Name("Times")) {
                while (NextChild()) {
                    if (Name("CreationTime"))
                        entry.created = Moment(Text());
                    else if (Name("LastModificationTime"))
                        entry.modified = Moment(Text());
                    else
                        Skip();
                }
            } else if (Name("History") && withHistory) {
                while (NextChild()) {
                    if (!Name("Entry")) {
                        Skip();
                        continue;
                    }
                    // The error is already set here, so the callers' loops end as well.
                    if (!Counted())
                        return;
                    TImportedEntry former;
                    QList<TFileRef> formerFiles;
                    ReadEntryContent(former, formerFiles, nullptr);
                    entry.history << former;
                    withHistory->historyFiles << formerFiles;
                }
            } else {
                Skip();
            }
        }
    }

    void Put(TImportedEntry& entry, const QString& key, const TXmlValue& value)
    {
        const QString text = QString::fromUtf8(value.bytes);
        // Only noted for the closing message; the text is still stored below unchanged.
        if (text.contains(QLatin1String("{REF:"), Qt::CaseInsensitive))
            m_references << key;
        // Title, user name, address and notes go to their own places only when not secret, so that
        // the mark is not lost: a protected URL becomes a secret field named "Address". The
        // password and otp have places of their own whatever the mark.
        const bool plain = !value.secret;
        if (key == QLatin1String("Title") && plain)
            entry.title = text;
        else if (key == QLatin1String("UserName") && plain)
            entry.userName = text;
        else if (key == QLatin1String("Password"))
            entry.password = text;
        else if (key == QLatin1String("URL") && plain)
            entry.urls.prepend(text);
        else if (key == QLatin1String("Notes") && plain)
            entry.notes = text;
        else if (key == QLatin1String("otp"))
            entry.totp = text;
        else if (!text.isEmpty())
            entry.fields << TImportedField{StandardName(key), text, value.secret,
                                           text.contains(QLatin1Char('\n'))};
    }

    // A standard field kept secret goes among the others under Strova's name.
    static QString StandardName(const QString& key)
    {
        if (key == QLatin1String("Title"))
            return QStringLiteral("Title");
        if (key == QLatin1String("UserName"))
            return QStringLiteral("User name");
        if (key == QLatin1String("URL"))
            return QStringLiteral("Address");
        return key;
    }

    // A time as KDBX 4 keeps it (base64 of the seconds since the year 1 in
    // UTC) or as XML does (ISO 8601); in local time.
    static QDateTime Moment(const QString& text)
    {
        const QString trimmed = text.trimmed();
        QDateTime moment;
        // An ISO date has hyphens and the standard base64 alphabet has none, so one character
        // tells the two forms apart.
        if (trimmed.contains(QLatin1Char('-'))) {
            moment = QDateTime::fromString(trimmed, Qt::ISODate);
        } else {
            const auto decoded = QByteArray::fromBase64Encoding(trimmed.toLatin1());
            // Anything but eight decoded bytes leaves the time invalid, and an empty one is
            // returned.
            if (decoded && decoded.decoded.size() == 8) {
                qint64 seconds = 0;
                std::memcpy(&seconds, decoded.decoded.constData(), sizeof seconds);
                // The file's byte order is little-endian whatever the machine's. A count of 86400
                // gives 2 January of the year 1, UTC.
                seconds = qFromLittleEndian(seconds);
                moment = QDateTime(QDate(1, 1, 1), QTime(0, 0), QTimeZone::utc()).addSecs(seconds);
            }
        }
        return moment.isValid() ? moment.toLocalTime() : QDateTime();
    }

    // Inline content comes first, then the XML's own pool by its ID text, then the source's list
    // by number. With no "2" in the pool, a reference of "2" takes the third item of that list; a
    // reference that fits none gives nothing.
    std::optional<QByteArray> Resolve(const TFileRef& file)
    {
        if (file.content)
            return file.content;
        bool isNumber = false;
        const int index = file.ref.toInt(&isNumber);
        if (m_pool.contains(file.ref))
            return m_pool.value(file.ref);
        if (isNumber && index >= 0 && index < m_source.binaries.size())
            return m_source.binaries[index];
        return std::nullopt;
    }

    // Climbs by parent and stops before the group whose parent is -1. An entry in Mail, inside
    // Work, inside the root group gets Work and Mail; one directly in the root group gets an empty
    // path.
    QStringList PathOf(int group) const
    {
        QStringList path;
        // The root group's own name is no folder of the user's.
        for (int at = group; at >= 0 && m_groups[std::size_t(at)].parent >= 0;
             at = m_groups[std::size_t(at)].parent)
            path.prepend(m_groups[std::size_t(at)].name);
        return path;
    }

    // The climb starts at the entry's own group and goes to the top, so entries in folders nested
    // inside the bin are left out too.
    bool InRecycleBin(int group) const
    {
        if (!m_binEnabled || m_binUuid.isEmpty() ||
            QByteArray::fromBase64(m_binUuid.toLatin1()) == QByteArray(16, '\0'))
            return false;
        for (int at = group; at >= 0; at = m_groups[std::size_t(at)].parent)
            if (m_groups[std::size_t(at)].uuid == m_binUuid)
                return true;
        return false;
    }

    // Runs only after a clean read of the whole document, as the pool and the bin's id are
    // complete only then.
    void Finish(TImportedData& data)
    {
        int binned = 0;
        for (TPending& pending : m_pending) {
            // Tested before Attach, so that a missing file of a binned entry is not reported.
            if (InRecycleBin(pending.group)) {
                ++binned;
                continue;
            }
            TImportedEntry& entry = pending.entry;
            entry.groupPath = PathOf(pending.group);
            Attach(entry, pending.files);
            // A former version has no group of its own in the file, so it takes the current
            // entry's path.
            for (int i = 0; i < entry.history.size() && i < pending.historyFiles.size(); ++i) {
                entry.history[i].groupPath = entry.groupPath;
                Attach(entry.history[i], pending.historyFiles[i]);
            }
            data.entries << entry;
        }
        // Must follow the loop, because Attach adds to these notes.
        data.notCarried << m_notCarried;
        if (binned > 0)
            data.notCarried
                << QStringLiteral("%1 entries in the recycle bin were left out").arg(binned);
        if (!m_references.isEmpty())
            data.notCarried << QStringLiteral("%1 fields refer to other entries ({REF:...}); they "
                                              "were carried as their text, not as the values "
                                              "they name")
                                   .arg(m_references.size());
    }

    // A file that cannot be found is noted by entry title and file name; the entry and its other
    // files are kept.
    void Attach(TImportedEntry& entry, const QList<TFileRef>& files)
    {
        for (const TFileRef& file : files) {
            const std::optional<QByteArray> content = Resolve(file);
            if (content)
                entry.files << TImportedFile{file.name, *content};
            else
                m_notCarried << QStringLiteral("'%1': the attached file '%2' is not in the file")
                                    .arg(entry.title, file.name);
        }
    }

    QXmlStreamReader m_xml;
    const TKeePassXmlSource& m_source;
    QString m_error;
    std::vector<TGroupNode> m_groups;
    std::vector<TPending> m_pending;
    QHash<QString, QByteArray> m_pool;
    QString m_binUuid;
    // Stands when the file has no RecycleBinEnabled element; without a bin id, nothing is treated
    // as binned.
    bool m_binEnabled = true;
    int m_entryCount = 0;
    QStringList m_notCarried;
    QStringList m_references;
};

} // namespace

bool ReadKeePassXml(const QByteArray& xml, const TKeePassXmlSource& source, TImportedData& data,
                    QString& error)
{
    TXmlReader reader(xml, source);
    TImportedData read;
    if (!reader.Read(read, error))
        return false;
    data = std::move(read);
    return true;
}

bool LooksLikeKeePassXml(const QByteArray& start)
{
    // Looks a little way in, since an XML declaration or comments may stand before the root
    // element. It is a cheap guess and parses nothing.
    return start.left(4096).contains("<KeePassFile");
}

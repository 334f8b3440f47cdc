#include "dbfile.h"

#include "bodydecryption.h"
#include "bytestream.h"
#include "compress.h"
#include "daycount.h"
#include "errors.h"
#include "filesystem.h"
#include "headerpassphrase.h"
#include "model.h"
#include "rc6.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <cstring>

// ReadGroup and ReadFields take these in the same order. The field types written here later tell
// ReadValues the kind of each value, so the fields must precede the items in the file.
void WriteGroupDefinition(TByteWriter& out, const TGroupObject& group)
{
    out.WriteText(group.Name);
    out.WriteInt32(group.IconIndex);
    out.WriteDouble(group.Created);
    out.WriteByte(group.ReadOnly ? 1 : 0);
    out.WriteByte(group.AutoPasteEnabled ? 1 : 0);
    out.WriteText(group.Template);
    out.WriteInt32(group.Fields.Count());
    for (const auto& field : group.Fields) {
        out.WriteText(field->Name);
        out.WriteByte(field->FieldType);
    }
}

void WriteItem(TByteWriter& out, const TItemObject& item)
{
    out.WriteText(item.Key);
    out.WriteDouble(item.Created);
    out.WriteDouble(item.Modified);
    out.WriteInt32(item.Reserved);
    out.WriteInt32(item.Values.Count());
    for (const TValue& value : item.Values)
        value.WriteTo(out);
}

namespace {

constexpr qint64 kHeaderTail = 16 + 8; // digest and creation date after the title
constexpr char kFiller = 0x20;

void ReadExactly(QIODevice& stream, char* data, qint64 size)
{
    if (stream.read(data, size) != size)
        throw TStorageError("Stream read error: the file ends early");
}

// The title's length from offset 12, checked against what the file holds so
// that a forged length can neither go negative nor make us allocate.
qint32 ReadTitleLength(QIODevice& stream)
{
    char bytes[4];
    if (!stream.seek(12))
        throw TStorageError("Stream read error: the file ends early");
    ReadExactly(stream, bytes, 4);
    const qint32 length = qFromLittleEndian<qint32>(bytes);
    if (length < 0 || length > stream.size() - kTitleOffset - kHeaderTail)
        throw TStorageError("Stream read error: the header ends early");
    return length;
}

// Expects the stream just behind the title length, where ReadTitleLength leaves it, and moves it
// to the first body byte. For a title of 5 bytes the result has 29: the digest starts at 5 and the
// date at 21.
QByteArray DecryptHeaderBlock(QIODevice& stream, qint32 titleLength, const QByteArray& headerKey)
{
    QByteArray block(titleLength + kHeaderTail, Qt::Uninitialized);
    ReadExactly(stream, block.data(), block.size());
    DecryptBuffer(block.data(), block.size(), headerKey);
    return block;
}

void WriteGroup(TByteWriter& out, const TGroupObject& group)
{
    out.WriteInt32(group.Id);
    WriteGroupDefinition(out, group);
    out.WriteInt32(group.Items.Count());
    for (const auto& item : group.Items)
        WriteItem(out, *item);
}

// Each step returns the code of the first limit that broke, at once: the
// group is discarded by the caller, so nothing after it matters.
int32_t ReadFields(TByteReader& in, TGroupObject& group)
{
    if (in.AtEnd())
        return leNone;
    const int32_t count = in.ReadInt32();
    if (count > kMaxListCount)
        return leFieldCount;
    group.Fields.Reserve(std::max(count, 0));
    for (int32_t i = 0; i < count; ++i) {
        auto field = std::make_unique<TField>();
        const int32_t length = in.ReadInt32();
        if (length > kMaxNameLength) {
            group.Fields.Add(std::move(field));
            return leFieldName;
        }
        field->Name = in.ReadText(length);
        field->FieldType = in.ReadByte();
        group.Fields.Add(std::move(field));
    }
    return leNone;
}

// `types` are the group's field types: value i takes the kind of field i.
int32_t ReadValues(TByteReader& in, TItemObject& item, const std::vector<uint8_t>& types)
{
    if (in.AtEnd())
        return leNone;
    const int32_t count = in.ReadInt32();
    if (count > kMaxListCount)
        return leValueCount;
    item.Values.Reserve(std::max(count, 0));
    for (int32_t i = 0; i < count; ++i) {
        // A value without a field is a list-index error and ends the load.
        if (i >= int32_t(types.size()))
            throw TStorageError("List index out of bounds (" + std::to_string(i) + ")");
        if (const int32_t error = item.Values.Add(TValue(types[i]))->ReadFrom(in))
            return error;
    }
    return leNone;
}

// The group's field types: value i takes the kind of field i.
std::vector<uint8_t> FieldTypes(const TGroupObject& group)
{
    std::vector<uint8_t> types;
    types.reserve(std::size_t(group.Fields.Count()));
    for (const auto& field : group.Fields)
        types.push_back(field->FieldType);
    return types;
}

int32_t ReadItems(TByteReader& in, TGroupObject& group,
                  const std::function<bool(const TItemObject&)>& keep)
{
    const int32_t count = in.ReadInt32();
    if (count > kMaxListCount)
        return leItemCount;
    const std::vector<uint8_t> types = FieldTypes(group);
    group.Items.Reserve(std::max(count, 0));
    for (int32_t i = 0; i < count; ++i) {
        const int32_t keyLength = in.ReadInt32();
        if (keyLength > kMaxNameLength)
            return leItemKey;
        // In the list before it is read: the list owns it if reading throws.
        TItemObject* item = group.Items.AddLoaded(count - i);
        item->Key = in.ReadText(keyLength);
        item->Created = in.ReadDouble();
        item->Modified = in.ReadDouble();
        item->Reserved = in.ReadInt32();
        if (const int32_t error = ReadValues(in, *item, types))
            return error;
        if (keep && !keep(*item))
            group.Items.DropLastLoaded();
    }
    return leNone;
}

// ReadItems for a look that needs no item: every limit is checked as there,
// but nothing is kept. The group's item list stays empty.
int32_t PassItems(TByteReader& in, const TGroupObject& group)
{
    const int32_t count = in.ReadInt32();
    if (count > kMaxListCount)
        return leItemCount;
    const std::vector<uint8_t> types = FieldTypes(group);
    for (int32_t i = 0; i < count; ++i) {
        const int32_t keyLength = in.ReadInt32();
        if (keyLength > kMaxNameLength)
            return leItemKey;
        if (keyLength > 0)
            in.ReadBytes(keyLength);
        in.ReadBytes(int32_t(2 * sizeof(double) + sizeof(int32_t))); // the dates, Reserved
        if (in.AtEnd())
            continue;
        const int32_t values = in.ReadInt32();
        if (values > kMaxListCount)
            return leValueCount;
        for (int32_t v = 0; v < values; ++v) {
            if (v >= int32_t(types.size()))
                throw TStorageError("List index out of bounds (" + std::to_string(v) + ")");
            if (types[std::size_t(v)] == ftDate) {
                in.ReadBytes(int32_t(sizeof(double)));
                continue;
            }
            const int32_t length = in.ReadInt32();
            if (length > kMaxValueLength)
                return leValueLength;
            if (length > 0)
                in.ReadBytes(length);
        }
    }
    return leNone;
}

int32_t ReadGroup(TByteReader& in, TGroupObject& group, bool withItems,
                  const std::function<bool(const TItemObject&)>& keep)
{
    group.Id = in.ReadInt32();
    const int32_t nameLength = in.ReadInt32();
    if (nameLength > kMaxNameLength)
        return leGroupName;
    group.Name = in.ReadText(nameLength);
    group.IconIndex = in.ReadInt32();
    group.Created = in.ReadDouble();
    group.ReadOnly = in.ReadByte() != 0;
    group.AutoPasteEnabled = in.ReadByte() != 0;
    const int32_t templateLength = in.ReadInt32();
    if (templateLength > kMaxTemplateLength)
        return leTemplate;
    group.Template = in.ReadText(templateLength);
    if (const int32_t error = ReadFields(in, group))
        return error;
    return withItems ? ReadItems(in, group, keep) : PassItems(in, group);
}

} // namespace

void TGroupContainer::SaveToStream(TByteWriter& stream) const
{
    // No groups means no bytes, not a count of zero; LoadFromStream takes an empty body as no
    // groups.
    if (m_items.empty())
        return;
    stream.WriteInt32(Count());
    for (const auto& group : m_items)
        WriteGroup(stream, *group);
}

int32_t TGroupContainer::LoadFromStream(TByteReader& stream, bool withItems,
                                        const std::function<bool(const TItemObject&)>& keep)
{
    if (stream.AtEnd())
        return leNone;
    const int32_t count = stream.ReadInt32();
    if (count > kMaxGroups)
        return leGroupCount;
    for (int32_t i = 0; i < count; ++i) {
        auto group = std::make_unique<TGroupObject>(TGroupObject::TLoaded{});
        if (const int32_t error = ReadGroup(stream, *group, withItems, keep))
            return error;
        Add(std::move(group));
    }
    Changed();
    return leNone;
}

QByteArray DefaultHeaderKey()
{
    return HexEncode(QByteArray(kHeaderPassphrase));
}

QByteArray SerializeDatabase(const TRepository& repository)
{
    QByteArray file;
    TByteWriter out(file);
    const QByteArray& title = repository.Title;
    QByteArray password = repository.GetPassword();
    const TWipeOnExit wipePassword(password);
    out.WriteRaw(kSignature, kSignatureSize);
    out.WriteByte(password.isEmpty() ? 0 : 1);
    out.WriteByte(0); // the filler count, known once the body is written
    out.WriteInt32(static_cast<int32_t>(title.size()));
    out.WriteRaw(title.constData(), title.size());
    out.WriteRaw(repository.PasswordDigest().data(), qsizetype(repository.PasswordDigest().size()));
    out.WriteDouble(repository.Created);
    EncryptBuffer(file.data() + kTitleOffset, title.size() + kHeaderTail, repository.HeaderKey);

    const qsizetype bodyStart = file.size();
    repository.Groups()->SaveToStream(out);
    const qsizetype bodySize = file.size() - bodyStart;
    const int filler = int((16 - bodySize % 16) % 16);
    file[11] = static_cast<char>(filler);
    file.append(filler, kFiller);
    EncryptBuffer(file.data() + bodyStart, bodySize + filler, password);
    return file;
}

void WriteDatabase(const TRepository& repository, QIODevice& stream)
{
    const QByteArray file = SerializeDatabase(repository);
    if (!stream.seek(0) || stream.write(file) != file.size())
        throw TStorageError("Stream write error: " + stream.errorString().toStdString());
}

// Flag 0 belongs with the digest of an empty password and flag 1 with a different one. Another
// flag value, such as 2, is never consistent.
bool IsConsistent(uint8_t flag, const TDigest& digest)
{
    const bool emptyPassword = SameDigest(digest, DigestOfText(QByteArray()));
    return (flag == 0 && emptyPassword) || (flag == 1 && !emptyPassword);
}

// Returns the filler count that ReadBody needs. HeaderKey must be set beforehand. With a null
// `password` the flag and digest are neither reported nor compared.
int ReadHeader(TRepository& repository, QIODevice& stream, TPasswordHeader* password)
{
    char flags[2] = {0, 0}; // the protected flag and the filler count
    if (!stream.seek(10))
        throw TStorageError("Stream read error: the file ends early");
    ReadExactly(stream, flags, 2);
    const qint32 titleLength = ReadTitleLength(stream);
    const QByteArray block = DecryptHeaderBlock(stream, titleLength, repository.HeaderKey);
    repository.Title = QByteArray(block.constData(), titleLength);
    double created;
    std::memcpy(&created, block.constData() + titleLength + 16, sizeof created);
    repository.Created = created;
    if (password) {
        password->isProtected = flags[0] == 1;
        std::memcpy(password->digest.data(), block.constData() + titleLength,
                    password->digest.size());
        if (!IsConsistent(uint8_t(flags[0]), password->digest)) {
            if (flags[0] != 0)
                throw TStorageError("the header is damaged: its protected flag and password "
                                    "digest disagree");
            // The body of an unprotected file is plain: it can still be read.
            password->damaged = true;
            password->digest = DigestOfText(QByteArray());
            // The digest came from the same decrypted block as title and date, so these are
            // replaced too: "my.data.db" gives the title "my.data".
            repository.Title = QFileInfo(repository.FileName).completeBaseName().toUtf8();
            repository.Created = daycount::Today();
        }
    }
    return static_cast<uchar>(flags[1]);
}

namespace {

// Whether what follows the header reads whole as a plain body: its filler
// is spaces and its groups parse to the end without a broken limit. Noise
// (a protected file whose flag was damaged) fails one of those.
bool PlainBodyReadsWhole(QIODevice& stream, int filler)
{
    const QByteArray body = stream.readAll();
    if (filler > body.size() || body.right(filler) != QByteArray(filler, kFiller))
        return false;
    TRepository probe{QString(), QByteArray(), QByteArray()};
    try {
        TByteReader reader(body.constData(), body.size() - filler);
        return probe.Groups()->LoadFromStream(reader) == leNone &&
               (probe.Groups()->Count() > 0 || body.size() == filler);
    } catch (const TStorageError&) {
        return false; // a probe: damage only means "not whole"
    }
}

} // namespace

int32_t ReadBody(TRepository& repository, QIODevice& stream, int filler)
{
    // The file's bytes are read straight into the memory they are decrypted
    // in: no other copy of the body is made. Bytes in memory already are
    // copied there piece by piece as they are decrypted, beside the parsing.
    const qint64 start = stream.pos();
    const auto* held = qobject_cast<const QBuffer*>(&stream);
    const char* source = held ? held->data().constData() + start : nullptr;
    auto body = std::make_unique<TSecureBuffer>(qMax<qint64>(stream.size() - start, 0),
                                                source ? TSecureBuffer::TLock::Now
                                                       : TSecureBuffer::TLock::Later);
    if (source) {
        stream.seek(stream.size()); // where reading the body would leave it
    } else {
        ReadExactly(stream, body->data(), body->size());
        body->Lock();
    }
    QByteArray password = repository.GetPassword();
    const TWipeOnExit wipePassword(password);
    // The texts read borrow the body's bytes, also those of groups read
    // before a failure, so the body goes to the groups first.
    char* bytes = body->data();
    const qsizetype size = body->size();
    const qsizetype length = qMax<qsizetype>(size - filler, 0);
    repository.Groups()->KeepBody(std::move(body));
    TBodyDecryption decryption(bytes, size, password, source);
    TByteReader reader(bytes, length, [&decryption, length](qsizetype end) {
        return std::min(decryption.WaitFor(end), length);
    });
    return repository.Groups()->LoadFromStream(reader, !repository.GroupsOnly, repository.KeepItem);
}

bool ReadPasswordDigest(const QString& path, bool& isProtected, TDigest& digest)
{
    QString error;
    const std::unique_ptr<QFile> opened = FileSystem().OpenToRead(path, error);
    if (!opened)
        return false;
    QFile& file = *opened;
    try {
        char flags[2] = {0, 0};
        if (!file.seek(10))
            return false;
        ReadExactly(file, flags, 2);
        const qint32 titleLength = ReadTitleLength(file);
        const QByteArray block = DecryptHeaderBlock(file, titleLength, DefaultHeaderKey());
        isProtected = flags[0] == 1;
        std::memcpy(digest.data(), block.constData() + titleLength, digest.size());
        if (IsConsistent(uint8_t(flags[0]), digest))
            return true;
        if (flags[0] != 0 || !PlainBodyReadsWhole(file, static_cast<uchar>(flags[1])))
            return false;
        digest = DigestOfText(QByteArray());
        return true;
    } catch (const TStorageError&) {
        return false;
    }
}

bool MadeWithAnotherHeaderKey(const QString& path, const QByteArray& password)
{
    // Noise from a wrong password nearly always breaks a limit or ends
    // early; groups read whole mean the password is right, and only the
    // header's digest disagrees. An empty database tells nothing.
    try {
        QString error;
        const std::unique_ptr<QFile> file = FileSystem().OpenToRead(path, error);
        if (!file)
            return false;
        TRepository probe(path, password, QByteArray());
        const int filler = ReadHeader(probe, *file);
        return ReadBody(probe, *file, filler) == leNone && probe.Groups()->Count() > 0;
    } catch (const TStorageError&) {
        return false;
    }
}

// Rewinds first and leaves the stream moved. A stream shorter than the signature gives false, and
// the order of the tests keeps `head` from being compared before it is filled.
bool HasSignature(QIODevice& stream)
{
    char head[kSignatureSize];
    return stream.seek(0) && stream.read(head, kSignatureSize) == kSignatureSize &&
           std::memcmp(head, kSignature, kSignatureSize) == 0;
}

bool HasSignature(const QString& path)
{
    QString error;
    const std::unique_ptr<QFile> file = FileSystem().OpenToRead(path, error);
    return file && HasSignature(*file);
}

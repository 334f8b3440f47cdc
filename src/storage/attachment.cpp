/*
 * Turns a source into an attachment, restores it and moves it from one password to another,
 * passing the data through in pieces. Packing sends bytes from a device through TParallelDeflate,
 * then TBlockCipher, then a TOutput; unpacking runs the same path backwards through zlib's
 * inflate, and re-keying swaps only the cipher layer. The header of signature and password digest
 * stays plain, so the password can be checked before the payload is touched. Failures and
 * cancelling travel as exceptions, and an output counts as complete only after Finish, which has
 * to be the last call on it.
 */
#include "attachment.h"

#include "errors.h"
#include "filesystem.h"
#include "paralleldeflate.h"
#include "rc6.h"

#include <QBuffer>
#include <QFile>
#include <QtEndian>

#include <memory>
#include <utility>
#include <vector>
#include <zlib.h>

namespace {

// A multiple of the cipher's block.
constexpr qint64 kChunk = 1 << 20;
// Reading the payload in full pieces of this size keeps each piece starting on a block boundary,
// which Unpack and RekeyAttachment need because they decrypt every piece by itself.
static_assert(kChunk % rc6::kBlockSize == 0);

[[noreturn]] void Fail(const QString& what)
{
    throw TStorageError(what.toStdString());
}

// Throws its own type, so that a caller can tell broken content from a file that could not be
// opened, read or written.
[[noreturn]] void Damaged(const QString& file, const QString& why)
{
    throw TDamagedData(QStringLiteral("\"%1\" is damaged: %2").arg(file, why).toStdString());
}

// Where restored bytes go.
class TOutput
{
public:
    virtual ~TOutput() = default;
    virtual void Write(const char* data, qint64 size) = 0;
    // Called once after the last Write, when the content has proved complete; an output destroyed
    // without it has not delivered its target.
    virtual void Finish() = 0;
};

// A device written as the bytes come (standard output): what was written
// before a failure stays written.
class TDeviceOutput : public TOutput
{
public:
    TDeviceOutput(QIODevice& device, const QString& name) : m_device(device), m_name(name) {}
    void Write(const char* data, qint64 size) override
    {
        // A short write counts as a failure too, since nothing here would send the rest.
        if (m_device.write(data, size) != size)
            Fail(QStringLiteral("Cannot write %1: %2").arg(m_name, m_device.errorString()));
    }
    void Finish() override {}

private:
    // Held by reference: the device has to outlive this output.
    QIODevice& m_device;
    QString m_name;
};

// The file being written, replaced only when it is whole.
class TReplacement : public TOutput
{
public:
    // Opens the passing file at once, so a target that cannot be created is reported before any
    // data are worked on.
    explicit TReplacement(const QString& target) : m_target(target)
    {
        QString error;
        m_file = FileSystem().BeginReplacement(target, error);
        if (!m_file)
            Fail(QStringLiteral("Cannot create \"%1\": %2").arg(target, error));
    }
    // Also runs while an exception unwinds, a TCancelled from Report included: a file still held
    // is given up and does not take the target's place.
    ~TReplacement() override
    {
        if (m_file)
            FileSystem().AbandonReplacement(std::move(m_file));
    }
    void Write(const char* data, qint64 size) override
    {
        if (!WriteAllOf(*m_file, data, size))
            FailToWrite();
    }
    void Finish() override
    {
        // What is still buffered goes out here, where a failure says why.
        if (!FlushAll(*m_file))
            FailToWrite();
        QString error;
        // The file is handed over here, so a failure is told from the error text and no longer
        // through FailToWrite, which reads m_file.
        if (!FileSystem().FinishReplacement(std::move(m_file), m_target, error))
            Fail(QStringLiteral("Cannot write \"%1\": %2").arg(m_target, error));
    }

private:
    // Usable only while m_file is still held, because the system's reason is taken from it.
    [[noreturn]] void FailToWrite()
    {
        Fail(QStringLiteral("Cannot write \"%1\": %2").arg(m_target, m_file->errorString()));
    }

    QString m_target;
    std::unique_ptr<QFile> m_file;
};

void OpenForReading(QFile& file)
{
    if (!file.open(QIODevice::ReadOnly))
        Fail(QStringLiteral("Cannot open \"%1\": %2").arg(file.fileName(), file.errorString()));
}

// Returns 0 at the end of the data and throws on an error, so callers only have to tell "some"
// from "none". The name is passed in because a plain device has none.
qint64 ReadSome(QIODevice& device, const QString& name, char* data, qint64 size)
{
    const qint64 got = device.read(data, size);
    if (got < 0)
        Fail(QStringLiteral("Cannot read \"%1\": %2").arg(name, device.errorString()));
    return got;
}

qint64 ReadSome(QFile& file, char* data, qint64 size)
{
    const qint64 got = file.read(data, size);
    if (got < 0)
        Fail(QStringLiteral("Cannot read \"%1\": %2").arg(file.fileName(), file.errorString()));
    return got;
}

// Passes the payload on with its whole blocks encrypted (or decrypted): what
// is held back until a block is whole is under 16 bytes.
class TBlockCipher
{
public:
    // The key table is prepared once and serves every batch. An empty key means no encryption:
    // Apply then leaves the bytes alone but returns the same count, so callers cut their data
    // alike in both cases.
    TBlockCipher(const QByteArray& key, bool encrypt) : m_encrypt(encrypt), m_keyed(!key.isEmpty())
    {
        if (m_keyed)
            m_table = rc6::PrepareKey(key);
    }
    // Processes the whole blocks of data[0, size); returns how many bytes that is.
    qint64 Apply(char* data, qint64 size) const
    {
        // For 35 bytes this is 32: two blocks are processed and the last 3 bytes stay as they are.
        // No state passes from one call to the next, and AttachmentSourceSize decrypts a lone
        // block near the end, so a block has to come out the same however the payload is cut.
        const qint64 whole = size - size % qint64(rc6::kBlockSize);
        if (m_keyed && whole > 0) {
            auto* bytes = reinterpret_cast<unsigned char*>(data);
            const std::size_t blocks = std::size_t(whole) / rc6::kBlockSize;
            if (m_encrypt)
                rc6::EncryptBlocks(m_table, bytes, blocks);
            else
                rc6::DecryptBlocks(m_table, bytes, blocks);
        }
        return whole;
    }

private:
    bool m_encrypt;
    bool m_keyed;
    rc6::TKeyTable m_table{};
};

// Ends a zlib stream however the work on it ends, a failed write included.
using TStreamEnd = std::unique_ptr<z_stream, int (*)(z_stream*)>;

// Without a callback the work cannot be stopped. The exception leaves through the caller's
// outputs, whose destructors clean up.
void Report(const TProgress& progress, qint64 done)
{
    if (progress && !progress(done))
        throw TCancelled();
}

// On success the file stands at the first payload byte, where the callers read on. False means
// another signature or fewer than 3 bytes, and the position has then moved. A file with the
// signature but without the whole digest is damaged, not foreign.
bool ReadHeader(QFile& file, TDigest& digest)
{
    char signature[3];
    if (ReadSome(file, signature, 3) != 3 || memcmp(signature, kAttachmentSignature, 3) != 0)
        return false;
    if (ReadSome(file, reinterpret_cast<char*>(digest.data()), 16) != 16)
        Damaged(file.fileName(), QStringLiteral("its header ends early"));
    return true;
}

} // namespace

void PackAttachment(const QString& source, const QString& target, const QByteArray& password,
                    const TProgress& progress)
{
    // The source is opened before any output exists, so a missing source leaves the target alone.
    QFile input(source);
    OpenForReading(input);
    PackAttachment(input, source, target, password, progress);
}

void PackAttachment(QIODevice& input, const QString& sourceName, const QString& target,
                    const QByteArray& password, const TProgress& progress)
{
    TReplacement output(target);
    const TDigest digest = DigestOfText(password);
    output.Write(kAttachmentSignature, 3);
    output.Write(reinterpret_cast<const char*>(digest.data()), 16);

    const TBlockCipher cipher(password, true);
    // Compressed bytes wait here until their blocks are whole; each batch
    // is encrypted and written as soon as the compressor hands it over.
    std::vector<char> pending;
    // Leaves under 16 bytes in `pending` after each call, so no byte is encrypted twice. With 20
    // bytes, 16 go out and 4 wait; 30 more make 34, of which 32 go out and 2 wait. The final
    // 8-byte size makes that 10, less than a block, and all 10 are written plain.
    auto write = [&](const char* data, qsizetype size, bool last) {
        pending.insert(pending.end(), data, data + size);
        const qint64 whole = cipher.Apply(pending.data(), qint64(pending.size()));
        // The partial last block stays plain.
        const qint64 done = last ? qint64(pending.size()) : whole;
        output.Write(pending.data(), done);
        pending.erase(pending.begin(), pending.begin() + done);
    };
    // Declared after everything its callback uses, so it is destroyed before them.
    TParallelDeflate zip([&](const char* data, qsizetype size) { write(data, size, false); });
    auto readPiece = [&] {
        QByteArray piece = zip.TakeBuffer(kChunk);
        piece.truncate(ReadSome(input, sourceName, piece.data(), kChunk));
        return piece;
    };
    // One piece read ahead says whether the one in hand is the last.
    QByteArray piece = readPiece();
    // Counts bytes read, the piece read ahead included, so progress runs ahead of what has been
    // compressed.
    qint64 total = piece.size();
    Report(progress, total);
    if (piece.isEmpty()) {
        output.Finish(); // an empty source writes no stream at all
        return;
    }
    for (;;) {
        // A piece shorter than kChunk is taken as the end without another read. A source of
        // exactly 1 MiB gives one full piece, then an empty one, so the full piece is still marked
        // as the last.
        QByteArray next = piece.size() < kChunk ? QByteArray() : readPiece();
        total += next.size();
        const bool last = next.isEmpty();
        zip.Add(std::move(piece), last);
        Report(progress, total);
        if (last)
            break;
        piece = std::move(next);
    }
    // A fixed byte order, since both readers of the size decode it as little-endian. It must
    // follow the whole stream, so it is written only after the last Add has returned.
    const qint64 size = qToLittleEndian<qint64>(total);
    write(reinterpret_cast<const char*>(&size), 8, true);
    output.Finish();
}

void PackAttachmentData(const QByteArray& content, const QString& target,
                        const QByteArray& password)
{
    // The target's path stands in for the source's name in messages, as the bytes have none.
    QBuffer input;
    input.setData(content);
    input.open(QIODevice::ReadOnly);
    PackAttachment(input, target, target, password);
}

namespace {

// The output is made only once the password is known: nothing is written
// for a file whose password was not given.
bool Unpack(const QString& attachment, const std::function<std::unique_ptr<TOutput>()>& makeOutput,
            const QByteArray& password, const TAskPassword& askPassword, const TProgress& progress)
{
    QFile input(attachment);
    OpenForReading(input);
    TDigest stored{};
    if (!ReadHeader(input, stored)) {
        // Not ours: restored as the copy it is.
        input.seek(0);
        const std::unique_ptr<TOutput> made = makeOutput();
        TOutput& output = *made;
        std::vector<char> buffer(kChunk);
        for (qint64 got, done = 0; (got = ReadSome(input, buffer.data(), kChunk)) > 0;) {
            output.Write(buffer.data(), got);
            Report(progress, done += got);
        }
        output.Finish();
        return true;
    }
    // The given password is tried first; after that the user is asked again until the digest fits
    // or nothing is typed.
    QByteArray key = password;
    while (!SameDigest(DigestOfText(key), stored)) {
        const std::optional<QByteArray> typed = askPassword ? askPassword() : std::nullopt;
        if (!typed)
            return false;
        key = *typed;
    }

    const qint64 payload = input.size() - kAttachmentHeader;
    // For a payload of 100 bytes this is 96: six encrypted blocks, then 4 plain bytes.
    const qint64 whole = payload - payload % qint64(rc6::kBlockSize);
    const std::unique_ptr<TOutput> made = makeOutput();
    TOutput& output = *made;
    const TBlockCipher cipher(key, false);
    std::vector<char> in(kChunk);
    std::vector<char> out(kChunk);
    z_stream zip{};
    if (inflateInit(&zip) != Z_OK)
        Fail(QStringLiteral("The decompressor cannot start"));
    // Set up only once inflateInit has succeeded; from here each way out, exceptions included,
    // releases the stream's memory.
    const TStreamEnd ending(&zip, inflateEnd);
    qint64 read = 0, produced = 0;
    int status = Z_OK;
    QByteArray trailer; // what follows the stream: the size
    auto damaged = [&](const char* why) { Damaged(attachment, QLatin1String(why)); };
    while (read < payload) {
        const qint64 got = ReadSome(input, in.data(), std::min(kChunk, payload - read));
        // The length was taken from the file's size, so no bytes before that point means the file
        // became shorter meanwhile.
        if (got == 0)
            damaged("it ends early");
        // The blocks before `whole` are encrypted; the tail after it is plain.
        const qint64 encrypted = std::max<qint64>(0, std::min(got, whole - read));
        // In the piece that crosses `whole` only the part before it is decrypted; a piece wholly
        // in the tail gives 0.
        cipher.Apply(in.data(), encrypted - encrypted % qint64(rc6::kBlockSize));
        read += got;
        Report(progress, read);
        qint64 offset = 0;
        if (status == Z_STREAM_END) {
            trailer.append(in.data(), got);
            continue;
        }
        zip.next_in = reinterpret_cast<Bytef*>(in.data());
        zip.avail_in = uInt(got);
        // One input piece may fill the output buffer many times. Output zlib still holds when a
        // piece is used up comes with the next one: the 8 size bytes after the stream make sure
        // that input remains until Z_STREAM_END.
        while (zip.avail_in > 0 && status != Z_STREAM_END) {
            zip.next_out = reinterpret_cast<Bytef*>(out.data());
            zip.avail_out = uInt(kChunk);
            status = inflate(&zip, Z_NO_FLUSH);
            // Z_BUF_ERROR only says that no progress was possible and is not damage; the check
            // below leaves the loop then, which would otherwise spin.
            if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR)
                damaged("its compressed data are broken");
            const qint64 made = kChunk - zip.avail_out;
            output.Write(out.data(), made);
            produced += made;
            if (status == Z_BUF_ERROR && made == 0)
                break;
        }
        // Where the stream stopped inside this piece: with 100 bytes read and 8 left over it is
        // 92, and those 8 begin the trailer.
        offset = got - zip.avail_in;
        if (status == Z_STREAM_END)
            trailer.append(in.data() + offset, got - offset);
    }
    // A payload of 0 is what an empty source leaves, so there is neither stream nor size to check.
    if (payload > 0) {
        if (status != Z_STREAM_END)
            Damaged(attachment, QStringLiteral("its compressed data end early"));
        // Exactly 8 bytes may follow the stream, so anything appended to the file is refused as
        // well.
        if (trailer.size() != 8 || qFromLittleEndian<qint64>(trailer.constData()) != produced)
            Damaged(attachment, QStringLiteral("its size does not match"));
    }
    // Reached only after the checks above, so a TReplacement never puts damaged content in the
    // target's place.
    output.Finish();
    return true;
}

} // namespace

bool UnpackAttachment(const QString& attachment, const QString& target, const QByteArray& password,
                      const TAskPassword& askPassword, const TProgress& progress)
{
    return Unpack(
        attachment, [&] { return std::make_unique<TReplacement>(target); }, password, askPassword,
        progress);
}

bool UnpackAttachment(const QString& attachment, QIODevice& target, const QString& targetName,
                      const QByteArray& password, const TAskPassword& askPassword,
                      const TProgress& progress)
{
    return Unpack(
        attachment, [&] { return std::make_unique<TDeviceOutput>(target, targetName); }, password,
        askPassword, progress);
}

std::optional<QByteArray> UnpackAttachmentData(const QString& attachment,
                                               const QByteArray& password)
{
    // Strova's own records are always packed: a plain file is none of them.
    if (!AttachmentHasPassword(attachment, password))
        return std::nullopt;
    QBuffer content;
    content.open(QIODevice::WriteOnly);
    // No password callback is given, so a digest that does not fit ends in false instead of a
    // question.
    if (!UnpackAttachment(attachment, content, attachment, password))
        return std::nullopt;
    return content.data();
}

// The size test comes first, so a file under 19 bytes gets no answer even if it starts with the
// signature. Only the header is read, whatever the file's size.
std::optional<TDigest> AttachmentDigest(const QString& file)
{
    QFile input(file);
    TDigest digest{};
    if (!input.open(QIODevice::ReadOnly) || input.size() < kAttachmentHeader)
        return std::nullopt;
    try {
        if (ReadHeader(input, digest))
            return digest;
    } catch (const TStorageError&) {
        return std::nullopt; // a header that cannot be read names no password
    }
    return std::nullopt;
}

std::optional<qint64> AttachmentSourceSize(const QString& attachment, const QByteArray& password)
{
    QFile input(attachment);
    if (!input.open(QIODevice::ReadOnly))
        return std::nullopt;
    try {
        TDigest stored{};
        if (!ReadHeader(input, stored))
            return input.size();
        if (!SameDigest(stored, DigestOfText(password)))
            return std::nullopt;
        // What follows the header; all offsets below count from there.
        const qint64 payload = input.size() - kAttachmentHeader;
        if (payload == 0)
            return 0; // an empty source leaves no stream, and no size
        constexpr qint64 kSize = 8;
        if (payload < kSize)
            return std::nullopt;
        // The size may lie in the last whole block, which is encrypted, and
        // run on into the plain tail after it.
        const qint64 tail = payload % qint64(rc6::kBlockSize);
        // With a payload of 106 the tail is 10 bytes and holds the size, so 8 plain bytes are read
        // from 98. With 100 the tail is 4: reading starts at 80, the last whole block is
        // decrypted, and the size is the last 8 of those 20 bytes. It cannot go negative: a
        // payload of 8 to 15 bytes is all tail, and a longer one has a whole block.
        const qint64 from =
            tail >= kSize ? payload - kSize : payload - tail - qint64(rc6::kBlockSize);
        if (!input.seek(kAttachmentHeader + from))
            return std::nullopt;
        QByteArray end = input.read(payload - from);
        if (end.size() != payload - from)
            return std::nullopt;
        // True only when a whole block was read along; it lies at the start of `end`, and the tail
        // behind it is already plain.
        if (from != payload - kSize)
            TBlockCipher(password, false).Apply(end.data(), qint64(rc6::kBlockSize));
        const qint64 size = qFromLittleEndian<qint64>(end.constData() + end.size() - kSize);
        // A negative number cannot be a size, so it counts as unreadable.
        return size >= 0 ? std::optional<qint64>(size) : std::nullopt;
    } catch (const TStorageError&) {
        return std::nullopt;
    }
}

bool AttachmentHasPassword(const QString& attachment, const QByteArray& password)
{
    const std::optional<TDigest> digest = AttachmentDigest(attachment);
    return digest && SameDigest(*digest, DigestOfText(password));
}

// Swaps the encryption without unpacking: the compressed stream inside stays byte for byte the
// same and the length does not change. Damage within that stream is therefore carried over
// unnoticed and shows only when the attachment is unpacked.
bool RekeyAttachment(const QString& attachment, const QByteArray& oldPassword,
                     const QByteArray& newPassword, const QString& target,
                     const TProgress& progress)
{
    QFile input(attachment);
    OpenForReading(input);
    TDigest stored{};
    if (!ReadHeader(input, stored) || !SameDigest(stored, DigestOfText(oldPassword)))
        return false;
    const qint64 payload = input.size() - kAttachmentHeader;
    const qint64 whole = payload - payload % qint64(rc6::kBlockSize);
    // Replaced whole, so an interruption never leaves it half re-keyed.
    TReplacement output(target.isEmpty() ? attachment : target);
    const TDigest digest = DigestOfText(newPassword);
    output.Write(kAttachmentSignature, 3);
    output.Write(reinterpret_cast<const char*>(digest.data()), 16);
    // Both work in place on the same buffer, decrypting first. If either password is empty, its
    // step leaves the bytes as they are, so encryption can be added or removed this way.
    const TBlockCipher decrypt(oldPassword, false), encrypt(newPassword, true);
    std::vector<char> buffer(kChunk);
    for (qint64 read = 0; read < payload;) {
        const qint64 got = ReadSome(input, buffer.data(), std::min(kChunk, payload - read));
        if (got == 0)
            Damaged(attachment, QStringLiteral("it ends early"));
        const qint64 encrypted = std::max<qint64>(0, std::min(got, whole - read));
        // The plain tail is outside this count and is copied unchanged, as its length and place
        // are the same under either password.
        const qint64 blocks = encrypted - encrypted % qint64(rc6::kBlockSize);
        decrypt.Apply(buffer.data(), blocks);
        encrypt.Apply(buffer.data(), blocks);
        output.Write(buffer.data(), got);
        read += got;
        Report(progress, read);
    }
    // The target may be this very file, and some systems refuse to replace a file that is still
    // open.
    input.close();
    output.Finish();
    return true;
}

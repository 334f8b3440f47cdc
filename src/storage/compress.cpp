/*
 * Packs bytes into zlib streams and unpacks them, in two framings. Whole streams pass through
 * fixed 64 KiB blocks and end in an 8-byte trailer holding the plain size, which the reading side
 * fetches first and uses as its output limit; the in-memory pair runs the same code over buffers.
 * Short texts have no trailer and depend on zlib's own end mark, with hex digits as an optional
 * outer layer. Their failures become an empty result, which looks the same as an empty text.
 */
#include "compress.h"

#include "errors.h"

#include <QBuffer>
#include <QIODevice>
#include <QtEndian>

#include <zlib.h>

#include <array>

namespace {

constexpr int kLevel = 9;
constexpr qint64 kChunk = 64 * 1024;
constexpr qint64 kTrailerSize = 8;

// Gives 0 to 15 for a digit in either case ('b' and 'B' are 11) and -1 for other characters, which
// HexDecode tests before it joins two digits.
int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::string ZlibMessage(const z_stream& z, int code)
{
    if (z.msg != nullptr)
        return z.msg;
    return "zlib error " + std::to_string(code);
}

void WriteAll(QIODevice& device, const char* data, qint64 size)
{
    if (device.write(data, size) != size)
        throw TStorageError("Stream write error: " + device.errorString().toStdString());
}

// RAII owners so that no path leaks zlib's state.
struct Deflater
{
    z_stream z{};
    Deflater()
    {
        // The zeroed z_stream makes zlib use its default allocator. If this throws, the destructor
        // does not run, so deflateEnd meets only a state that was set up.
        const int rc = deflateInit(&z, kLevel);
        if (rc != Z_OK)
            throw TStorageError(ZlibMessage(z, rc));
    }
    ~Deflater() { deflateEnd(&z); }
};

struct Inflater
{
    z_stream z{};
    Inflater()
    {
        const int rc = inflateInit(&z);
        if (rc != Z_OK)
            throw TStorageError(ZlibMessage(z, rc));
    }
    ~Inflater() { inflateEnd(&z); }
};

} // namespace

void CompressStream(QIODevice& source, QIODevice& destination)
{
    std::array<char, kChunk> in;
    std::array<char, kChunk> out;
    Deflater deflater;
    z_stream& z = deflater.z;
    qint64 total = 0;
    int flush = Z_NO_FLUSH;
    do {
        const qint64 got = source.read(in.data(), kChunk);
        if (got < 0)
            throw TStorageError("Stream read error: " + source.errorString().toStdString());
        if (got == 0 && total == 0) {
            // An empty source produces nothing at all, not even a trailer.
            destination.seek(0);
            return;
        }
        total += got;
        // Only a read of 0 bytes marks the end, so the finishing pass gets no new input; a short
        // read just means another round.
        flush = got == 0 ? Z_FINISH : Z_NO_FLUSH;
        z.next_in = reinterpret_cast<Bytef*>(in.data());
        z.avail_in = static_cast<uInt>(got);
        do {
            z.next_out = reinterpret_cast<Bytef*>(out.data());
            z.avail_out = static_cast<uInt>(kChunk);
            // When the previous pass filled the buffer exactly, this one may have nothing left to
            // do and return Z_BUF_ERROR. That is no failure: avail_out keeps its full size and the
            // inner loop ends.
            const int rc = deflate(&z, flush);
            if (rc == Z_STREAM_ERROR)
                throw TStorageError(ZlibMessage(z, rc));
            WriteAll(destination, out.data(), kChunk - z.avail_out);
        } while (z.avail_out == 0);
    } while (flush != Z_FINISH);

    char trailer[kTrailerSize];
    qToLittleEndian<qint64>(total, trailer);
    WriteAll(destination, trailer, kTrailerSize);
    destination.seek(0);
}

// Needs a source with random access, because the trailer at its end is read before the zlib data
// at its start. Unlike CompressStream, it leaves the destination where the last write ended.
bool DecompressStream(QIODevice& source, QIODevice& destination)
{
    const qint64 sourceSize = source.size();
    if (sourceSize == 0)
        return true;
    if (sourceSize < kTrailerSize)
        throw TStorageError("Decompression error: the data are too short");

    char trailer[kTrailerSize];
    if (!source.seek(sourceSize - kTrailerSize) ||
        source.read(trailer, kTrailerSize) != kTrailerSize)
        throw TStorageError("Stream read error: " + source.errorString().toStdString());
    const qint64 expected = qFromLittleEndian<qint64>(trailer);
    if (expected < 0)
        throw TStorageError("Decompression error: the stated size is negative");
    if (!source.seek(0))
        throw TStorageError("Stream read error: " + source.errorString().toStdString());

    // The zlib stream ends by itself; the trailer only says how much it must
    // produce. Output is written block by block, so a forged size costs no memory.
    std::array<char, kChunk> in;
    std::array<char, kChunk> out;
    Inflater inflater;
    z_stream& z = inflater.z;
    qint64 produced = 0;
    // Keeps the trailer out of the inflater's input: a source of 108 bytes offers it 100.
    qint64 remainingInput = sourceSize - kTrailerSize;
    int rc = Z_OK;
    while (produced < expected && rc != Z_STREAM_END) {
        if (z.avail_in == 0) {
            if (remainingInput == 0)
                throw TStorageError("Decompression error: the compressed data end early");
            const qint64 got = source.read(in.data(), qMin(kChunk, remainingInput));
            if (got <= 0)
                throw TStorageError("Stream read error: " + source.errorString().toStdString());
            remainingInput -= got;
            z.next_in = reinterpret_cast<Bytef*>(in.data());
            z.avail_in = static_cast<uInt>(got);
        }
        z.next_out = reinterpret_cast<Bytef*>(out.data());
        // Caps the output at the stated size: with 65536 of 100000 bytes made, the next pass gets
        // room for 34464.
        z.avail_out = static_cast<uInt>(qMin(kChunk, expected - produced));
        const uInt room = z.avail_out;
        rc = inflate(&z, Z_NO_FLUSH);
        // Z_BUF_ERROR with the input used up only asks for more, which the top of the loop fetches
        // or reports as missing.
        if (rc != Z_OK && rc != Z_STREAM_END && !(rc == Z_BUF_ERROR && z.avail_in == 0))
            throw TStorageError("Decompression error: " + ZlibMessage(z, rc));
        const qint64 made = room - z.avail_out;
        WriteAll(destination, out.data(), made);
        produced += made;
    }
    if (produced < expected)
        throw TStorageError(
            "Decompression error: the compressed data hold fewer bytes than stated");
    return true;
}

namespace {

template <class Operation> QByteArray ThroughBuffers(const QByteArray& data, Operation operation)
{
    QByteArray input = data;
    QBuffer source(&input);
    source.open(QIODevice::ReadOnly);
    QByteArray output;
    QBuffer destination(&output);
    destination.open(QIODevice::WriteOnly);
    operation(source, destination);
    return output;
}

} // namespace

QByteArray CompressBytes(const QByteArray& data)
{
    return ThroughBuffers(data, [](QIODevice& from, QIODevice& to) { CompressStream(from, to); });
}

QByteArray DecompressBytes(const QByteArray& data)
{
    return ThroughBuffers(data, [](QIODevice& from, QIODevice& to) { DecompressStream(from, to); });
}

QByteArray CompressText(const QByteArray& text)
{
    if (text.isEmpty())
        return {};
    // `size` goes in as the capacity, an upper bound for this input, and comes back as the length
    // really used, to which the array is then cut.
    uLongf size = compressBound(static_cast<uLong>(text.size()));
    QByteArray out(static_cast<qsizetype>(size), Qt::Uninitialized);
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                  reinterpret_cast<const Bytef*>(text.constData()), static_cast<uLong>(text.size()),
                  kLevel) != Z_OK)
        return {};
    out.truncate(static_cast<qsizetype>(size));
    return out;
}

QByteArray DecompressText(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return {};
    try {
        Inflater inflater;
        z_stream& z = inflater.z;
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.constData()));
        z.avail_in = static_cast<uInt>(bytes.size());
        QByteArray result;
        std::array<char, 4096> out;
        int rc = Z_OK;
        while (rc != Z_STREAM_END) {
            z.next_out = reinterpret_cast<Bytef*>(out.data());
            z.avail_out = static_cast<uInt>(out.size());
            // Input that stops before the end mark makes inflate return Z_BUF_ERROR once it can
            // get no further, so a cut text gives an empty result instead of an endless loop.
            rc = inflate(&z, Z_NO_FLUSH);
            if (rc != Z_OK && rc != Z_STREAM_END)
                return {};
            result.append(out.data(), static_cast<qsizetype>(out.size() - z.avail_out));
            // Texts are short; anything that inflates beyond this is not ours.
            if (result.size() > 64 * 1024 * 1024)
                return {};
        }
        return result;
    } catch (const TStorageError&) {
        return {};
    }
}

QByteArray HexEncode(const QByteArray& text)
{
    return text.toHex().toUpper();
}

QByteArray HexDecode(const QByteArray& text)
{
    // The division leaves out an odd last digit, while one bad digit empties the whole result.
    // "4A" becomes 4 * 16 + 10 = 74.
    const qsizetype pairs = text.size() / 2;
    QByteArray result(pairs, Qt::Uninitialized);
    for (qsizetype i = 0; i < pairs; ++i) {
        const int high = HexDigit(text[2 * i]);
        const int low = HexDigit(text[2 * i + 1]);
        if (high < 0 || low < 0)
            return {};
        result[i] = static_cast<char>(high * 16 + low);
    }
    return result;
}

QByteArray EncodeText(const QByteArray& text)
{
    return HexEncode(CompressText(text));
}

// Undoes EncodeText from the outside in. Bad hex becomes an empty array, which DecompressText
// passes on as empty.
QByteArray DecodeText(const QByteArray& text)
{
    return DecompressText(HexDecode(text));
}

/*
 * Unpacks gzip data in memory, 64 KiB at a time, and stops with an error once the output has
 * passed the limit, so a small input cannot grow without bound. Each way out after a successful
 * start calls inflateEnd, which frees zlib's state.
 */
#include "gzipdata.h"

#include <zlib.h>

std::optional<QByteArray> Gunzip(const QByteArray& data, qint64 limit, QString& error)
{
    z_stream stream{};
    // 16 + the largest window: gzip's header and trailer, nothing else.
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) {
        error = QStringLiteral("cannot start decompression");
        return std::nullopt;
    }
    QByteArray out;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    stream.avail_in = uInt(data.size());
    constexpr qsizetype kPiece = 1 << 16;
    int result = Z_OK;
    while (result != Z_STREAM_END) {
        if (out.size() > limit) {
            inflateEnd(&stream);
            error =
                QStringLiteral("its content is larger than %1 MiB when unpacked").arg(limit >> 20);
            return std::nullopt;
        }
        const qsizetype before = out.size();
        out.resize(before + kPiece);
        stream.next_out = reinterpret_cast<Bytef*>(out.data() + before);
        stream.avail_out = uInt(kPiece);
        result = inflate(&stream, Z_NO_FLUSH);
        // Cuts off the part of the piece that inflate did not fill.
        out.resize(before + kPiece - qsizetype(stream.avail_out));
        if (result == Z_STREAM_END)
            break;
        // Input used up while output space remains means the data ends too early.
        if (result != Z_OK || (stream.avail_in == 0 && stream.avail_out != 0)) {
            inflateEnd(&stream);
            error = QStringLiteral("its packed content is damaged");
            return std::nullopt;
        }
    }
    inflateEnd(&stream);
    // The last piece leaves the loop before the check at its top, so the size is tested again
    // here.
    if (out.size() > limit) {
        error = QStringLiteral("its content is larger than %1 MiB when unpacked").arg(limit >> 20);
        return std::nullopt;
    }
    return out;
}

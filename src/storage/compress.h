#pragma once

#include <QByteArray>

class QIODevice;

// Whole streams: one zlib stream (level 9) followed by the uncompressed size
// as a signed 64-bit little-endian number. An empty source gives no bytes.
// Both throw TStorageError on a stream or zlib error.
void CompressStream(QIODevice& source, QIODevice& destination);
bool DecompressStream(QIODevice& source, QIODevice& destination);

// The same layout for data held in memory. Both throw TStorageError.
QByteArray CompressBytes(const QByteArray& data);
QByteArray DecompressBytes(const QByteArray& data);

// Short texts. These never throw: a failure gives an empty result.
QByteArray CompressText(const QByteArray& text);
QByteArray DecompressText(const QByteArray& bytes);
QByteArray HexEncode(const QByteArray& text);
QByteArray HexDecode(const QByteArray& text);
QByteArray EncodeText(const QByteArray& text);
QByteArray DecodeText(const QByteArray& text);

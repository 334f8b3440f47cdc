// Feeds arbitrary bytes to the stream inflater and the text decoder.
#include "compress.h"
#include "errors.h"

#include <QBuffer>

#include <cstdint>

namespace {

// Counts what the inflater writes without keeping it, so a forged size
// trailer costs no memory here either.
class TCountingDevice : public QIODevice
{
public:
    qint64 written = 0;

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char*, qint64 size) override
    {
        written += size;
        return size;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QBuffer source(&bytes);
    source.open(QIODevice::ReadOnly);
    TCountingDevice sink;
    sink.open(QIODevice::WriteOnly);
    try {
        DecompressStream(source, sink);
    } catch (const TStorageError&) {
    }
    DecodeText(bytes);
    DecompressText(bytes);
    return 0;
}

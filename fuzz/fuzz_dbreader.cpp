// Feeds arbitrary bytes to the database reader, as a file on disk would.
#include "dbfile.h"
#include "errors.h"
#include "model.h"

#include <QBuffer>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The protected flag picks the password the seeds were written with, so
    // that both the plain and the encrypted body paths are explored.
    const bool withPassword = size > 10 && data[10] == 1;
    QByteArray file(reinterpret_cast<const char*>(data), qsizetype(size));
    QBuffer stream(&file);
    stream.open(QIODevice::ReadOnly);
    TRepository repository("/nonexistent/fuzz.svd", withPassword ? "pw" : "", "");
    if (!HasSignature(stream))
        file.replace(0, qMin<qsizetype>(file.size(), kSignatureSize), kSignature);
    try {
        const int filler = ReadHeader(repository, stream);
        if (ReadBody(repository, stream, filler) == leNone) {
            // What loaded must serialise again without trouble.
            SerializeDatabase(repository);
        }
    } catch (const TStorageError&) {
    }
    return 0;
}

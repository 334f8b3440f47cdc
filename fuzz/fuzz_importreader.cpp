// Feeds arbitrary bytes to the reader of one other manager's export (the
// layout is built in: one target per layout), and to the detection of
// layouts that every import runs first.
#include "importdetection.h"
#include "importreaders.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const TImportSource source = *ImportSourceNamed(QStringLiteral(STROVA_FUZZ_LAYOUT));
    const QByteArray content(reinterpret_cast<const char*>(data), qsizetype(size));
    (void)DetectImportSource(content, QString());
    TImportedData imported;
    QString error;
    if (ReadPlainImport(source, content, imported, error)) {
        // Whatever was read is whole: every former version too.
        for (const TImportedEntry& entry : imported.entries)
            for (const TImportedEntry& version : entry.history)
                (void)version.password.size();
    }
    return 0;
}

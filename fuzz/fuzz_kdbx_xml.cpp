// Feeds arbitrary bytes to the KeePass XML reader as a KDBX file's content
// after its key (protected values hidden by an inner stream), and as an XML
// export (protected values in clear).
#include "keepassxml.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray xml(reinterpret_cast<const char*>(data), qsizetype(size));
    TImportedData imported;
    QString error;
    (void)ReadKeePassXml(xml, {}, imported, error);
    // A stand-in for the inner stream: any keystream takes the same paths.
    TKeePassXmlSource source;
    uint8_t state = 0x5A;
    source.unprotect = [&state](QByteArray& bytes) {
        for (char& byte : bytes) {
            state = uint8_t(state * 33 + 7);
            byte = char(byte ^ state);
        }
    };
    source.binaries << QByteArray("one\0two", 7) << QByteArray();
    if (ReadKeePassXml(xml, source, imported, error))
        for (const TImportedEntry& entry : imported.entries)
            for (const TImportedFile& file : entry.files)
                (void)file.content.size();
    return 0;
}

/*
 * Unpacks images from one ELF section, where each is a little-endian 32-bit length followed by
 * that many bytes, and reads a PNG's side from its first 24 bytes without decoding it.
 */
#include "libraryicon.h"

#include "elfsection.h"

#include <QtEndian>

QByteArrayList ReadLibraryIcons(const QString& libraryFile)
{
    const QByteArray section = ReadElfSection(libraryFile, ".strova_icons");
    QByteArrayList images;
    qsizetype at = 0;
    while (section.size() - at >= 4) {
        const quint32 length = qFromLittleEndian<quint32>(section.constData() + at);
        at += 4;
        // An entry that claims more bytes than remain ends the list; the images read before it are
        // kept.
        if (length > quint64(section.size() - at))
            break;
        images << section.mid(at, qsizetype(length));
        at += qsizetype(length);
    }
    return images;
}

int SquarePngSide(const QByteArray& png)
{
    // Signature, then the IHDR chunk first: length 13, type, width, height.
    static constexpr char kSignature[] = "\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR";
    // 8 + 4 + 4 = 16 without the literal's closing NUL, so width lies at 16 and height at 20.
    constexpr qsizetype kHeader = sizeof(kSignature) - 1;
    if (png.size() < kHeader + 8 || !png.startsWith(QByteArrayView(kSignature, kHeader)))
        return 0;
    const quint32 width = qFromBigEndian<quint32>(png.constData() + kHeader);
    const quint32 height = qFromBigEndian<quint32>(png.constData() + kHeader + 4);
    // The format allows up to 2^31 - 1; an icon is never near that.
    if (width == 0 || width != height || width > 4096)
        return 0;
    return int(width);
}

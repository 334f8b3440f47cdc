/*
 * Splits an ELF section into images, each stored as a 4-byte little-endian length and then that
 * many bytes.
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
        // A length beyond the rest of the section ends the reading; the images before it are kept.
        if (length > quint64(section.size() - at))
            break;
        images << section.mid(at, qsizetype(length));
        at += qsizetype(length);
    }
    return images;
}

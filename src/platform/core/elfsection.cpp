/*
 * Reads the bytes of one named section from a 64-bit little-endian ELF file. It checks the header,
 * loads the table of section names, then walks the sections until a name matches. A file it cannot
 * use gives an empty array, just as a missing section does.
 */
#include "elfsection.h"

#include <QFile>

#include <cstring>
#include <elf.h>

namespace {

template <class T> bool ReadAt(QFile& file, qint64 offset, T& value)
{
    return file.seek(offset) &&
           file.read(reinterpret_cast<char*>(&value), sizeof value) == qint64(sizeof value);
}

} // namespace

QByteArray ReadElfSection(const QString& fileName, const QByteArray& sectionName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    Elf64_Ehdr header{};
    if (!ReadAt(file, 0, header) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
        header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_ident[EI_DATA] != ELFDATA2LSB ||
        header.e_shentsize != sizeof(Elf64_Shdr) || header.e_shstrndx >= header.e_shnum)
        return {};
    const qint64 size = file.size();
    // The size is compared with what remains after the offset, because adding the two could
    // overflow. In a file of 1000 bytes, offset 900 allows a size of at most 100.
    auto sectionAt = [&](int index, Elf64_Shdr& section) {
        return ReadAt(file, qint64(header.e_shoff) + qint64(index) * qint64(sizeof(Elf64_Shdr)),
                      section) &&
               section.sh_offset <= quint64(size) &&
               section.sh_size <= quint64(size) - section.sh_offset;
    };
    Elf64_Shdr names{};
    if (!sectionAt(header.e_shstrndx, names))
        return {};
    file.seek(qint64(names.sh_offset));
    const QByteArray nameTable = file.read(qint64(names.sh_size));
    for (int i = 0; i < header.e_shnum; ++i) {
        Elf64_Shdr section{};
        if (!sectionAt(i, section) || section.sh_name >= quint64(nameTable.size()))
            continue;
        // The name ends at its first zero byte. SHT_NOBITS sections hold no bytes in the file, so
        // there is nothing to return for them.
        if (QByteArray(nameTable.constData() + section.sh_name) != sectionName ||
            section.sh_type == SHT_NOBITS)
            continue;
        file.seek(qint64(section.sh_offset));
        return file.read(qint64(section.sh_size));
    }
    return {};
}

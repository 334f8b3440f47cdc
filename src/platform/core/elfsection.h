#pragma once

#include <QByteArray>
#include <QString>

// The content of the named section of a 64-bit little-endian ELF file; empty
// when the file is no such ELF file or has no such section.
QByteArray ReadElfSection(const QString& fileName, const QByteArray& sectionName);

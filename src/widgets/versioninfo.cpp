/*
 * Reads name and value pairs from an ELF section and keeps the values by type. Setting a new file
 * name triggers the read; the getters only look up the stored strings.
 */
#include "versioninfo.h"

#include "elfsection.h"

namespace {
const char* const kTypeNames[] = {
    "CompanyName",    "FileDescription",  "FileVersion", "InternalName",   "LegalCopyright",
    "LegalTradeMark", "OriginalFileName", "ProductName", "ProductVersion", "Comments"};
}

QString TVersionInfo::TypeName(TVersionType type)
{
    return QString::fromLatin1(kTypeNames[type]);
}

void TVersionInfo::SetFileName(const QString& fileName)
{
    if (fileName == m_fileName)
        return;
    m_fileName = fileName;
    ReadVersionInfo();
}

QString TVersionInfo::GetVersionString(TVersionType type) const
{
    return m_strings[type];
}

void TVersionInfo::ReadVersionInfo()
{
    m_strings.fill(QString());
    // Name and value pairs, each NUL-terminated.
    const QList<QByteArray> parts = ReadElfSection(m_fileName, ".strova_version").split('\0');
    // "A\0x\0" splits into "A", "x" and an empty tail; testing i + 1 leaves out that tail and a
    // name without a value.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        for (int type = vtCompanyName; type <= vtComments; ++type) {
            if (parts[i] == kTypeNames[type])
                m_strings[type] = QString::fromUtf8(parts[i + 1]);
        }
    }
}

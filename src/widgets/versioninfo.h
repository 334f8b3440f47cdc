/*
 * Declares an object that holds the version strings of one file at a time. SetFileName() reads
 * them all at once, and the named getters go through the virtual GetVersionString(), so a subclass
 * that overrides it changes them all.
 */
#pragma once

#include <QObject>
#include <QString>

#include <array>

// The values 0 to 9 index both kTypeNames and m_strings, so a new entry needs the same place in
// the name table and a larger array.
enum TVersionType
{
    vtCompanyName,
    vtFileDescription,
    vtFileVersion,
    vtInternalName,
    vtLegalCopyright,
    vtLegalTradeMark,
    vtOriginalFileName,
    vtProductName,
    vtProductVersion,
    vtComments,
};

// The ten version strings a Strova build writes into each deliverable (the
// ELF section .strova_version), read back from any file.
class TVersionInfo : public QObject
{
    Q_OBJECT

public:
    explicit TVersionInfo(QObject* parent = nullptr) : QObject(parent) {}
    virtual ~TVersionInfo() = default;

    QString FileName() const { return m_fileName; }
    // Setting the name already held does not read the file again; ReadVersionInfo() does.
    void SetFileName(const QString& fileName);

    virtual QString GetVersionString(TVersionType type) const;
    virtual void ReadVersionInfo();

    // The name of a type without its two-letter prefix: "CompanyName".
    static QString TypeName(TVersionType type);

    QString CompanyName() const { return GetVersionString(vtCompanyName); }
    QString FileDescription() const { return GetVersionString(vtFileDescription); }
    QString FileVersion() const { return GetVersionString(vtFileVersion); }
    QString InternalName() const { return GetVersionString(vtInternalName); }
    QString LegalCopyright() const { return GetVersionString(vtLegalCopyright); }
    QString LegalTradeMark() const { return GetVersionString(vtLegalTradeMark); }
    QString OriginalFileName() const { return GetVersionString(vtOriginalFileName); }
    QString ProductName() const { return GetVersionString(vtProductName); }
    QString ProductVersion() const { return GetVersionString(vtProductVersion); }
    QString Comments() const { return GetVersionString(vtComments); }

private:
    QString m_fileName;
    std::array<QString, 10> m_strings;
};

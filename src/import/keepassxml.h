#pragma once

#include "importeddata.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

// What a KDBX file gives its XML beyond the text: the inner stream that
// hides protected values, and the attachments kept outside the XML.
struct TKeePassXmlSource
{
    // Turns a protected value's bytes into its own, in document order;
    // none for an XML export, whose protected values are in clear.
    std::function<void(QByteArray&)> unprotect;
    QList<QByteArray> binaries; // KDBX 4's inner header, by index
};

// Reads KeePass 2 XML (an export, or a KDBX file's content): entries with
// their group path below the root, fields, attachments, times and history;
// the recycle bin's entries are left out. False with `error` when the XML
// is damaged or breaks a bound.
bool ReadKeePassXml(const QByteArray& xml, const TKeePassXmlSource& source, TImportedData& data,
                    QString& error);

// Whether the bytes begin as KeePass 2 XML does.
bool LooksLikeKeePassXml(const QByteArray& start);

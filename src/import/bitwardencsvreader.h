#pragma once

#include "importeddata.h"

#include <QByteArray>
#include <QString>

// Bitwarden's CSV export (logins and secure notes, with their folders and custom fields).
// False, with the reason, when the file is not in that layout or is damaged;
// `data` is then left as it was.
bool ReadBitwardenCsv(const QByteArray& content, TImportedData& data, QString& error);

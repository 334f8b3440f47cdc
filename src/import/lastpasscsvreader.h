#pragma once

#include "importeddata.h"

#include <QByteArray>
#include <QString>

// LastPass's CSV export (url, username, password, totp, extra, name, grouping, fav).
// False, with the reason, when the file is not in that layout or is damaged;
// `data` is then left as it was.
bool ReadLastPassCsv(const QByteArray& content, TImportedData& data, QString& error);

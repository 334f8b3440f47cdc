#pragma once

#include "importeddata.h"

#include <QByteArray>
#include <QString>

// Firefox's about:logins CSV export (url, username, password, httpRealm, formActionOrigin, guid and
// three times in milliseconds). False, with the reason, when the file is not in that layout or is
// damaged; `data` is then left as it was.
bool ReadFirefoxCsv(const QByteArray& content, TImportedData& data, QString& error);

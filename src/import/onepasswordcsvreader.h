#pragma once

#include "importeddata.h"

#include <QByteArray>
#include <QString>

// 1Password's CSV export (Title, Url, Username, Password, OTPAuth, Favorite, Archived, Tags,
// Notes). False, with the reason, when the file is not in that layout or is damaged; `data` is then
// left as it was.
bool ReadOnePasswordCsv(const QByteArray& content, TImportedData& data, QString& error);

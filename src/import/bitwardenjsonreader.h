#pragma once

#include "importeddata.h"

#include <QByteArray>
#include <QString>

// Bitwarden's unencrypted JSON export (folders, logins, cards, identities, secure notes, custom
// fields, password history). False, with the reason, when the file is not in that layout or is
// damaged; `data` is then left as it was.
bool ReadBitwardenJson(const QByteArray& content, TImportedData& data, QString& error);

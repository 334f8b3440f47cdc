#pragma once

#include "importeddata.h"

#include <QByteArray>
#include <QString>

// The CSV a Chromium browser (Chrome, Chromium, Edge, Brave) exports its passwords to (name, url,
// username, password, note). False, with the reason, when the file is not in that layout or is
// damaged; `data` is then left as it was.
bool ReadChromeCsv(const QByteArray& content, TImportedData& data, QString& error);

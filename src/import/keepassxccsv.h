#pragma once

#include "importeddata.h"

#include <QByteArray>
#include <QString>

// Reads the CSV KeePassXC exports ("Group","Title","Username","Password",
// "URL","Notes", and from 2.7 "TOTP","Icon","Last Modified","Created"):
// the group path without the root's name, times kept, the recycle bin's
// entries left out. False with `error` when it is not that layout.
bool ReadKeePassXcCsv(const QByteArray& csv, TImportedData& data, QString& error);

// Whether a CSV header line is KeePassXC's.
bool IsKeePassXcCsvHeader(const QStringList& header);

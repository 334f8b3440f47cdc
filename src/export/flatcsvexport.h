#pragma once

#include "importeddata.h"

#include <QByteArray>

// The entries as the flat CSV that KeePassXC's and Bitwarden's CSV imports
// read: a header and one record per entry with the columns Group (the path
// under a root named "Root", as KeePassXC writes it), Title,
// Username, Password, URL, Notes, TOTP, Created and Last Modified (UTC,
// ISO 8601); every other field goes into Notes as a "Name: value" line
// after the notes. Attached files and former versions have no place in it.
QByteArray FlatCsvOf(const QList<TImportedEntry>& entries);

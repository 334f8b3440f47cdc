#pragma once

#include "importeddata.h"
#include "importsource.h"

#include <QByteArray>
#include <QString>

// Reads a file in one of the layouts that need no password (the browsers',
// Bitwarden's, 1Password's, LastPass's and KeePassXC's CSV exports) into
// `data`. False, with
// the reason, when the file is not in that layout or is damaged, or when
// `source` is none of those layouts.
bool ReadPlainImport(TImportSource source, const QByteArray& content, TImportedData& data,
                     QString& error);

// Whether `source` is one of the layouts ReadPlainImport reads.
bool IsPlainImportSource(TImportSource source);

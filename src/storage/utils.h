#pragma once

#include "filesystem.h"

#include <QLocale>
#include <QString>

// Small helpers several parts of the program share.

TDriveKind GetDriveKind(const QString& path);
// Size in bytes of the file, whatever its attributes; -1 when there is none.
qint32 GetFileSize(const QString& path);
// Deletes every file directly in the folder; what cannot be deleted stays.
void DeleteFilesInFolder(const QString& folder);
// "1,024 Bytes", "1.0 KB", "3.0 GB": strict thresholds, the locale's separators.
QString FormatByteSize(qint64 bytes, const QLocale& locale = QLocale::system());

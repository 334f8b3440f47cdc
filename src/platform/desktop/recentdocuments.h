#pragma once

#include <QDateTime>
#include <QString>

// Adds a file to the desktop's list of recently used documents (the
// freedesktop recently-used.xbel in the XDG data home), or refreshes its
// entry. False when the list cannot be written.
bool AddToRecentDocuments(const QString& path, const QString& mimeType, const QString& application,
                          const QDateTime& when = QDateTime::currentDateTimeUtc());
QString RecentDocumentsFile();

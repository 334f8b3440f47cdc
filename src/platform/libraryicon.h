#pragma once

#include <QByteArrayList>
#include <QString>

// The PNG images of the database-file icon that svdlib carries, smallest
// first; empty when the file carries none.
QByteArrayList ReadLibraryIcons(const QString& libraryFile);

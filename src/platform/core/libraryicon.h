#pragma once

#include <QByteArrayList>
#include <QString>

// The PNG images of the database-file icon that svdlib carries, smallest
// first; empty when the file carries none.
QByteArrayList ReadLibraryIcons(const QString& libraryFile);

// The width of a PNG image whose header says it is square, read from the
// header alone; 0 for anything else (another shape, not a PNG, cut short).
int SquarePngSide(const QByteArray& png);

#pragma once

#include <QString>

// The desktop's trash (the freedesktop.org layout: "files" and "info" in
// the trash folder of the file's own file system, or of the home).

// Moves the file to the trash; where the trash keeps it (a whole path), or
// empty when it could not be moved there.
QString MoveToTrash(const QString& path);

// Puts a file the trash keeps at `inTrash` back as `target`, which must be
// free, and takes its entry out of the trash. False when it is not there
// any more or cannot be moved.
bool TakeFromTrash(const QString& inTrash, const QString& target);

#pragma once

#include <QString>

// Makes the folder `path` with every missing folder above it. Each folder
// made here is the user's alone (0700) whatever the umask; a folder that is
// there already keeps its mode, as it is the user's. True when `path` is a
// folder afterwards.
[[nodiscard]] bool MakePrivateFolder(const QString& path);

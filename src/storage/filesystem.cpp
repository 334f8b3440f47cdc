#include "filesystem.h"

#include "errors.h"

namespace {
TFileSystem* installed = nullptr;
}

TFileSystem& FileSystem()
{
    if (installed == nullptr)
        throw TStorageError("No file system layer is installed");
    return *installed;
}

TFileSystem* InstallFileSystem(TFileSystem* fileSystem)
{
    TFileSystem* previous = installed;
    installed = fileSystem;
    return previous;
}

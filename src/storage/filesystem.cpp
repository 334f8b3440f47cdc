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

QString ChangedElsewhereText()
{
    return QStringLiteral("another program has replaced or changed the file since it was read");
}

void CreatePrivateIfMissing(const QString& path)
{
    QFile file(path);
    // NewOnly: an existing file, or one appearing meanwhile, is left alone.
    if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                  QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        file.close();
}

#include "startup.h"

#include "filesystem.h"
#include "privatefolder.h"

#include <QDir>
#include <QFileInfo>

QString JoinArguments(const QStringList& arguments)
{
    QString joined;
    for (const QString& argument : arguments)
        joined += argument + QLatin1Char(' ');
    return joined.trimmed();
}

bool CheckRequiredFiles(const QString& folder, QString& missing)
{
    for (const char* name : {"strova.dic", "svdlib.so"}) {
        if (!QFileInfo::exists(QDir(folder).filePath(QString::fromLatin1(name)))) {
            missing = QString::fromLatin1(name);
            return false;
        }
    }
    return true;
}

void EnsureEmptyFolder(const QString& folder)
{
    if (folder.isEmpty() || QFileInfo::exists(folder))
        return;
    if (MakePrivateFolder(folder)) {
        // Nothing is ever kept there; hidden has no meaning here.
        try {
            FileSystem().SetReadOnly(folder, true);
        } catch (const std::exception&) {
            // Read-only only guards against accidents; the folder works without it.
            return;
        }
    }
}

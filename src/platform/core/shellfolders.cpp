/*
 * Finds the folders and settings file through Qt's standard paths, and the user through the
 * system's ids. Non-empty folders come back ending in a slash, so a file name can be appended
 * directly.
 */
#include "shellfolders.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <pwd.h>
#include <unistd.h>

namespace {

QString WithDelimiter(const QString& folder)
{
    if (folder.isEmpty())
        return folder;
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

} // namespace

QString PersonalFolder()
{
    return WithDelimiter(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
}

QString AppDataFolder()
{
    return WithDelimiter(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
}

QString DataHome(const QString& programFolder)
{
    const QString folder = WithDelimiter(programFolder);
    // With an empty folder the marker would be looked up in the current directory.
    if (!programFolder.isEmpty() &&
        QFileInfo(folder + QLatin1String(kPortableMarker)).isFile())
        return folder;
    return AppDataFolder();
}

QString UserName()
{
    // Goes by the real user id, whereas RunsAsRoot checks the effective one; USER serves only when
    // the id has no entry.
    if (const passwd* entry = ::getpwuid(::getuid()))
        return QString::fromLocal8Bit(entry->pw_name);
    return qEnvironmentVariable("USER");
}

bool RunsAsRoot()
{
    return ::geteuid() == 0;
}

QString MachineSettingsFile()
{
    QStringList folders = QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation);
    // The first is the user's own; the machine's come after it.
    folders.removeAll(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
    // The first existing file in search order wins; if there is none, the path returned below may
    // not exist.
    for (const QString& folder : folders) {
        const QString file = folder + QStringLiteral("/Strova/strova.ini");
        if (QFileInfo::exists(file))
            return file;
    }
    return QStringLiteral("/etc/xdg/Strova/strova.ini");
}

/*
 * Looks up the user's folders, with a closing slash, and the identity the process runs under.
 */
#include "shellfolders.h"

#include <QDir>
#include <QStandardPaths>

#include <pwd.h>
#include <unistd.h>

namespace {

QString WithDelimiter(const QString& folder)
{
    // An empty folder stays empty: a lone slash would name the root.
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

QString UserName()
{
    if (const passwd* entry = ::getpwuid(::getuid()))
        return QString::fromLocal8Bit(entry->pw_name);
    return qEnvironmentVariable("USER");
}

bool RunsAsRoot()
{
    // The effective id, while UserName goes by the real one; they differ in a setuid program.
    return ::geteuid() == 0;
}

// assoctool: registers the .svd file type for the program in this folder.
//   assoctool SETUP
// As root for every user (the share folder of the installation it is part
// of), otherwise for the user who runs it. Any other first argument, or
// none, does nothing.
#include "association.h"
#include "linuxfilesystem.h"
#include "processsetup.h"
#include "shellfolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

#include <cstdio>

namespace {

const char kUsage[] =
    "Usage: assoctool SETUP\n"
    "Registers the .svd file type (Strova databases) for the strova beside this\n"
    "program: for every user when run as root, else for the user who runs it.\n"
    "Any other argument, or none, does nothing.\n"
    "\n"
    "  -h, --help     shows this text\n"
    "  -V, --version  shows the version\n";

} // namespace

int main(int argc, char* argv[])
{
    if (AnsweredHelpOrVersion(argc, argv, kUsage, "assoctool " STROVA_VERSION "\n"))
        return 0;
    QCoreApplication application(argc, argv);
    TLinuxFileSystem fileSystem;
    InstallFileSystem(&fileSystem);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() < 2 || arguments[1].toUpper() != QLatin1String("SETUP"))
        return 0;
    association::TTarget target;
    if (RunsAsRoot()) {
        // The program folder is <prefix>/lib/strova: <prefix>/share is for everyone.
        target.shareFolder = QDir::cleanPath(QCoreApplication::applicationDirPath() +
                                             QStringLiteral("/../../share"));
        target.forEveryone = true;
    } else {
        target.shareFolder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
        target.configFolder =
            QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    }
    QString error;
    const QString folder = QCoreApplication::applicationDirPath() + QLatin1Char('/');
    if (!association::Write(target, folder, QStringLiteral("strova"), error)) {
        std::fprintf(stderr, "%s\n", error.toLocal8Bit().constData());
        return 1;
    }
    association::Broadcast(target);
    return 0;
}

// strova-cli: the command-line companion over the storage core.

#include "clicommands.h"
#include "linuxfilesystem.h"

#include <QCoreApplication>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("strova-cli"));
    TLinuxFileSystem fileSystem;
    InstallFileSystem(&fileSystem);
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    return RunCommand(arguments);
}

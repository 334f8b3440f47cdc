// strova-cli: the command-line companion over the storage core.

#include "clicommands.h"
#include "linuxfilesystem.h"
#include "processsetup.h"

#include <QCoreApplication>

int main(int argc, char* argv[])
{
    PrepareProcess();
    // The bytes as given, before anything reads them as text.
    QList<QByteArray> arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QByteArray(argv[i]);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("strova-cli"));
    TLinuxFileSystem fileSystem;
    InstallFileSystem(&fileSystem);
    return RunCommand(arguments);
}

// strova: the main program.
#include "main.h"
#include "linuxfilesystem.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Strova"));
    QApplication::setApplicationDisplayName(QStringLiteral("Strova"));
    TLinuxFileSystem fileSystem;
    InstallFileSystem(&fileSystem);

    TfrmStrova frmStrova(QCoreApplication::applicationDirPath());
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    if (!frmStrova.FormCreate(arguments))
        return 1;
    frmStrova.show();
    return app.exec();
}

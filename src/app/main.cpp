// strova: the main program.
#include "main.h"
#include "icons.h"
#include "linuxfilesystem.h"
#include "processsetup.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    PrepareProcess();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Strova"));
    QApplication::setApplicationDisplayName(QStringLiteral("Strova"));
    QApplication::setWindowIcon(ProgramIcon());
    TLinuxFileSystem fileSystem;
    InstallFileSystem(&fileSystem);

    TfrmStrova frmStrova(QCoreApplication::applicationDirPath());
    // The window may be hidden in the tray when the user exits.
    app.setQuitOnLastWindowClosed(false);
    QObject::connect(&frmStrova, &TfrmStrova::Closed, &app, &QApplication::quit,
                     Qt::QueuedConnection);
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    if (!frmStrova.FormCreate(arguments))
        return 1;
    frmStrova.show();
    return app.exec();
}

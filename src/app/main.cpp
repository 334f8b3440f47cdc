// strova: the main program.
#include "autopastecontroller.h"
#include "icons.h"
#include "linuxfilesystem.h"
#include "main.h"
#include "processsetup.h"
#include "quitsignals.h"
#include "requestchannel.h"

#include <QApplication>

#include <cstdio>
#include <string_view>

namespace {

const char kUsage[] =
    "Usage: strova [FILE]\n"
    "  or:  strova --autopaste\n"
    "Opens FILE, a Strova database, in the Strova window; without FILE, what\n"
    "Tools > Options says to open at start.\n"
    "\n"
    "  --autopaste    asks the running Strova to start AutoPaste, as its hot key\n"
    "                 does (for a desktop shortcut where keys cannot be held)\n"
    "  -h, --help     shows this text\n"
    "  -V, --version  shows the version\n"
    "  --             ends the options: `strova -- --help` opens a file named --help\n"
    "\n"
    "strova-cli(1) reads and changes databases on the command line.\n";

} // namespace

int main(int argc, char* argv[])
{
    PrepareProcess();
    // Answered on the terminal: no window, no display needed.
    if (AnsweredHelpOrVersion(argc, argv, kUsage, "strova " STROVA_VERSION "\n"))
        return 0;
    // `strova --autopaste`: asks the running Strova to start AutoPaste, as
    // its hot key does (what a desktop shortcut runs where keys cannot be
    // held for a program).
    if (argc == 2 && std::string_view(argv[1]) == "--autopaste") {
        QCoreApplication app(argc, argv);
        QByteArray answer;
        QString error;
        if (!SendRequest(QLatin1String(TAutoPasteController::kRequestName), "autopaste", answer,
                         error)) {
            std::fprintf(stderr, "strova: %s.\n", qPrintable(error));
            return 1;
        }
        if (answer != "ok") {
            std::fprintf(stderr, "strova: %s.\n",
                         answer.startsWith("refused ") ? answer.mid(8).constData() : answer.constData());
            return 1;
        }
        return 0;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Strova"));
    QApplication::setApplicationDisplayName(QStringLiteral("Strova"));
    QApplication::setWindowIcon(ProgramIcon());
    TLinuxFileSystem fileSystem;
    InstallFileSystem(&fileSystem);
    // `kill`, a terminal's hang-up or Ctrl+C end the program as the end of
    // the desktop session does.
    TQuitSignals quitSignals;

    TfrmStrova frmStrova(QCoreApplication::applicationDirPath());
    QObject::connect(&quitSignals, &TQuitSignals::Received, &frmStrova, &TfrmStrova::EndSession);
    // The window may be hidden in the tray when the user exits.
    app.setQuitOnLastWindowClosed(false);
    QObject::connect(&frmStrova, &TfrmStrova::Closed, &app, &QApplication::quit,
                     Qt::QueuedConnection);
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    if (!arguments.isEmpty() && arguments.first() == QLatin1String("--"))
        arguments.removeFirst();
    if (!frmStrova.FormCreate(arguments))
        return 1;
    frmStrova.show();
    return app.exec();
}

#include "processsetup.h"

#include <QByteArray>
#include <QtGlobal>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

// Decrypted records and the password live in this process's memory: no
// other process of the user may read it (ptrace, /proc/PID/mem) and a crash
// leaves no core file holding it.
void KeepMemoryPrivate()
{
#ifndef NDEBUG
    // Debug builds only: a developer's debugger or core file.
    const char* allow = std::getenv("STROVA_ALLOW_DEBUGGING");
    if (allow && *allow && *allow != '0')
        return;
#endif
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    const rlimit none{0, 0};
    ::setrlimit(RLIMIT_CORE, &none);
}

} // namespace

void PrepareProcess()
{
    KeepMemoryPrivate();
    const mode_t inherited = ::umask(077);
    ::umask(inherited | 077);
    std::signal(SIGXFSZ, SIG_IGN);
}

bool AnsweredHelpOrVersion(int argc, char* argv[], const char* usage, const char* version)
{
    if (argc != 2)
        return false;
    const std::string_view option(argv[1]);
    const char* answer = option == "-h" || option == "--help"      ? usage
                         : option == "-V" || option == "--version" ? version
                                                                   : nullptr;
    if (answer)
        std::fputs(answer, stdout);
    return answer != nullptr;
}

void StartNoSessionBus()
{
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return;
    // The user's bus at its usual place is found without the variable.
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    struct stat there
    {};
    if (!runtime.isEmpty() && ::stat((runtime + "/bus").constData(), &there) == 0 &&
        S_ISSOCK(there.st_mode))
        return;
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/no-session-bus");
}

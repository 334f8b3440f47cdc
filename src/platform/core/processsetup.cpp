#include "processsetup.h"

#include <csignal>
#include <sys/stat.h>

void PrepareProcess()
{
    const mode_t inherited = ::umask(077);
    ::umask(inherited | 077);
    std::signal(SIGXFSZ, SIG_IGN);
}

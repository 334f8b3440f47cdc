// Starts a program as an unprivileged user (the caller's, or "nobody" when
// run as root) and tries to read its memory from outside, as another
// process of that user would: PTRACE_ATTACH and /proc/PID/mem. Prints one
// finding per line:
//   dumpable=no|yes  attach=allowed|refused  mem=allowed|refused  core=<soft limit>
//   running=yes|no
// Usage: hardening_probe <milliseconds to wait for it> <program> [arguments...]
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <string>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace {

constexpr uid_t kNobody = 65534;

void Sleep(long milliseconds)
{
    const timespec pause{milliseconds / 1000, (milliseconds % 1000) * 1000000L};
    nanosleep(&pause, nullptr);
}

// A process that is not dumpable has its private /proc entries owned by
// root (its directory keeps the user's, for tools that stat it).
bool OwnedByRoot(pid_t pid)
{
    struct stat status{};
    const std::string path = "/proc/" + std::to_string(pid) + "/environ";
    return ::stat(path.c_str(), &status) == 0 && status.st_uid == 0;
}

std::string CoreLimit(pid_t pid)
{
    const std::string path = "/proc/" + std::to_string(pid) + "/limits";
    FILE* limits = std::fopen(path.c_str(), "r");
    if (!limits)
        return "unknown";
    char line[512];
    std::string found = "unknown";
    while (std::fgets(line, sizeof line, limits)) {
        if (std::strncmp(line, "Max core file size", 18) == 0) {
            char soft[64] = {};
            if (std::sscanf(line + 18, "%63s", soft) == 1)
                found = soft;
        }
    }
    std::fclose(limits);
    return found;
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <wait-ms> <program> [arguments...]\n", argv[0]);
        return 2;
    }
    const long wait = std::atol(argv[1]);
    // A core limit as high as may be, so that the program's own shows.
    rlimit core{};
    ::getrlimit(RLIMIT_CORE, &core);
    core.rlim_cur = core.rlim_max = ::getuid() == 0 ? RLIM_INFINITY : core.rlim_max;
    ::setrlimit(RLIMIT_CORE, &core);
    if (::getuid() == 0 &&
        (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) {
        std::perror("dropping to nobody");
        return 2;
    }
    int failed[2];
    if (::pipe2(failed, O_CLOEXEC) != 0)
        return 2;
    // The program is this process's child: whatever ptrace scope the
    // kernel enforces, only dumpability can refuse the attach.
    const pid_t child = ::fork();
    if (child == 0) {
        ::execv(argv[2], argv + 2);
        const int error = errno;
        (void)::write(failed[1], &error, sizeof error);
        ::_exit(127);
    }
    ::close(failed[1]);
    int error = 0;
    if (::read(failed[0], &error, sizeof error) == ssize_t(sizeof error)) {
        std::printf("exec=failed %s\n", std::strerror(error));
        return 3;
    }
    bool hidden = false;
    for (long waited = 0; waited < wait && !hidden; waited += 50) {
        hidden = OwnedByRoot(child);
        if (!hidden)
            Sleep(50);
        if (::waitpid(child, nullptr, WNOHANG) == child) {
            std::printf("exited\n");
            return 4;
        }
    }
    std::printf("dumpable=%s\n", hidden ? "no" : "yes");
    if (::ptrace(PTRACE_ATTACH, child, nullptr, nullptr) == 0) {
        std::printf("attach=allowed\n");
        ::waitpid(child, nullptr, __WALL);
        ::ptrace(PTRACE_DETACH, child, nullptr, nullptr);
    } else {
        std::printf("attach=refused\n");
    }
    const std::string mem = "/proc/" + std::to_string(child) + "/mem";
    const int memory = ::open(mem.c_str(), O_RDONLY);
    std::printf("mem=%s\n", memory >= 0 ? "allowed" : "refused");
    if (memory >= 0)
        ::close(memory);
    std::printf("core=%s\n", CoreLimit(child).c_str());
    // What was tried was tried on the program at work, not on its remains.
    std::printf("running=%s\n", ::waitpid(child, nullptr, WNOHANG) == 0 ? "yes" : "no");
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    return 0;
}

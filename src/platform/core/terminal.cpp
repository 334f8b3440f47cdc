#include "terminal.h"

#include <csignal>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace {

// The terminal of the prompt under way, for the signal handlers: its
// settings before the prompt, and with echo off. Set before the handlers
// are installed and read only by them.
volatile sig_atomic_t g_fd = -1;
termios g_saved{};
termios g_quiet{};
// The prompt, said again on resuming (the shell has written since).
char g_prompt[512];
std::size_t g_promptLength = 0;

// Signals that end the program, and those that stop it.
constexpr int kEnding[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr int kStopping[] = {SIGTSTP};

struct sigaction g_previous[NSIG];

bool InForeground(int fd)
{
    return ::tcgetpgrp(fd) == ::getpgrp();
}

// The terminal gets its settings back before the program ends: a shell
// that does not restore them (dash) would be left without echo.
void OnEnding(int signal)
{
    const int fd = g_fd;
    if (fd >= 0)
        ::tcsetattr(fd, TCSANOW, &g_saved);
    ::sigaction(signal, &g_previous[signal], nullptr);
    ::raise(signal); // delivered as soon as this handler returns
}

// Stopped with the terminal's settings back; on resuming in the
// foreground, echo goes off again, whatever the shell set meanwhile.
void OnStop(int signal)
{
    const int fd = g_fd;
    if (fd >= 0)
        ::tcsetattr(fd, TCSANOW, &g_saved);
    struct sigaction stop
    {};
    stop.sa_handler = SIG_DFL;
    struct sigaction mine
    {};
    ::sigaction(signal, &stop, &mine);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(signal); // stops here until continued
    ::sigprocmask(SIG_BLOCK, &only, nullptr);
    ::sigaction(signal, &mine, nullptr);
    if (fd >= 0 && InForeground(fd))
        ::tcsetattr(fd, TCSANOW, &g_quiet);
}

void OnContinue(int)
{
    const int fd = g_fd;
    if (fd >= 0 && InForeground(fd)) {
        ::tcsetattr(fd, TCSANOW, &g_quiet);
        [[maybe_unused]] const auto written = ::write(fd, g_prompt, g_promptLength);
    }
}

// Holds the handlers for the time of a prompt without echo. A signal the
// program ignored stays ignored.
class TQuietPrompt
{
public:
    TQuietPrompt(int fd, const termios& saved, const termios& quiet, const QByteArray& prompt)
    {
        g_promptLength = std::min(std::size_t(prompt.size()), sizeof g_prompt);
        std::copy_n(prompt.constData(), g_promptLength, g_prompt);
        g_saved = saved;
        g_quiet = quiet;
        g_fd = fd;
        struct sigaction action
        {};
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        auto install = [&](int signal, void (*handler)(int)) {
            struct sigaction previous
            {};
            ::sigaction(signal, nullptr, &previous);
            if (previous.sa_handler == SIG_IGN)
                return;
            action.sa_handler = handler;
            ::sigaction(signal, &action, &g_previous[signal]);
            m_installed.push_back(signal);
        };
        for (const int signal : kEnding)
            install(signal, OnEnding);
        for (const int signal : kStopping)
            install(signal, OnStop);
        install(SIGCONT, OnContinue);
    }
    ~TQuietPrompt()
    {
        for (const int signal : m_installed)
            ::sigaction(signal, &g_previous[signal], nullptr);
        g_fd = -1;
    }
    TQuietPrompt(const TQuietPrompt&) = delete;
    TQuietPrompt& operator=(const TQuietPrompt&) = delete;

private:
    std::vector<int> m_installed;
};

bool ReadFromTerminal(const QString& prompt, QString& answer, bool echo, bool lines = false)
{
    const int fd = ::open("/dev/tty", O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return false;
    termios saved{};
    const bool isTerminal = tcgetattr(fd, &saved) == 0;
    std::string line;
    bool gotAny = false;
    const QByteArray promptBytes = prompt.toUtf8();
    {
        std::optional<TQuietPrompt> quietPrompt;
        if (isTerminal && !echo) {
            termios quiet = saved;
            quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
            quiet.c_lflag |= ECHONL;
            // Before echo goes off: a signal from then on finds its way back.
            quietPrompt.emplace(fd, saved, quiet, promptBytes);
            tcsetattr(fd, TCSAFLUSH, &quiet);
        }
        [[maybe_unused]] const auto written =
            ::write(fd, promptBytes.constData(), promptBytes.size());
        // Lines are read in one go, echo staying as it is: switching it
        // again would throw away what was typed ahead.
        char c;
        std::size_t lineStart = 0;
        while (::read(fd, &c, 1) == 1) {
            gotAny = true;
            if (c != '\n') {
                line.push_back(c);
                continue;
            }
            if (!lines)
                break;
            if (line.compare(lineStart, std::string::npos, ".") == 0 ||
                line.compare(lineStart, std::string::npos, ".\r") == 0) {
                line.resize(lineStart ? lineStart - 1 : 0);
                break;
            }
            line.push_back('\n');
            lineStart = line.size();
        }
        if (lines && !line.empty() && line.back() == '\n')
            line.pop_back();
        if (isTerminal && !echo)
            tcsetattr(fd, TCSAFLUSH, &saved);
    }
    ::close(fd);
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    answer = QString::fromUtf8(line.data(), qsizetype(line.size()));
    // Leave no copy of a secret behind in this buffer.
    std::fill(line.begin(), line.end(), '\0');
    return gotAny && isTerminal;
}

} // namespace

bool ReadSecretFromTerminal(const QString& prompt, QString& secret)
{
    return ReadFromTerminal(prompt, secret, false);
}

bool AskOnTerminal(const QString& question, QString& answer)
{
    return ReadFromTerminal(question, answer, true);
}

bool StandardInputIsTerminal()
{
    return ::isatty(STDIN_FILENO) == 1;
}

bool ReadLinesFromTerminal(const QString& prompt, QString& text, bool echo)
{
    return ReadFromTerminal(prompt, text, echo, true);
}

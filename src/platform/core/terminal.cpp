/*
 * Prompts on /dev/tty instead of the standard streams, so redirected input or output does not
 * affect the question. Both public functions go through ReadFromTerminal and differ only in
 * whether echo stays on.
 */
#include "terminal.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <string>

namespace {

bool ReadFromTerminal(const QString& prompt, QString& answer, bool echo)
{
    const int fd = ::open("/dev/tty", O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return false;
    termios saved{};
    const bool isTerminal = tcgetattr(fd, &saved) == 0;
    if (isTerminal && !echo) {
        // Only the local echo flag goes. ECHONL still shows the newline of Enter, and TCSAFLUSH
        // drops keys typed before the prompt.
        termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        quiet.c_lflag |= ECHONL;
        tcsetattr(fd, TCSAFLUSH, &quiet);
    }
    const QByteArray promptBytes = prompt.toUtf8();
    [[maybe_unused]] const auto written = ::write(fd, promptBytes.constData(), promptBytes.size());
    std::string line;
    char c;
    bool gotAny = false;
    while (::read(fd, &c, 1) == 1) {
        gotAny = true;
        if (c == '\n')
            break;
        line.push_back(c);
    }
    if (isTerminal && !echo)
        tcsetattr(fd, TCSAFLUSH, &saved);
    ::close(fd);
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    answer = QString::fromUtf8(line.data(), qsizetype(line.size()));
    // Leave no copy of a secret behind in this buffer.
    std::fill(line.begin(), line.end(), '\0');
    // A bare Enter counts as an answer, an empty one; end of input before the first byte does not.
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

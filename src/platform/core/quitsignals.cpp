/*
 * Turns quit signals into the Qt signal Received: the handler Note writes the number to a pipe,
 * and a notifier on its other end has Read emit it from the event loop.
 */
#include "quitsignals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int kQuitSignals[] = {SIGTERM, SIGHUP, SIGINT};

// A signal handler may do almost nothing: it writes the signal's number
// into a pipe, which the event loop reads.
int quitPipe[2] = {-1, -1};

void Note(int number)
{
    // The handler can run between a failed call and the code that reads its errno.
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(number);
    [[maybe_unused]] const ssize_t written = ::write(quitPipe[1], &byte, 1);
    errno = saved;
}

} // namespace

TQuitSignals::TQuitSignals(QObject* parent) : QObject(parent)
{
    // While another instance holds the pipe, this one gets no notifier, and its destructor then
    // changes nothing.
    if (quitPipe[0] >= 0 || ::pipe2(quitPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    m_notifier = new QSocketNotifier(quitPipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TQuitSignals::Read);
    struct sigaction action
    {};
    action.sa_handler = Note;
    ::sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int number : kQuitSignals)
        ::sigaction(number, &action, nullptr);
}

TQuitSignals::~TQuitSignals()
{
    if (!m_notifier)
        return;
    // Handlers go first, so that none writes to a closed pipe.
    for (const int number : kQuitSignals)
        std::signal(number, SIG_DFL);
    delete m_notifier;
    ::close(quitPipe[0]);
    ::close(quitPipe[1]);
    quitPipe[0] = quitPipe[1] = -1;
}

void TQuitSignals::Read()
{
    unsigned char byte = 0;
    // The pipe does not block, so the loop ends once it is empty.
    while (::read(quitPipe[0], &byte, 1) == 1)
        emit Received(byte);
}

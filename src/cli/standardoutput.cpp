/*
 * Writes standard output unbuffered and remembers the first error. After a failed write the later
 * ones are refused, and Finish reports the remembered error or the one from closing, so it has to
 * come after all output.
 */
#include "standardoutput.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

TStandardOutput::TStandardOutput()
{
    open(QIODevice::WriteOnly | QIODevice::Unbuffered);
}

qint64 TStandardOutput::writeData(const char* data, qint64 size)
{
    if (m_failure != 0)
        return -1; // nothing after a gap
    qint64 done = 0;
    while (done < size) {
        const ssize_t written = ::write(STDOUT_FILENO, data + done, size_t(size - done));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            m_failure = errno;
            setErrorString(QString::fromLocal8Bit(std::strerror(m_failure)));
            return -1;
        }
        // The system may take less than asked: of 10 bytes with 4 written, the next round offers
        // 6.
        done += written;
    }
    return size;
}

QString TStandardOutput::Finish()
{
    // EBADF means the descriptor was not open to begin with, which is no lost output.
    if (m_failure == 0 && ::close(STDOUT_FILENO) != 0 && errno != EBADF)
        m_failure = errno;
    else if (m_failure != 0)
        ::close(STDOUT_FILENO);
    // The descriptor stays taken, so that nothing opened later becomes
    // standard output by chance.
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    // When open already returned the standard output number, closing it would undo the work.
    if (null >= 0 && null != STDOUT_FILENO) {
        ::dup2(null, STDOUT_FILENO);
        ::close(null);
    }
    return m_failure == 0 ? QString() : QString::fromLocal8Bit(std::strerror(m_failure));
}

TStandardOutput& Output()
{
    static TStandardOutput output;
    return output;
}

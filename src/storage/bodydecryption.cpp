#include "bodydecryption.h"

#include "securebuffer.h"

#include <QThread>

#include <algorithm>
#include <cstring>
#include <system_error>

namespace {

// A multiple of the cipher block; small enough that the parser soon has work.
constexpr qsizetype kPiece = 128 * 1024;
// Below this a thread costs more than it saves.
constexpr qsizetype kThreadFrom = 1024 * 1024;

} // namespace

TBodyDecryption::TBodyDecryption(char* data, qsizetype size, const QByteArray& password,
                                 const char* source)
    : m_data(data), m_source(source), m_size(std::max<qsizetype>(size, 0))
{
    if (password.isEmpty()) {
        if (m_source && m_size > 0)
            std::memcpy(m_data, m_source, std::size_t(m_size));
        m_done = m_size;
        return;
    }
    m_key = rc6::PrepareKey(password);
    // On one core the thread would only take turns with the parser.
    if (m_size >= kThreadFrom && QThread::idealThreadCount() > 1) {
        try {
            m_thread = std::thread(&TBodyDecryption::Run, this);
            return;
        } catch (const std::system_error&) {
            // No thread to be had: done here, at once.
        }
    }
    Decrypt(0, m_size);
    m_done = m_size;
}

TBodyDecryption::~TBodyDecryption()
{
    if (m_thread.joinable()) {
        m_stop = true;
        m_thread.join();
    }
    WipeBytes(&m_key, sizeof m_key);
}

void TBodyDecryption::Decrypt(qsizetype from, qsizetype to)
{
    if (m_source && to > from)
        std::memcpy(m_data + from, m_source + from, std::size_t(to - from));
    // Whole blocks only: a tail shorter than a block stays as it is.
    const std::size_t blocks = std::size_t(to - from) / rc6::kBlockSize;
    rc6::DecryptBlocks(m_key, reinterpret_cast<unsigned char*>(m_data + from), blocks);
}

void TBodyDecryption::Run()
{
    for (qsizetype from = 0; from < m_size && !m_stop.load(std::memory_order_relaxed);) {
        const qsizetype to = std::min(from + kPiece, m_size);
        Decrypt(from, to);
        m_done.store(to, std::memory_order_release);
        m_done.notify_all();
        from = to;
    }
}

qsizetype TBodyDecryption::WaitFor(qsizetype end)
{
    qsizetype done = m_done.load(std::memory_order_acquire);
    while (done < std::min(end, m_size)) {
        m_done.wait(done, std::memory_order_acquire);
        done = m_done.load(std::memory_order_acquire);
    }
    return done;
}

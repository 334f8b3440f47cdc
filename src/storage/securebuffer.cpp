#include "securebuffer.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <sys/mman.h>

std::function<void(const char*, qsizetype)> TSecureBuffer::ReleaseHook;

TSecureBuffer::TSecureBuffer(qsizetype size, TLock when)
{
    const std::size_t bytes = size > 0 ? std::size_t(size) : 0;
    char* data = static_cast<char*>(std::malloc(bytes > 0 ? bytes : 1));
    if (!data)
        throw std::bad_alloc();
    m_data = data;
    m_size = qsizetype(bytes);
    if (when == TLock::Now)
        Lock();
}

void TSecureBuffer::Lock()
{
    // Best effort: a lock over RLIMIT_MEMLOCK is refused, and the bytes
    // are still cleared. GCC takes mlock's const pointer for a read of the
    // fresh bytes.
    if (m_locked || m_size == 0)
        return;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
    m_locked = ::mlock(m_data, std::size_t(m_size)) == 0;
#pragma GCC diagnostic pop
}

TSecureBuffer::~TSecureBuffer()
{
    WipeBytes(m_data, std::size_t(m_size));
    if (ReleaseHook)
        ReleaseHook(m_data, m_size);
    if (m_locked)
        ::munlock(m_data, std::size_t(m_size));
    std::free(m_data);
}

void WipeBytes(void* data, std::size_t size)
{
    if (data && size > 0)
        ::explicit_bzero(data, size);
}

void WipeOwned(QByteArray& bytes)
{
    if (bytes.isEmpty() || !bytes.isDetached())
        return;
    WipeBytes(bytes.data(), std::size_t(bytes.size()));
}

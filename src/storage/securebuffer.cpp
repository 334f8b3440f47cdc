/*
 * Holds sensitive bytes in locked memory where possible and clears them before release.
 */
#include "securebuffer.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <sys/mman.h>

std::function<void(const char*, qsizetype)> TSecureBuffer::ReleaseHook;

TSecureBuffer::TSecureBuffer(qsizetype size) : m_size(size > 0 ? size : 0)
{
    // At least one byte is requested, because malloc(0) may return null and would pass for a
    // failure.
    m_data = static_cast<char*>(std::malloc(std::size_t(m_size > 0 ? m_size : 1)));
    if (!m_data)
        throw std::bad_alloc();
    // Best effort: a lock over RLIMIT_MEMLOCK is refused, and the bytes
    // are still cleared.
    m_locked = m_size > 0 && ::mlock(m_data, std::size_t(m_size)) == 0;
}

TSecureBuffer::~TSecureBuffer()
{
    // Cleared while still locked, so the plain bytes cannot be swapped out in between.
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
    // On a shared array data() would detach, and only the new copy would be cleared.
    if (bytes.isEmpty() || !bytes.isDetached())
        return;
    WipeBytes(bytes.data(), std::size_t(bytes.size()));
}

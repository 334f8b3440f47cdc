#include "securebuffer.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <sys/mman.h>

std::function<void(const char*, qsizetype)> TSecureBuffer::ReleaseHook;

namespace {

constexpr std::size_t kHugePage = std::size_t(2) << 20;

// A large buffer is mapped on its own, on 2 MiB pages where the system gives
// them: a database body of 25 MiB then costs a dozen page faults instead of
// six thousand. It is also left out of core dumps.
char* MapLarge(std::size_t bytes, std::size_t& mapped)
{
    mapped = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    const std::size_t reserved = mapped + kHugePage;
    void* area =
        ::mmap(nullptr, reserved, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (area == MAP_FAILED)
        return nullptr;
    // Aligned to a huge page; what is before and after goes back.
    const auto start = reinterpret_cast<std::uintptr_t>(area);
    const std::uintptr_t aligned = (start + kHugePage - 1) / kHugePage * kHugePage;
    if (aligned > start)
        ::munmap(area, aligned - start);
    if (const std::size_t tail = start + reserved - (aligned + mapped); tail > 0)
        ::munmap(reinterpret_cast<void*>(aligned + mapped), tail);
    char* data = reinterpret_cast<char*>(aligned);
    ::madvise(data, mapped, MADV_HUGEPAGE); // a hint: small pages otherwise
    ::madvise(data, mapped, MADV_DONTDUMP);
    return data;
}

} // namespace

void PreferLargePages(void* data, qsizetype size)
{
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t first = (start + kHugePage - 1) / kHugePage * kHugePage;
    const std::uintptr_t end =
        (start + std::uintptr_t(qMax<qsizetype>(size, 0))) / kHugePage * kHugePage;
    if (end > first)
        ::madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
}

TSecureBuffer::TSecureBuffer(qsizetype size, TLock when)
{
    const std::size_t bytes = size > 0 ? std::size_t(size) : 0;
    char* data = bytes >= kHugePage ? MapLarge(bytes, m_mapped) : nullptr;
    if (!data) {
        m_mapped = 0;
        data = static_cast<char*>(std::malloc(bytes > 0 ? bytes : 1));
    }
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
    if (m_mapped > 0)
        ::munmap(m_data, m_mapped);
    else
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

#pragma once

#include <QByteArray>

#include <functional>

// Memory for decrypted bytes: kept out of swap where the process may lock
// its pages (silently not where it may not), and overwritten with zeros
// before it is freed.
class TSecureBuffer
{
public:
    // When to lock the pages: at once, or by Lock() once they hold bytes.
    enum class TLock
    {
        Now,
        Later
    };
    explicit TSecureBuffer(qsizetype size, TLock when = TLock::Now);
    ~TSecureBuffer();
    TSecureBuffer(const TSecureBuffer&) = delete;
    TSecureBuffer& operator=(const TSecureBuffer&) = delete;

    char* data() { return m_data; }
    const char* data() const { return m_data; }
    qsizetype size() const { return m_size; }
    // Locks the pages of a buffer made with TLock::Later. Locking fresh
    // memory first faults in every page only for a read to fill it again;
    // locked after the read, the pages are there already. Call it before
    // anything secret is written into the buffer.
    void Lock();

    // For tests: hears of each buffer's bytes once they are cleared, just
    // before they are freed.
    static std::function<void(const char* data, qsizetype size)> ReleaseHook;

private:
    char* m_data = nullptr;
    qsizetype m_size = 0;
    // The length of the mapping of a large buffer; 0 for one from malloc.
    std::size_t m_mapped = 0;
    bool m_locked = false;
};

// Asks for 2 MiB pages under the part of a large buffer they fit in, before
// it is first written: far fewer page faults. Only a hint.
void PreferLargePages(void* data, qsizetype size);

// Overwrites the bytes with zeros in a way the compiler keeps.
void WipeBytes(void* data, std::size_t size);
// Zeros the bytes `bytes` holds when it alone owns them (not a view into
// other memory, not shared with another copy).
void WipeOwned(QByteArray& bytes);

// Zeros a secret kept in a local when the scope ends, however it ends.
class TWipeOnExit
{
public:
    explicit TWipeOnExit(QByteArray& bytes) : m_bytes(bytes) {}
    ~TWipeOnExit() { WipeOwned(m_bytes); }
    TWipeOnExit(const TWipeOnExit&) = delete;
    TWipeOnExit& operator=(const TWipeOnExit&) = delete;

private:
    QByteArray& m_bytes;
};

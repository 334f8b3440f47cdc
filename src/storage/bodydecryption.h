#pragma once

#include "rc6.h"

#include <QByteArray>

#include <atomic>
#include <thread>

// Decrypts a database body in place on a thread of its own while the caller
// parses the part already done, so that reading a large database costs
// little more than the cipher pass. A small body is decrypted at once. With
// a `source`, each piece is copied from there first, on the same thread.
class TBodyDecryption
{
public:
    // `data` (and `source`, `size` bytes) must outlive this object. No
    // password: the body is plain.
    TBodyDecryption(char* data, qsizetype size, const QByteArray& password,
                    const char* source = nullptr);
    // Stops the thread: what was not asked for by then stays encrypted.
    ~TBodyDecryption();
    TBodyDecryption(const TBodyDecryption&) = delete;
    TBodyDecryption& operator=(const TBodyDecryption&) = delete;

    // Waits until the bytes before `end` are decrypted; returns how many are.
    qsizetype WaitFor(qsizetype end);

private:
    void Decrypt(qsizetype from, qsizetype to);
    void Run();

    char* m_data;
    const char* m_source;
    qsizetype m_size;
    rc6::TKeyTable m_key{};
    std::atomic<qsizetype> m_done{0};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

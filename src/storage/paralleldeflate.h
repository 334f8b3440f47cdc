#pragma once

#include <QByteArray>
#include <QThreadPool>

#include <deque>
#include <functional>
#include <memory>
#include <vector>

// One zlib stream (level 9) made on several threads: the source comes in
// pieces, each compressed on its own with the 32 KiB before it as its
// dictionary and ended on a byte boundary (a sync flush; the last with the
// final block), so that the pieces joined are a single valid stream any
// inflate reads. The bytes come out in order, on the caller's thread, as
// soon as they are final. Memory stays within a fixed budget whatever the
// machine: at most two pieces per thread and kMaxInFlight in all are in
// flight, on at most as many threads.
class TParallelDeflate
{
public:
    static constexpr int kMaxInFlight = 8;
    // `sink` hears the stream's bytes in order. By default as many threads
    // as the application's pool allows.
    using TSink = std::function<void(const char* data, qsizetype size)>;
    explicit TParallelDeflate(TSink sink,
                              int threads = QThreadPool::globalInstance()->maxThreadCount());
    // Waits for the pieces still being compressed, and drops them.
    ~TParallelDeflate();
    TParallelDeflate(const TParallelDeflate&) = delete;
    TParallelDeflate& operator=(const TParallelDeflate&) = delete;

    // The next piece of the source; `last` ends the stream, and everything
    // left is handed to the sink before this returns. Throws TStorageError
    // when the compressor fails.
    void Add(QByteArray piece, bool last);
    // A buffer of `size` bytes for a piece, one a delivered piece left when
    // there is one.
    QByteArray TakeBuffer(qsizetype size);

private:
    struct TJob;
    // Hands the oldest piece's bytes to the sink, waiting for them.
    void DeliverOldest();

    TSink m_sink;
    int m_inFlight;
    QByteArray m_previous; // the piece before, for the next one's dictionary
    unsigned long m_adler;
    bool m_started = false;
    std::deque<std::shared_ptr<TJob>> m_jobs;
    std::vector<QByteArray> m_freeInputs;
    std::vector<QByteArray> m_freeOutputs;
    // Last: destroyed first, it waits for its running jobs.
    QThreadPool m_pool;
};

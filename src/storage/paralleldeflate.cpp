#include "paralleldeflate.h"

#include "errors.h"

#include <algorithm>
#include <future>
#include <vector>
#include <zlib.h>

namespace {

constexpr qsizetype kWindow = 32 * 1024;
// The zlib header of a level-9 stream with the default window.
constexpr char kHeader[2] = {0x78, char(0xDA)};

// Each worker thread keeps one compressor and resets it for each piece:
// setting one up costs more than a small piece's work.
struct TThreadDeflater
{
    z_stream zip{};
    bool ready = false;
    ~TThreadDeflater()
    {
        if (ready)
            deflateEnd(&zip);
    }
};

z_stream& ThreadDeflater()
{
    thread_local TThreadDeflater deflater;
    if (!deflater.ready) {
        // Negative window bits give raw deflate data: the header and checksum belong to the whole
        // stream, and Add writes them once.
        if (deflateInit2(&deflater.zip, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            throw TStorageError("The compressor cannot start");
        deflater.ready = true;
    } else if (deflateReset(&deflater.zip) != Z_OK) {
        throw TStorageError("The compressor failed");
    }
    return deflater.zip;
}

// One piece as raw deflate data ending on a byte boundary, into `output`.
void DeflatePiece(const QByteArray& input, const QByteArray& dictionary, bool last,
                  QByteArray& output)
{
    z_stream& zip = ThreadDeflater();
    if (!dictionary.isEmpty() &&
        deflateSetDictionary(&zip, reinterpret_cast<const Bytef*>(dictionary.constData()),
                             uInt(dictionary.size())) != Z_OK)
        throw TStorageError("The compressor failed");
    // Room for the worst case; QByteArray leaves it untouched, so only the
    // pages the compressor writes are taken from the system.
    output.resize(qsizetype(deflateBound(&zip, uLong(input.size()))) + 64);
    zip.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.constData()));
    zip.avail_in = uInt(input.size());
    qsizetype made = 0;
    for (;;) {
        zip.next_out = reinterpret_cast<Bytef*>(output.data() + made);
        zip.avail_out = uInt(output.size() - made);
        const int status = deflate(&zip, last ? Z_FINISH : Z_SYNC_FLUSH);
        if (status == Z_STREAM_ERROR)
            throw TStorageError("The compressor failed");
        made = output.size() - zip.avail_out;
        // A flush is complete when it left room behind; the end, when said.
        if (last ? status == Z_STREAM_END : zip.avail_out > 0)
            break;
        output.resize(output.size() * 2);
    }
    output.resize(made);
}

} // namespace

struct TParallelDeflate::TJob
{
    QByteArray input;
    QByteArray dictionary;
    bool last = false;
    QByteArray output;
    std::promise<void> result;
    // Must stay below `result`: members are initialised in declaration order.
    std::future<void> ready = result.get_future();
};

TParallelDeflate::TParallelDeflate(TSink sink, int threads)
    : m_sink(std::move(sink)), m_adler(adler32(0, nullptr, 0))
{
    // Each thread keeps a compressor; more threads than pieces would only
    // add compressors.
    const int used = std::clamp(threads, 1, kMaxInFlight);
    m_inFlight = std::min(2 * used, kMaxInFlight);
    m_pool.setMaxThreadCount(used);
}

TParallelDeflate::~TParallelDeflate()
{
    m_pool.waitForDone();
}

void TParallelDeflate::Add(QByteArray piece, bool last)
{
    if (!m_started) {
        m_sink(kHeader, 2);
        m_started = true;
    }
    // The checksum covers the uncompressed bytes, so it is taken before `piece` is moved away.
    m_adler = adler32(m_adler, reinterpret_cast<const Bytef*>(piece.constData()), uInt(piece.size()));
    auto job = std::make_shared<TJob>();
    job->dictionary = m_previous.right(kWindow);
    job->last = last;
    job->input = std::move(piece);
    if (!m_freeOutputs.empty()) {
        job->output = std::move(m_freeOutputs.back());
        m_freeOutputs.pop_back();
    }
    m_previous = job->input;
    // The lambda holds its own reference, so the job outlives its place in the queue.
    m_pool.start([job] {
        try {
            DeflatePiece(job->input, job->dictionary, job->last, job->output);
            job->result.set_value();
        } catch (...) {
            job->result.set_exception(std::current_exception());
        }
    });
    m_jobs.push_back(std::move(job));
    // With 4 threads the limit is 8, so Add returns with at most 7 jobs queued; the last piece
    // empties the queue.
    while (int(m_jobs.size()) >= m_inFlight || (last && !m_jobs.empty()))
        DeliverOldest();
    if (last) {
        const char trailer[4] = {char(m_adler >> 24), char(m_adler >> 16), char(m_adler >> 8),
                                 char(m_adler)};
        m_sink(trailer, 4);
    }
}

QByteArray TParallelDeflate::TakeBuffer(qsizetype size)
{
    QByteArray buffer;
    if (!m_freeInputs.empty()) {
        buffer = std::move(m_freeInputs.back());
        m_freeInputs.pop_back();
    }
    // A reused buffer still holds old bytes, so the caller must fill all of it.
    buffer.resize(size);
    return buffer;
}

void TParallelDeflate::DeliverOldest()
{
    const std::shared_ptr<TJob> job = m_jobs.front();
    m_jobs.pop_front();
    job->ready.get(); // rethrows the worker's failure
    m_sink(job->output.constData(), job->output.size());
    // The buffers serve the next pieces: no new pages for each.
    m_freeOutputs.push_back(std::move(job->output));
    QByteArray input = std::move(job->input);
    if (input.isDetached())
        m_freeInputs.push_back(std::move(input));
}

/*
 * Encrypts and decrypts data in 16-byte blocks, in memory or through a QIODevice. PrepareKey turns
 * a key text into a key table, which ProcessBuffer and Pump hand to a block function along with
 * the data. The block functions ask Unit which vector code to run, then give the blocks it left to
 * the scalar code. No block depends on another, so where that split falls does not matter as long
 * as all paths compute the same bytes. The processor check is made once and shared by all calls.
 */
#include "rc6.h"

#include <QIODevice>
#include <QtEndian>

#include <algorithm>
#include <bit>
#include <vector>

namespace rc6::detail {
// Each returns how many blocks it did, counted from the start of `data`. The callers give the rest
// to the scalar code, so the result must not exceed `blocks`.
std::size_t EncryptBlocksAvx2(const uint32_t* S, unsigned char* data, std::size_t blocks);
std::size_t DecryptBlocksAvx2(const uint32_t* S, unsigned char* data, std::size_t blocks);
std::size_t EncryptBlocksAvx512(const uint32_t* S, unsigned char* data, std::size_t blocks);
std::size_t DecryptBlocksAvx512(const uint32_t* S, unsigned char* data, std::size_t blocks);
} // namespace rc6::detail

namespace rc6 {

namespace {

inline uint32_t Rotl(uint32_t x, uint32_t n)
{
    // Callers pass whole 32-bit words as the amount; only the low five bits count, so 37 rotates
    // by 5.
    return std::rotl(x, static_cast<int>(n & 31));
}
inline uint32_t Rotr(uint32_t x, uint32_t n)
{
    return std::rotr(x, static_cast<int>(n & 31));
}
inline uint32_t F(uint32_t x)
{
    // The product wraps modulo 2^32 as the cipher requires. For x = 1 it is 3, and rotating by 5
    // gives 96. Decryption uses this same function, since the rounds never need its inverse.
    return Rotl(x * (2 * x + 1), 5);
}

// Four blocks at a time: the rounds of independent blocks overlap in the
// pipeline, which a single block's dependency chain cannot.
constexpr std::size_t kLanes = 4;

void EncryptScalar(const TKeyTable& key, unsigned char* data, std::size_t blocks)
{
    const uint32_t* S = key.S;
    std::size_t done = 0;
    // Ten blocks go as two groups of four, then two through EncryptBlock, so the rounds here and
    // there must stay identical.
    for (; done + kLanes <= blocks; done += kLanes) {
        unsigned char* p = data + done * kBlockSize;
        uint32_t a[kLanes], b[kLanes], c[kLanes], d[kLanes];
        for (std::size_t k = 0; k < kLanes; ++k) {
            a[k] = qFromLittleEndian<uint32_t>(p + 16 * k);
            b[k] = qFromLittleEndian<uint32_t>(p + 16 * k + 4) + S[0];
            c[k] = qFromLittleEndian<uint32_t>(p + 16 * k + 8);
            d[k] = qFromLittleEndian<uint32_t>(p + 16 * k + 12) + S[1];
        }
        for (int r = 1; r <= kRounds; ++r) {
            for (std::size_t k = 0; k < kLanes; ++k) {
                const uint32_t t = F(b[k]);
                const uint32_t u = F(d[k]);
                // Round 1 takes S[2] and S[3], round 20 takes S[40] and S[41]; S[0] and S[1] are
                // used before the rounds, S[42] and S[43] after them. Both new values are computed
                // before any register is overwritten, as the four then move one place round.
                const uint32_t na = Rotl(a[k] ^ t, u) + S[2 * r];
                const uint32_t nc = Rotl(c[k] ^ u, t) + S[2 * r + 1];
                a[k] = b[k];
                b[k] = nc;
                c[k] = d[k];
                d[k] = na;
            }
        }
        for (std::size_t k = 0; k < kLanes; ++k) {
            qToLittleEndian<uint32_t>(a[k] + S[42], p + 16 * k);
            qToLittleEndian<uint32_t>(b[k], p + 16 * k + 4);
            qToLittleEndian<uint32_t>(c[k] + S[43], p + 16 * k + 8);
            qToLittleEndian<uint32_t>(d[k], p + 16 * k + 12);
        }
    }
    for (; done < blocks; ++done)
        EncryptBlock(key, data + done * kBlockSize);
}

void DecryptScalar(const TKeyTable& key, unsigned char* data, std::size_t blocks)
{
    const uint32_t* S = key.S;
    std::size_t done = 0;
    for (; done + kLanes <= blocks; done += kLanes) {
        unsigned char* p = data + done * kBlockSize;
        uint32_t a[kLanes], b[kLanes], c[kLanes], d[kLanes];
        for (std::size_t k = 0; k < kLanes; ++k) {
            a[k] = qFromLittleEndian<uint32_t>(p + 16 * k) - S[42];
            b[k] = qFromLittleEndian<uint32_t>(p + 16 * k + 4);
            c[k] = qFromLittleEndian<uint32_t>(p + 16 * k + 8) - S[43];
            d[k] = qFromLittleEndian<uint32_t>(p + 16 * k + 12);
        }
        for (int r = kRounds; r >= 1; --r) {
            for (std::size_t k = 0; k < kLanes; ++k) {
                // First undo the register move that ended the encryption round. `ob` and `od` are
                // then the values that round fed to F, so t and u come out the same and the two
                // mixing steps can be reversed.
                const uint32_t oa = d[k], ob = a[k], oc = b[k], od = c[k];
                const uint32_t u = F(od);
                const uint32_t t = F(ob);
                c[k] = Rotr(oc - S[2 * r + 1], t) ^ u;
                a[k] = Rotr(oa - S[2 * r], u) ^ t;
                b[k] = ob;
                d[k] = od;
            }
        }
        for (std::size_t k = 0; k < kLanes; ++k) {
            qToLittleEndian<uint32_t>(a[k], p + 16 * k);
            qToLittleEndian<uint32_t>(b[k] - S[0], p + 16 * k + 4);
            qToLittleEndian<uint32_t>(c[k], p + 16 * k + 8);
            qToLittleEndian<uint32_t>(d[k] - S[1], p + 16 * k + 12);
        }
    }
    for (; done < blocks; ++done)
        DecryptBlock(key, data + done * kBlockSize);
}

enum class TUnit
{
    Scalar,
    Avx2,
    Avx512
};

TUnit DetectUnit()
{
    // STROVA_RC6 lets the benchmark and the tests pin a narrower unit.
    const QByteArray forced = qgetenv("STROVA_RC6");
    __builtin_cpu_init();
    const bool avx512 = __builtin_cpu_supports("avx512f");
    const bool avx2 = __builtin_cpu_supports("avx2");
    if (forced == "scalar")
        return TUnit::Scalar;
    // A pinned unit the processor lacks falls back to scalar. Any other value, or none, leaves the
    // choice to the processor check.
    if (forced == "avx2")
        return avx2 ? TUnit::Avx2 : TUnit::Scalar;
    if (avx512)
        return TUnit::Avx512;
    return avx2 ? TUnit::Avx2 : TUnit::Scalar;
}

TUnit Unit()
{
    // Initialised once, even with several threads calling, so changing the environment variable
    // after the first call has no effect.
    static const TUnit unit = DetectUnit();
    return unit;
}

} // namespace

TKeyTable ExpandKey(uint32_t* L, int words, uint32_t P, uint32_t Q)
{
    TKeyTable key;
    uint32_t* S = key.S;
    S[0] = P;
    // Sums wrap modulo 2^32: with the program's constants S[1] is 0x5618CB16.
    for (int i = 1; i < kTableWords; ++i)
        S[i] = S[i - 1] + Q;
    uint32_t A = 0, B = 0;
    int i = 0, j = 0;
    // For 16 key words this is 132 steps: three passes over S and a little over eight over L.
    // `words` must be at least 1, as it is the divisor for j.
    const int steps = 3 * std::max(words, kTableWords);
    for (int s = 0; s < steps; ++s) {
        A = S[i] = Rotl(S[i] + A + B, 3);
        B = L[j] = Rotl(L[j] + A + B, A + B);
        i = (i + 1) % kTableWords;
        j = (j + 1) % words;
    }
    return key;
}

QByteArray ExtendKeyText(const QByteArray& keyText)
{
    QByteArray extended = keyText;
    if (keyText.isEmpty())
        return extended;
    // The text repeats from its start: "abc" becomes 21 copies and a final "a". A 64-byte text
    // stays as it is, and one of 65 bytes grows to 128.
    for (qsizetype i = 0; extended.size() % 64 != 0; ++i)
        extended.append(keyText[i % keyText.size()]);
    return extended;
}

void FoldKeyText(const QByteArray& extendedKey, uint32_t L[kKeyWords])
{
    std::fill(L, L + kKeyWords, 0u);
    const qsizetype words = extendedKey.size() / 4;
    for (qsizetype j = 0; j < words; ++j) {
        const uint32_t c = qFromLittleEndian<uint32_t>(extendedKey.constData() + 4 * j);
        uint32_t& l = L[j % kKeyWords];
        // L starts at zero, so the first 16 words land unchanged and a 64-byte text is copied as
        // it is. Word 16 of a longer one meets word 0 in L[0]; rotating before the XOR makes the
        // order of the words matter.
        l = Rotl(l, c) ^ c;
    }
}

TKeyTable PrepareKey(const QByteArray& keyText)
{
    uint32_t L[kKeyWords];
    FoldKeyText(ExtendKeyText(keyText), L);
    return ExpandKey(L, kKeyWords, kStrovaP, kStrovaQ);
}

void EncryptBlock(const TKeyTable& key, unsigned char* block)
{
    const uint32_t* S = key.S;
    uint32_t A = qFromLittleEndian<uint32_t>(block);
    uint32_t B = qFromLittleEndian<uint32_t>(block + 4) + S[0];
    uint32_t C = qFromLittleEndian<uint32_t>(block + 8);
    uint32_t D = qFromLittleEndian<uint32_t>(block + 12) + S[1];
    for (int r = 1; r <= kRounds; ++r) {
        const uint32_t t = F(B);
        const uint32_t u = F(D);
        A = Rotl(A ^ t, u) + S[2 * r];
        C = Rotl(C ^ u, t) + S[2 * r + 1];
        const uint32_t oldA = A;
        A = B;
        B = C;
        C = D;
        D = oldA;
    }
    qToLittleEndian<uint32_t>(A + S[42], block);
    qToLittleEndian<uint32_t>(B, block + 4);
    qToLittleEndian<uint32_t>(C + S[43], block + 8);
    qToLittleEndian<uint32_t>(D, block + 12);
}

void DecryptBlock(const TKeyTable& key, unsigned char* block)
{
    const uint32_t* S = key.S;
    uint32_t A = qFromLittleEndian<uint32_t>(block) - S[42];
    uint32_t B = qFromLittleEndian<uint32_t>(block + 4);
    uint32_t C = qFromLittleEndian<uint32_t>(block + 8) - S[43];
    uint32_t D = qFromLittleEndian<uint32_t>(block + 12);
    for (int r = kRounds; r >= 1; --r) {
        // The registers move back before u and t are computed: F needs the B and D that the
        // encryption round started with.
        const uint32_t oldD = D;
        D = C;
        C = B;
        B = A;
        A = oldD;
        const uint32_t u = F(D);
        const uint32_t t = F(B);
        C = Rotr(C - S[2 * r + 1], t) ^ u;
        A = Rotr(A - S[2 * r], u) ^ t;
    }
    qToLittleEndian<uint32_t>(A, block);
    qToLittleEndian<uint32_t>(B - S[0], block + 4);
    qToLittleEndian<uint32_t>(C, block + 8);
    qToLittleEndian<uint32_t>(D - S[1], block + 12);
}

void EncryptBlocks(const TKeyTable& key, unsigned char* data, std::size_t blocks)
{
    std::size_t done = 0;
    switch (Unit()) {
    case TUnit::Avx512:
        done = detail::EncryptBlocksAvx512(key.S, data, blocks);
        break;
    case TUnit::Avx2:
        done = detail::EncryptBlocksAvx2(key.S, data, blocks);
        break;
    case TUnit::Scalar:
        break;
    }
    // If the vector code did 8 of 10 blocks, this starts at byte 128 and does the last 2. In the
    // scalar case `done` is still 0 and everything is done here.
    EncryptScalar(key, data + done * kBlockSize, blocks - done);
}

void DecryptBlocks(const TKeyTable& key, unsigned char* data, std::size_t blocks)
{
    std::size_t done = 0;
    switch (Unit()) {
    case TUnit::Avx512:
        done = detail::DecryptBlocksAvx512(key.S, data, blocks);
        break;
    case TUnit::Avx2:
        done = detail::DecryptBlocksAvx2(key.S, data, blocks);
        break;
    case TUnit::Scalar:
        break;
    }
    DecryptScalar(key, data + done * kBlockSize, blocks - done);
}

const char* BlockImplementation()
{
    switch (Unit()) {
    case TUnit::Avx512:
        return "avx512";
    case TUnit::Avx2:
        return "avx2";
    case TUnit::Scalar:
        break;
    }
    return "scalar";
}

} // namespace rc6

namespace {

using TBlockFunction = void (*)(const rc6::TKeyTable&, unsigned char*, std::size_t);

void ProcessBuffer(char* data, qint64 count, const QByteArray& keyText, TBlockFunction process)
{
    // A negative count must stop here too: cast to std::size_t it would become a huge block count.
    if (keyText.isEmpty() || count < qint64(rc6::kBlockSize))
        return;
    const rc6::TKeyTable key = rc6::PrepareKey(keyText);
    process(key, reinterpret_cast<unsigned char*>(data),
            static_cast<std::size_t>(count) / rc6::kBlockSize);
}

constexpr qint64 kChunk = 256 * 1024; // a multiple of the block size

// Reads `count` bytes from `source` chunk by chunk, runs the whole blocks
// through `process` and hands each chunk to `sink`; the tail stays as it is.
template <class Sink>
bool Pump(QIODevice& source, const QByteArray& keyText, qint64 count, TBlockFunction process,
          Sink sink)
{
    const bool hasKey = !keyText.isEmpty();
    const rc6::TKeyTable key = hasKey ? rc6::PrepareKey(keyText) : rc6::TKeyTable{};
    // A count of zero or less gives an empty buffer and skips the loop, so the call succeeds
    // without reading.
    std::vector<char> buffer(static_cast<std::size_t>(std::clamp<qint64>(count, 0, kChunk)));
    qint64 left = count;
    while (left > 0) {
        // Only the final chunk can be shorter than kChunk, so a partial block occurs only at the
        // very end: 256 KiB + 20 bytes go as one full chunk, then 20 bytes, of which 16 are
        // processed and 4 pass through.
        const qint64 want = std::min(left, kChunk);
        // A short read counts as failure, and nothing of that chunk reaches the sink, though
        // earlier chunks already have.
        if (source.read(buffer.data(), want) != want)
            return false;
        if (hasKey)
            process(key, reinterpret_cast<unsigned char*>(buffer.data()),
                    static_cast<std::size_t>(want) / rc6::kBlockSize);
        if (!sink(buffer.data(), want))
            return false;
        left -= want;
    }
    return true;
}

bool ProcessInPlace(QIODevice& stream, const QByteArray& keyText, qint64 count,
                    TBlockFunction process)
{
    // Without a key no byte would change, so the stream only moves on to where processing would
    // have left it.
    if (keyText.isEmpty())
        return stream.seek(stream.pos() + std::max<qint64>(count, 0));
    return Pump(stream, keyText, count, process, [&stream](const char* data, qint64 size) {
        // The read left the position after the chunk, so step back and overwrite it; the write
        // then ends where the next read begins. This needs a seekable device open for both reading
        // and writing.
        return stream.seek(stream.pos() - size) && stream.write(data, size) == size;
    });
}

} // namespace

void EncryptBuffer(char* data, qint64 count, const QByteArray& keyText)
{
    ProcessBuffer(data, count, keyText, rc6::EncryptBlocks);
}

void DecryptBuffer(char* data, qint64 count, const QByteArray& keyText)
{
    ProcessBuffer(data, count, keyText, rc6::DecryptBlocks);
}

bool EncryptInPlace(QIODevice& stream, const QByteArray& keyText, qint64 count)
{
    return ProcessInPlace(stream, keyText, count, rc6::EncryptBlocks);
}

bool DecryptInPlace(QIODevice& stream, const QByteArray& keyText, qint64 count)
{
    return ProcessInPlace(stream, keyText, count, rc6::DecryptBlocks);
}

bool DecryptCopy(QIODevice& destination, QIODevice& source, const QByteArray& keyText, qint64 count)
{
    // With an empty key Pump skips the decryption, which makes this a plain copy.
    return Pump(source, keyText, count, rc6::DecryptBlocks,
                [&destination](const char* data, qint64 size) {
                    return destination.write(data, size) == size;
                });
}

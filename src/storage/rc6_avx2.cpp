// Built with -mavx2; called only after a processor check.
#include <immintrin.h>

#include "rc6_kernel.h"

namespace {

// Supplies the 256-bit word operations from which TRc6Kernel builds RC6 over eight blocks per
// vector; the two entry points below instantiate it, one for each direction. Load spreads 128
// bytes into registers of A, B, C and D words, the kernel runs its rounds on them, and Store
// writes the blocks back over the same bytes.
struct TAvx2
{
    using T = __m256i;
    static constexpr std::size_t kBlocks = 8;

    static inline T Set1(uint32_t v) { return _mm256_set1_epi32(static_cast<int>(v)); }
    static inline T Add(T x, T y) { return _mm256_add_epi32(x, y); }
    static inline T Sub(T x, T y) { return _mm256_sub_epi32(x, y); }
    static inline T Xor(T x, T y) { return _mm256_xor_si256(x, y); }
    static inline T Mul(T x, T y) { return _mm256_mullo_epi32(x, y); }
    static inline T Rotl5(T x)
    {
        // AVX2 has no rotate instruction, so two shifts are joined: 0x80000001 gives 0x20 | 0x10 =
        // 0x30.
        return _mm256_or_si256(_mm256_slli_epi32(x, 5), _mm256_srli_epi32(x, 27));
    }
    static inline T Rotl(T x, T n)
    {
        const T k = _mm256_and_si256(n, Set1(31));
        // A right shift by 32 gives 0 here, so a zero amount needs no special case.
        return _mm256_or_si256(_mm256_sllv_epi32(x, k),
                               _mm256_srlv_epi32(x, _mm256_sub_epi32(Set1(32), k)));
    }
    static inline T Rotr(T x, T n)
    {
        // Variable shifts yield 0 for counts above 31, so an unmasked 33 would lose the whole
        // word; masked to 1, it shifts right by 1 and left by 31.
        const T k = _mm256_and_si256(n, Set1(31));
        return _mm256_or_si256(_mm256_srlv_epi32(x, k),
                               _mm256_sllv_epi32(x, _mm256_sub_epi32(Set1(32), k)));
    }

    // Each 128-bit lane holds one block; a 4x4 transpose per lane gathers the
    // A, B, C and D words of all blocks (in a block order Store undoes).
    static inline void Load(const unsigned char* p, T& a, T& b, T& c, T& d)
    {
        const T v0 = _mm256_loadu_si256(reinterpret_cast<const T*>(p));
        const T v1 = _mm256_loadu_si256(reinterpret_cast<const T*>(p + 32));
        const T v2 = _mm256_loadu_si256(reinterpret_cast<const T*>(p + 64));
        const T v3 = _mm256_loadu_si256(reinterpret_cast<const T*>(p + 96));
        // In the low lane t0 is A0 A2 B0 B2 and t2 is A4 A6 B4 B6, so a becomes A0 A2 A4 A6.
        const T t0 = _mm256_unpacklo_epi32(v0, v1);
        const T t1 = _mm256_unpackhi_epi32(v0, v1);
        const T t2 = _mm256_unpacklo_epi32(v2, v3);
        const T t3 = _mm256_unpackhi_epi32(v2, v3);
        a = _mm256_unpacklo_epi64(t0, t2);
        b = _mm256_unpackhi_epi64(t0, t2);
        c = _mm256_unpacklo_epi64(t1, t3);
        d = _mm256_unpackhi_epi64(t1, t3);
    }
    static inline void Store(unsigned char* p, T a, T b, T c, T d)
    {
        const T t0 = _mm256_unpacklo_epi32(a, b);
        const T t1 = _mm256_unpackhi_epi32(a, b);
        const T t2 = _mm256_unpacklo_epi32(c, d);
        const T t3 = _mm256_unpackhi_epi32(c, d);
        _mm256_storeu_si256(reinterpret_cast<T*>(p), _mm256_unpacklo_epi64(t0, t2));
        _mm256_storeu_si256(reinterpret_cast<T*>(p + 32), _mm256_unpackhi_epi64(t0, t2));
        _mm256_storeu_si256(reinterpret_cast<T*>(p + 64), _mm256_unpacklo_epi64(t1, t3));
        _mm256_storeu_si256(reinterpret_cast<T*>(p + 96), _mm256_unpackhi_epi64(t1, t3));
    }
};

} // namespace

namespace rc6::detail {

// S must hold 44 words. Only whole groups of 16 blocks are processed: 40 blocks return 32, and the
// last 8 stay untouched for the caller.
std::size_t EncryptBlocksAvx2(const uint32_t* S, unsigned char* data, std::size_t blocks)
{
    return TRc6Kernel<TAvx2>::EncryptAll(S, data, blocks);
}

std::size_t DecryptBlocksAvx2(const uint32_t* S, unsigned char* data, std::size_t blocks)
{
    return TRc6Kernel<TAvx2>::DecryptAll(S, data, blocks);
}

} // namespace rc6::detail

// Built with -mavx512f; called only after a processor check.
#include <immintrin.h>

#include "rc6_kernel.h"

namespace {

// Gives TRc6Kernel the same set of operations on 512-bit registers, sixteen blocks per vector,
// using native rotates in place of paired shifts. The entry points below run the kernel in place
// on the caller's data, and both directions rely on Store putting back the exact order that Load
// took apart.
struct TAvx512
{
    using T = __m512i;
    static constexpr std::size_t kBlocks = 16;

    static inline T Set1(uint32_t v) { return _mm512_set1_epi32(static_cast<int>(v)); }
    static inline T Add(T x, T y) { return _mm512_add_epi32(x, y); }
    static inline T Sub(T x, T y) { return _mm512_sub_epi32(x, y); }
    static inline T Xor(T x, T y) { return _mm512_xor_si512(x, y); }
    static inline T Mul(T x, T y) { return _mm512_mullo_epi32(x, y); }
    static inline T Rotl5(T x) { return _mm512_rol_epi32(x, 5); }
    // The rotate instructions take the amount modulo 32, as RC6 does.
    static inline T Rotl(T x, T n) { return _mm512_rolv_epi32(x, n); }
    static inline T Rotr(T x, T n) { return _mm512_rorv_epi32(x, n); }

    // Same per-lane transpose as the 256-bit form, four blocks per register.
    static inline void Load(const unsigned char* p, T& a, T& b, T& c, T& d)
    {
        const T v0 = _mm512_loadu_si512(p);
        const T v1 = _mm512_loadu_si512(p + 64);
        const T v2 = _mm512_loadu_si512(p + 128);
        const T v3 = _mm512_loadu_si512(p + 192);
        // The first lane of t0 is A0 A4 B0 B4 and that of t2 is A8 A12 B8 B12, so a starts with A0
        // A4 A8 A12.
        const T t0 = _mm512_unpacklo_epi32(v0, v1);
        const T t1 = _mm512_unpackhi_epi32(v0, v1);
        const T t2 = _mm512_unpacklo_epi32(v2, v3);
        const T t3 = _mm512_unpackhi_epi32(v2, v3);
        a = _mm512_unpacklo_epi64(t0, t2);
        b = _mm512_unpackhi_epi64(t0, t2);
        c = _mm512_unpacklo_epi64(t1, t3);
        d = _mm512_unpackhi_epi64(t1, t3);
    }
    static inline void Store(unsigned char* p, T a, T b, T c, T d)
    {
        const T t0 = _mm512_unpacklo_epi32(a, b);
        const T t1 = _mm512_unpackhi_epi32(a, b);
        const T t2 = _mm512_unpacklo_epi32(c, d);
        const T t3 = _mm512_unpackhi_epi32(c, d);
        // The low halves of t0 and t2 join into A0 B0 C0 D0 in the first lane, which puts blocks 0
        // to 3 back at p.
        _mm512_storeu_si512(p, _mm512_unpacklo_epi64(t0, t2));
        _mm512_storeu_si512(p + 64, _mm512_unpackhi_epi64(t0, t2));
        _mm512_storeu_si512(p + 128, _mm512_unpacklo_epi64(t1, t3));
        _mm512_storeu_si512(p + 192, _mm512_unpackhi_epi64(t1, t3));
    }
};

} // namespace

namespace rc6::detail {

// A group here is 32 blocks, or 512 bytes: 100 blocks return 96, and fewer than 32 return 0 with
// the data unchanged.
std::size_t EncryptBlocksAvx512(const uint32_t* S, unsigned char* data, std::size_t blocks)
{
    return TRc6Kernel<TAvx512>::EncryptAll(S, data, blocks);
}

std::size_t DecryptBlocksAvx512(const uint32_t* S, unsigned char* data, std::size_t blocks)
{
    return TRc6Kernel<TAvx512>::DecryptAll(S, data, blocks);
}

} // namespace rc6::detail

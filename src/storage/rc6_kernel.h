#pragma once

// The block loop shared by the vector implementations. Each includer compiles
// it for its own instruction set; everything here has internal linkage so that
// no code built for a wider unit can be picked for a narrower one.

#include <cstddef>
#include <cstdint>

namespace {

// V provides: type T, kBlocks (blocks per vector), Load/Store of kBlocks
// blocks transposed into the four words A, B, C, D, and the word operations.
template <class V> struct TRc6Kernel
{
    using T = typename V::T;
    static constexpr int kSets = 2; // two independent vectors hide the multiply latency
    static constexpr std::size_t kGroupBlocks = kSets * V::kBlocks;

    static inline T F(T x) { return V::Rotl5(V::Mul(x, V::Add(V::Add(x, x), V::Set1(1)))); }

    // Process as many whole groups as `blocks` holds; returns the blocks done.
    static std::size_t EncryptAll(const uint32_t* S, unsigned char* data, std::size_t blocks)
    {
        Encrypt(S, data, blocks / kGroupBlocks);
        return blocks / kGroupBlocks * kGroupBlocks;
    }
    static std::size_t DecryptAll(const uint32_t* S, unsigned char* data, std::size_t blocks)
    {
        Decrypt(S, data, blocks / kGroupBlocks);
        return blocks / kGroupBlocks * kGroupBlocks;
    }

    static void Encrypt(const uint32_t* S, unsigned char* data, std::size_t groups)
    {
        for (std::size_t g = 0; g < groups; ++g, data += kGroupBlocks * 16) {
            T a[kSets], b[kSets], c[kSets], d[kSets];
            for (int k = 0; k < kSets; ++k) {
                V::Load(data + k * V::kBlocks * 16, a[k], b[k], c[k], d[k]);
                b[k] = V::Add(b[k], V::Set1(S[0]));
                d[k] = V::Add(d[k], V::Set1(S[1]));
            }
            for (int r = 1; r <= 20; ++r) {
                const T s0 = V::Set1(S[2 * r]);
                const T s1 = V::Set1(S[2 * r + 1]);
                for (int k = 0; k < kSets; ++k) {
                    const T t = F(b[k]);
                    const T u = F(d[k]);
                    const T na = V::Add(V::Rotl(V::Xor(a[k], t), u), s0);
                    const T nc = V::Add(V::Rotl(V::Xor(c[k], u), t), s1);
                    a[k] = b[k];
                    b[k] = nc;
                    c[k] = d[k];
                    d[k] = na;
                }
            }
            for (int k = 0; k < kSets; ++k) {
                a[k] = V::Add(a[k], V::Set1(S[42]));
                c[k] = V::Add(c[k], V::Set1(S[43]));
                V::Store(data + k * V::kBlocks * 16, a[k], b[k], c[k], d[k]);
            }
        }
    }

    static void Decrypt(const uint32_t* S, unsigned char* data, std::size_t groups)
    {
        for (std::size_t g = 0; g < groups; ++g, data += kGroupBlocks * 16) {
            T a[kSets], b[kSets], c[kSets], d[kSets];
            for (int k = 0; k < kSets; ++k) {
                V::Load(data + k * V::kBlocks * 16, a[k], b[k], c[k], d[k]);
                c[k] = V::Sub(c[k], V::Set1(S[43]));
                a[k] = V::Sub(a[k], V::Set1(S[42]));
            }
            for (int r = 20; r >= 1; --r) {
                const T s0 = V::Set1(S[2 * r]);
                const T s1 = V::Set1(S[2 * r + 1]);
                for (int k = 0; k < kSets; ++k) {
                    const T oa = d[k], ob = a[k], oc = b[k], od = c[k];
                    const T u = F(od);
                    const T t = F(ob);
                    c[k] = V::Xor(V::Rotr(V::Sub(oc, s1), t), u);
                    a[k] = V::Xor(V::Rotr(V::Sub(oa, s0), u), t);
                    b[k] = ob;
                    d[k] = od;
                }
            }
            for (int k = 0; k < kSets; ++k) {
                d[k] = V::Sub(d[k], V::Set1(S[1]));
                b[k] = V::Sub(b[k], V::Set1(S[0]));
                V::Store(data + k * V::kBlocks * 16, a[k], b[k], c[k], d[k]);
            }
        }
    }
};

} // namespace

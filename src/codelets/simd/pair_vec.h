// Vectors of complex pairs for the kernels of pairs_N.h: a vector holds the
// real and the imaginary part of one complex value of a transform side by
// side (pair_one), or of two transforms, one in each 128-bit half
// (pair_two). The generated bodies see the real part of their data in lane 0
// and the imaginary part in lane 1; with Swap (the backward transforms, whose
// bodies run on data with the two parts exchanged) the data sit the other way
// round in memory, and every operation below mirrors its lanes instead of
// moving the data. Each lane computes exactly one statement of the scalar
// fused codelet, with the same fused operations, so the results have its
// bits. Internal linkage, as the other vector types: compiled with AVX2 and
// FMA and run only where the processor has them.
#ifndef VREX_CODELETS_SIMD_PAIR_VEC_H
#define VREX_CODELETS_SIMD_PAIR_VEC_H

#include <immintrin.h>

#include <cstddef>
#include <type_traits>

#include "vrex.h"

#if !defined(__AVX2__) || !defined(__FMA__)
#error "this header must be compiled with AVX2 and FMA enabled"
#endif

#define VREX_PAIR_INLINE inline __attribute__((always_inline))

namespace {

// One transform: lane 0 and lane 1 of an SSE register.
struct pair_one {
    using reg = __m128d;
    static constexpr int transforms = 1;
    template <bool Swap>
    static VREX_PAIR_INLINE reg constant(double c0, double c1) {
        return Swap ? _mm_setr_pd(c1, c0) : _mm_setr_pd(c0, c1);
    }
    static VREX_PAIR_INLINE reg add(reg a, reg b) { return _mm_add_pd(a, b); }
    static VREX_PAIR_INLINE reg sub(reg a, reg b) { return _mm_sub_pd(a, b); }
    static VREX_PAIR_INLINE reg mul(reg a, reg b) { return _mm_mul_pd(a, b); }
    static VREX_PAIR_INLINE reg neg(reg a) { return _mm_xor_pd(a, _mm_set1_pd(-0.0)); }
    // k*a + c and k*a - c in both lanes; k*a - c in lane 0 with k*a + c in
    // lane 1 (fmsub_fmadd), and the other way round (fmadd_fmsub).
    template <bool Swap>
    static VREX_PAIR_INLINE reg fmadd(reg k, reg a, reg c) {
        return _mm_fmadd_pd(k, a, c);
    }
    template <bool Swap>
    static VREX_PAIR_INLINE reg fmsub(reg k, reg a, reg c) {
        return _mm_fmsub_pd(k, a, c);
    }
    template <bool Swap>
    static VREX_PAIR_INLINE reg fmsub_fmadd(reg k, reg a, reg c) {
        return Swap ? _mm_fmsubadd_pd(k, a, c) : _mm_fmaddsub_pd(k, a, c);
    }
    template <bool Swap>
    static VREX_PAIR_INLINE reg fmadd_fmsub(reg k, reg a, reg c) {
        return Swap ? _mm_fmaddsub_pd(k, a, c) : _mm_fmsubadd_pd(k, a, c);
    }
    // Lane 0 from lane I of x, lane 1 from lane J of y.
    template <bool Swap, int I, int J>
    static VREX_PAIR_INLINE reg shuffle(reg x, reg y) {
        if constexpr (Swap)
            return _mm_shuffle_pd(y, x, (1 - J) | ((1 - I) << 1));
        else
            return _mm_shuffle_pd(x, y, I | (J << 1));
    }
    template <bool>
    static VREX_PAIR_INLINE reg load(const vrex_complex *p, std::ptrdiff_t) {
        return _mm_loadu_pd(&p->re);
    }
    template <bool>
    static VREX_PAIR_INLINE void store(vrex_complex *p, std::ptrdiff_t, reg v) {
        _mm_storeu_pd(&p->re, v);
    }
};

// Two transforms, lane apart in memory: the same operations on both halves.
struct pair_two {
    using reg = __m256d;
    static constexpr int transforms = 2;
    template <bool Swap>
    static VREX_PAIR_INLINE reg constant(double c0, double c1) {
        return Swap ? _mm256_setr_pd(c1, c0, c1, c0) : _mm256_setr_pd(c0, c1, c0, c1);
    }
    static VREX_PAIR_INLINE reg add(reg a, reg b) { return _mm256_add_pd(a, b); }
    static VREX_PAIR_INLINE reg sub(reg a, reg b) { return _mm256_sub_pd(a, b); }
    static VREX_PAIR_INLINE reg mul(reg a, reg b) { return _mm256_mul_pd(a, b); }
    static VREX_PAIR_INLINE reg neg(reg a) { return _mm256_xor_pd(a, _mm256_set1_pd(-0.0)); }
    template <bool Swap>
    static VREX_PAIR_INLINE reg fmadd(reg k, reg a, reg c) {
        return _mm256_fmadd_pd(k, a, c);
    }
    template <bool Swap>
    static VREX_PAIR_INLINE reg fmsub(reg k, reg a, reg c) {
        return _mm256_fmsub_pd(k, a, c);
    }
    template <bool Swap>
    static VREX_PAIR_INLINE reg fmsub_fmadd(reg k, reg a, reg c) {
        return Swap ? _mm256_fmsubadd_pd(k, a, c) : _mm256_fmaddsub_pd(k, a, c);
    }
    template <bool Swap>
    static VREX_PAIR_INLINE reg fmadd_fmsub(reg k, reg a, reg c) {
        return Swap ? _mm256_fmaddsub_pd(k, a, c) : _mm256_fmsubadd_pd(k, a, c);
    }
    template <bool Swap, int I, int J>
    static VREX_PAIR_INLINE reg shuffle(reg x, reg y) {
        constexpr int m = Swap ? (1 - J) | ((1 - I) << 1) : I | (J << 1);
        if constexpr (Swap)
            return _mm256_shuffle_pd(y, x, m | (m << 2));
        else
            return _mm256_shuffle_pd(x, y, m | (m << 2));
    }
    template <bool Adjacent>
    static VREX_PAIR_INLINE reg load(const vrex_complex *p, std::ptrdiff_t lane) {
        if (Adjacent) return _mm256_loadu_pd(&p->re);
        return _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(&p->re)),
                                    _mm_loadu_pd(&p[lane].re), 1);
    }
    template <bool Adjacent>
    static VREX_PAIR_INLINE void store(vrex_complex *p, std::ptrdiff_t lane, reg v) {
        if (Adjacent) {
            _mm256_storeu_pd(&p->re, v);
            return;
        }
        _mm_storeu_pd(&p->re, _mm256_castpd256_pd128(v));
        _mm_storeu_pd(&p[lane].re, _mm256_extractf128_pd(v, 1));
    }
};

// A step in bytes, hidden from the optimiser at every use: each load and
// store forms its element's address with one multiplication of its own.
// Otherwise the compiler computes the offsets of all elements ahead and keeps
// them on the stack, one reload for every load and store.
VREX_PAIR_INLINE std::ptrdiff_t pair_step(std::ptrdiff_t s) {
    asm volatile("" : "+r"(s));
    return s;
}
template <class T>
VREX_PAIR_INLINE T *pair_at(T *base, int k, std::ptrdiff_t step_bytes) {
    using byte = std::conditional_t<std::is_const_v<T>, const char, char>;
    return reinterpret_cast<T *>(reinterpret_cast<byte *>(base) + k * pair_step(step_bytes));
}

// Element k of transform q at in[q*in_lane + k*in_elem], written to
// out[q*out_lane + k*out_elem] (InAdjacent, OutAdjacent: the lane step is
// 1); the element steps are given in bytes. The bodies load everything
// before they store anything, so out may equal in.
template <class V, bool InAdjacent, bool OutAdjacent>
struct pair_io {
    const vrex_complex *in;
    std::ptrdiff_t in_lane, in_bytes;
    vrex_complex *out;
    std::ptrdiff_t out_lane, out_bytes;

    VREX_PAIR_INLINE typename V::reg load(int k) const {
        return V::template load<InAdjacent>(pair_at(in, k, in_bytes), in_lane);
    }
    VREX_PAIR_INLINE void store(int k, typename V::reg v) const {
        V::template store<OutAdjacent>(pair_at(out, k, out_bytes), out_lane, v);
    }
};

}  // namespace

#endif

// The SIMD layer: vector value types for the generated kernel bodies, and an
// accessor that runs one body on several transforms (or groups) at once.
//
// A vector holds one real component of L transforms side by side, so the
// bodies written for doubles run unchanged on it. The accessor gathers the
// complex elements of the L lanes into a real and an imaginary vector and
// scatters them back. Everything here has internal linkage: each instruction
// set gets its own copy, compiled with its own flags, and none of it can be
// mistaken for another's at link time.
#ifndef VREX_CODELETS_SIMD_VEC_H
#define VREX_CODELETS_SIMD_VEC_H

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "vrex.h"

#define VREX_SIMD_INLINE inline __attribute__((always_inline))

namespace {

#if defined(VREX_SINGLE)
#include "codelets/simd/vec_float.h"
#elif defined(__AVX512F__) && !defined(VREX_TWO_LANES)
// Eight lanes. Lanes are kept in the order 0, 4, 1, 5, 2, 6, 3, 7 inside the
// register; the gather and the scatter agree on it, so the bodies never
// notice. Every lane computes what the four lanes of AVX2 and the fused
// codelets compute, with the same fused operations, so all three round alike.
struct vreal {
    __m512d v;
    static constexpr int lanes = 8;
    vreal() = default;
    explicit vreal(double c) : v(_mm512_set1_pd(c)) {}
    explicit vreal(__m512d x) : v(x) {}
};
VREX_SIMD_INLINE vreal operator+(vreal a, vreal b) { return vreal(_mm512_add_pd(a.v, b.v)); }
VREX_SIMD_INLINE vreal operator-(vreal a, vreal b) { return vreal(_mm512_sub_pd(a.v, b.v)); }
VREX_SIMD_INLINE vreal operator*(vreal a, vreal b) { return vreal(_mm512_mul_pd(a.v, b.v)); }
// The sign flipped, as the other widths do it (AVX-512F has no
// floating-point xor; the integer one gives the same bits).
VREX_SIMD_INLINE vreal operator-(vreal a) {
    return vreal(_mm512_castsi512_pd(
        _mm512_xor_si512(_mm512_castpd_si512(a.v), _mm512_set1_epi64(INT64_MIN))));
}
// a*b + c, a*b - c and c - a*b, each rounded once.
VREX_SIMD_INLINE vreal fmadd(vreal a, vreal b, vreal c) {
    return vreal(_mm512_fmadd_pd(a.v, b.v, c.v));
}
VREX_SIMD_INLINE vreal fmsub(vreal a, vreal b, vreal c) {
    return vreal(_mm512_fmsub_pd(a.v, b.v, c.v));
}
VREX_SIMD_INLINE vreal fnmadd(vreal a, vreal b, vreal c) {
    return vreal(_mm512_fnmadd_pd(a.v, b.v, c.v));
}

VREX_SIMD_INLINE vreal splat(const double *p) { return vreal(_mm512_set1_pd(*p)); }
VREX_SIMD_INLINE vreal load_aligned(const double *p) { return vreal(_mm512_load_pd(p)); }
VREX_SIMD_INLINE vreal load_unaligned(const double *p) { return vreal(_mm512_loadu_pd(p)); }
// Register position p holds lane lane_at[p] (the order gather and scatter use).
constexpr int lane_at[8] = {0, 4, 1, 5, 2, 6, 3, 7};
VREX_SIMD_INLINE void store_aligned(double *p, vreal x) { _mm512_store_pd(p, x.v); }

VREX_SIMD_INLINE __m256d pair(const vrex_complex *lo, const vrex_complex *hi) {
    return _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(&lo->re)),
                                _mm_loadu_pd(&hi->re), 1);
}
VREX_SIMD_INLINE __m512d quad(const vrex_complex *const p[4]) {
    return _mm512_insertf64x4(_mm512_castpd256_pd512(pair(p[0], p[1])), pair(p[2], p[3]), 1);
}
// With Adjacent, lane q + 1 is the element right after lane q, and two
// whole-register loads or stores serve all eight lanes.
template <bool Adjacent>
VREX_SIMD_INLINE void gather(const vrex_complex *const p[8], vreal &re, vreal &im) {
    const __m512d a = Adjacent ? _mm512_loadu_pd(&p[0]->re) : quad(p);
    const __m512d b = Adjacent ? _mm512_loadu_pd(&p[4]->re) : quad(p + 4);
    re = vreal(_mm512_unpacklo_pd(a, b));
    im = vreal(_mm512_unpackhi_pd(a, b));
}
VREX_SIMD_INLINE void scatter_quad(__m512d a, vrex_complex *const p[4]) {
    const __m256d lo = _mm512_castpd512_pd256(a), hi = _mm512_extractf64x4_pd(a, 1);
    _mm_storeu_pd(&p[0]->re, _mm256_castpd256_pd128(lo));
    _mm_storeu_pd(&p[1]->re, _mm256_extractf128_pd(lo, 1));
    _mm_storeu_pd(&p[2]->re, _mm256_castpd256_pd128(hi));
    _mm_storeu_pd(&p[3]->re, _mm256_extractf128_pd(hi, 1));
}
template <bool Adjacent>
VREX_SIMD_INLINE void scatter(vreal re, vreal im, vrex_complex *const p[8]) {
    const __m512d a = _mm512_unpacklo_pd(re.v, im.v), b = _mm512_unpackhi_pd(re.v, im.v);
    if (Adjacent) {
        _mm512_storeu_pd(&p[0]->re, a);
        _mm512_storeu_pd(&p[4]->re, b);
        return;
    }
    scatter_quad(a, p);
    scatter_quad(b, p + 4);
}
// Rows of four adjacent elements: row q (at p[q]) is elements 0..3 of lane q,
// one 64-byte load or store per lane where gather() and scatter() take one
// per lane and element. An 8 x 8 transpose of doubles in registers turns the
// rows into the real and imaginary vectors of the four elements, in the lane
// order above, and back.
constexpr int row_elements = 4;
VREX_SIMD_INLINE void gather_rows(const vrex_complex *const p[8], vreal re[4], vreal im[4]) {
    __m512d t[4], u[4];
    for (int h = 0; h < 4; ++h) {
        const __m512d a = _mm512_loadu_pd(&p[h]->re), b = _mm512_loadu_pd(&p[h + 4]->re);
        t[h] = _mm512_unpacklo_pd(a, b);  // real parts of lanes h and h + 4, by element
        u[h] = _mm512_unpackhi_pd(a, b);
    }
    for (int part = 0; part < 2; ++part) {
        const __m512d *x = part == 0 ? t : u;
        vreal *y = part == 0 ? re : im;
        const __m512d lo01 = _mm512_shuffle_f64x2(x[0], x[1], 0x44);
        const __m512d lo23 = _mm512_shuffle_f64x2(x[2], x[3], 0x44);
        const __m512d hi01 = _mm512_shuffle_f64x2(x[0], x[1], 0xee);
        const __m512d hi23 = _mm512_shuffle_f64x2(x[2], x[3], 0xee);
        y[0] = vreal(_mm512_shuffle_f64x2(lo01, lo23, 0x88));
        y[1] = vreal(_mm512_shuffle_f64x2(lo01, lo23, 0xdd));
        y[2] = vreal(_mm512_shuffle_f64x2(hi01, hi23, 0x88));
        y[3] = vreal(_mm512_shuffle_f64x2(hi01, hi23, 0xdd));
    }
}
VREX_SIMD_INLINE void scatter_rows(const vreal re[4], const vreal im[4], vrex_complex *const p[8]) {
    for (int half = 0; half < 2; ++half) {
        // Element e of lanes half*4 + 0..3, one complex per 128-bit part.
        __m512d a[4];
        for (int e = 0; e < 4; ++e)
            a[e] = half == 0 ? _mm512_unpacklo_pd(re[e].v, im[e].v)
                             : _mm512_unpackhi_pd(re[e].v, im[e].v);
        const __m512d lo01 = _mm512_shuffle_f64x2(a[0], a[1], 0x44);
        const __m512d lo23 = _mm512_shuffle_f64x2(a[2], a[3], 0x44);
        const __m512d hi01 = _mm512_shuffle_f64x2(a[0], a[1], 0xee);
        const __m512d hi23 = _mm512_shuffle_f64x2(a[2], a[3], 0xee);
        vrex_complex *const *q = p + 4 * half;
        _mm512_storeu_pd(&q[0]->re, _mm512_shuffle_f64x2(lo01, lo23, 0x88));
        _mm512_storeu_pd(&q[1]->re, _mm512_shuffle_f64x2(lo01, lo23, 0xdd));
        _mm512_storeu_pd(&q[2]->re, _mm512_shuffle_f64x2(hi01, hi23, 0x88));
        _mm512_storeu_pd(&q[3]->re, _mm512_shuffle_f64x2(hi01, hi23, 0xdd));
    }
}
#elif defined(__AVX2__) && !defined(VREX_TWO_LANES)
// Four lanes. Lanes are kept in the order 0, 2, 1, 3 inside the register; the
// gather and the scatter agree on it, so the bodies never notice.
struct vreal {
    __m256d v;
    static constexpr int lanes = 4;
    vreal() = default;
    explicit vreal(double c) : v(_mm256_set1_pd(c)) {}
    explicit vreal(__m256d x) : v(x) {}
};
VREX_SIMD_INLINE vreal operator+(vreal a, vreal b) { return vreal(_mm256_add_pd(a.v, b.v)); }
VREX_SIMD_INLINE vreal operator-(vreal a, vreal b) { return vreal(_mm256_sub_pd(a.v, b.v)); }
VREX_SIMD_INLINE vreal operator*(vreal a, vreal b) { return vreal(_mm256_mul_pd(a.v, b.v)); }
VREX_SIMD_INLINE vreal operator-(vreal a) {
    return vreal(_mm256_xor_pd(a.v, _mm256_set1_pd(-0.0)));
}
// a*b + c, a*b - c and c - a*b, each rounded once.
VREX_SIMD_INLINE vreal fmadd(vreal a, vreal b, vreal c) {
    return vreal(_mm256_fmadd_pd(a.v, b.v, c.v));
}
VREX_SIMD_INLINE vreal fmsub(vreal a, vreal b, vreal c) {
    return vreal(_mm256_fmsub_pd(a.v, b.v, c.v));
}
VREX_SIMD_INLINE vreal fnmadd(vreal a, vreal b, vreal c) {
    return vreal(_mm256_fnmadd_pd(a.v, b.v, c.v));
}

VREX_SIMD_INLINE vreal splat(const double *p) { return vreal(_mm256_broadcast_sd(p)); }
VREX_SIMD_INLINE vreal load_aligned(const double *p) { return vreal(_mm256_load_pd(p)); }
VREX_SIMD_INLINE vreal load_unaligned(const double *p) { return vreal(_mm256_loadu_pd(p)); }
// Register position p holds lane lane_at[p] (the order gather and scatter use).
constexpr int lane_at[4] = {0, 2, 1, 3};
VREX_SIMD_INLINE void store_aligned(double *p, vreal x) { _mm256_store_pd(p, x.v); }

VREX_SIMD_INLINE __m256d pair(const vrex_complex *lo, const vrex_complex *hi) {
    return _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(&lo->re)),
                                _mm_loadu_pd(&hi->re), 1);
}
// With Adjacent, lane q + 1 is the element right after lane q, and two
// whole-register loads or stores serve all four lanes.
template <bool Adjacent>
VREX_SIMD_INLINE void gather(const vrex_complex *const p[4], vreal &re, vreal &im) {
    const __m256d a = Adjacent ? _mm256_loadu_pd(&p[0]->re) : pair(p[0], p[1]);
    const __m256d b = Adjacent ? _mm256_loadu_pd(&p[2]->re) : pair(p[2], p[3]);
    re = vreal(_mm256_unpacklo_pd(a, b));
    im = vreal(_mm256_unpackhi_pd(a, b));
}
template <bool Adjacent>
VREX_SIMD_INLINE void scatter(vreal re, vreal im, vrex_complex *const p[4]) {
    const __m256d a = _mm256_unpacklo_pd(re.v, im.v), b = _mm256_unpackhi_pd(re.v, im.v);
    if (Adjacent) {
        _mm256_storeu_pd(&p[0]->re, a);
        _mm256_storeu_pd(&p[2]->re, b);
        return;
    }
    _mm_storeu_pd(&p[0]->re, _mm256_castpd256_pd128(a));
    _mm_storeu_pd(&p[1]->re, _mm256_extractf128_pd(a, 1));
    _mm_storeu_pd(&p[2]->re, _mm256_castpd256_pd128(b));
    _mm_storeu_pd(&p[3]->re, _mm256_extractf128_pd(b, 1));
}
#else
// Two lanes with SSE2, which every x86-64 processor has; or, defining
// VREX_TWO_LANES in a unit compiled for FMA, two lanes that fuse as the wider
// kernels do, for the transforms too few to fill those.
struct vreal {
    __m128d v;
    static constexpr int lanes = 2;
    vreal() = default;
    explicit vreal(double c) : v(_mm_set1_pd(c)) {}
    explicit vreal(__m128d x) : v(x) {}
};
VREX_SIMD_INLINE vreal operator+(vreal a, vreal b) { return vreal(_mm_add_pd(a.v, b.v)); }
VREX_SIMD_INLINE vreal operator-(vreal a, vreal b) { return vreal(_mm_sub_pd(a.v, b.v)); }
VREX_SIMD_INLINE vreal operator*(vreal a, vreal b) { return vreal(_mm_mul_pd(a.v, b.v)); }
VREX_SIMD_INLINE vreal operator-(vreal a) { return vreal(_mm_xor_pd(a.v, _mm_set1_pd(-0.0))); }
#if defined(__FMA__)
// a*b + c, a*b - c and c - a*b, each rounded once.
VREX_SIMD_INLINE vreal fmadd(vreal a, vreal b, vreal c) {
    return vreal(_mm_fmadd_pd(a.v, b.v, c.v));
}
VREX_SIMD_INLINE vreal fmsub(vreal a, vreal b, vreal c) {
    return vreal(_mm_fmsub_pd(a.v, b.v, c.v));
}
VREX_SIMD_INLINE vreal fnmadd(vreal a, vreal b, vreal c) {
    return vreal(_mm_fnmadd_pd(a.v, b.v, c.v));
}
#else
// Baseline x86-64 has no fused instructions: a product and a sum, each
// rounded, as the scalar codelets compute them there.
VREX_SIMD_INLINE vreal fmadd(vreal a, vreal b, vreal c) { return a * b + c; }
VREX_SIMD_INLINE vreal fmsub(vreal a, vreal b, vreal c) { return a * b - c; }
VREX_SIMD_INLINE vreal fnmadd(vreal a, vreal b, vreal c) { return c - a * b; }
#endif
VREX_SIMD_INLINE vreal splat(const double *p) { return vreal(_mm_load1_pd(p)); }
VREX_SIMD_INLINE vreal load_aligned(const double *p) { return vreal(_mm_load_pd(p)); }
VREX_SIMD_INLINE vreal load_unaligned(const double *p) { return vreal(_mm_loadu_pd(p)); }
constexpr int lane_at[2] = {0, 1};
VREX_SIMD_INLINE void store_aligned(double *p, vreal x) { _mm_store_pd(p, x.v); }

template <bool>
VREX_SIMD_INLINE void gather(const vrex_complex *const p[2], vreal &re, vreal &im) {
    const __m128d a = _mm_loadu_pd(&p[0]->re), b = _mm_loadu_pd(&p[1]->re);
    re = vreal(_mm_unpacklo_pd(a, b));
    im = vreal(_mm_unpackhi_pd(a, b));
}
template <bool>
VREX_SIMD_INLINE void scatter(vreal re, vreal im, vrex_complex *const p[2]) {
    _mm_storeu_pd(&p[0]->re, _mm_unpacklo_pd(re.v, im.v));
    _mm_storeu_pd(&p[1]->re, _mm_unpackhi_pd(re.v, im.v));
}
#endif

constexpr int L = vreal::lanes;

// The real parts that wait for their imaginary parts (see lanes_access).
// Its constructor leaves the vectors uninitialised: an accessor is made
// afresh for every vector of transforms or groups, and zeroing 64 vectors
// (4 KiB with eight lanes) each time costs as much as a small kernel where
// the compiler cannot see that every slot is written before it is read.
struct pending_parts {
    vreal v[64];
    pending_parts() {}
    VREX_SIMD_INLINE vreal &operator[](int k) { return v[k]; }
};

// The address of an element, hidden from the optimiser. The accessors below
// form each lane's address from it at the load or store; otherwise the
// compiler keeps the address of every element of every lane live across the
// loop over transforms or groups, and for the larger codelets spills them
// and reloads one from the stack for every load.
template <class T>
VREX_SIMD_INLINE T *opaque(T *p) {
    asm("" : "+r"(p));
    return p;
}

// What every accessor of L lanes shares, over its own load(k, re, im),
// store(k, re, im) and `pending`. With Swap the real and imaginary parts of
// the data (not of the factors) are exchanged, which turns the forward bodies
// into backward ones.
//
// The bodies store the real part of element k before its imaginary part; the
// real part waits in `pending` until both are known, so that every element is
// written with whole-complex stores (after all loads, as the bodies write
// every load before their first store).
template <class Io, bool Swap>
struct lanes_access {
    VREX_SIMD_INLINE vreal re(int k) const {
        vreal r, i;
        self().load(k, r, i);
        return Swap ? i : r;
    }
    VREX_SIMD_INLINE vreal im(int k) const {
        vreal r, i;
        self().load(k, r, i);
        return Swap ? r : i;
    }
    VREX_SIMD_INLINE void set_re(int k, vreal v) const { self().pending[k] = v; }
    VREX_SIMD_INLINE void set_im(int k, vreal v) const {
        if (Swap)
            self().store(k, v, self().pending[k]);
        else
            self().store(k, self().pending[k], v);
    }

private:
    VREX_SIMD_INLINE const Io &self() const { return static_cast<const Io &>(*this); }
};

// Element k of lane q is in[q*in_lane + k*in_elem] (InAdjacent: in_lane is 1); it is written to
// out[q*out_lane + k*out_elem] (OutAdjacent: out_lane is 1). Twiddle factor j of lane q is
// w[q*w_lane + j - 1].
template <bool Swap, bool InAdjacent = false, bool OutAdjacent = false>
struct lanes_io : lanes_access<lanes_io<Swap, InAdjacent, OutAdjacent>, Swap> {
    const vrex_complex *in;
    std::ptrdiff_t in_lane, in_elem;
    vrex_complex *out;
    std::ptrdiff_t out_lane, out_elem;
    const vrex_complex *w;
    std::ptrdiff_t w_lane;
    mutable pending_parts pending;

    VREX_SIMD_INLINE void load(int k, vreal &re, vreal &im) const {
        const vrex_complex *base = opaque(in + k * in_elem);
        const vrex_complex *p[L];
        for (int q = 0; q < L; ++q) p[q] = base + q * in_lane;
        gather<InAdjacent>(p, re, im);
    }
    VREX_SIMD_INLINE void store(int k, vreal re, vreal im) const {
        vrex_complex *base = opaque(out + k * out_elem);
        vrex_complex *p[L];
        for (int q = 0; q < L; ++q) p[q] = base + q * out_lane;
        scatter<OutAdjacent>(re, im, p);
    }
    VREX_SIMD_INLINE void factor(int j, vreal &re, vreal &im) const {
        const vrex_complex *p[L];
        for (int q = 0; q < L; ++q) p[q] = w + q * w_lane + (j - 1);
        gather<false>(p, re, im);
    }
    VREX_SIMD_INLINE vreal w_re(int j) const {
        vreal r, i;
        factor(j, r, i);
        return r;
    }
    VREX_SIMD_INLINE vreal w_im(int j) const {
        vreal r, i;
        factor(j, r, i);
        return i;
    }
};

// Adjacent groups in place with the factors of each L groups copied in
// the layout the registers take: factor j of the block at wb + (j-1)*2L,
// the real parts of the lanes first, then the imaginary parts.
template <bool Swap>
struct block_factor_io : lanes_io<Swap, true, true> {
    const vrex_real *wb;
    VREX_SIMD_INLINE vreal w_re(int j) const { return load_unaligned(wb + (j - 1) * 2 * L); }
    VREX_SIMD_INLINE vreal w_im(int j) const { return load_unaligned(wb + (j - 1) * 2 * L + L); }
};

// The same for whole transforms in the lanes, through a buffer of the lanes'
// own layout: element k of a packed side is the real vector then the
// imaginary vector at buf + k*elem reals (aligned; elem a multiple of 2L),
// so that it needs no shuffling at all. A side that is not packed is spread
// over the caller's arrays as in lanes_io (Adjacent: lane is 1). All lanes
// share one row of twiddle factors, w[j - 1].
template <bool Swap, bool InPacked, bool OutPacked, bool Adjacent = false>
struct packed_io : lanes_access<packed_io<Swap, InPacked, OutPacked, Adjacent>, Swap> {
    const vrex_complex *in;   // a spread input
    const vrex_real *in_buf;  // a packed input
    std::ptrdiff_t in_lane, in_elem;
    vrex_complex *out;
    vrex_real *out_buf;
    std::ptrdiff_t out_lane, out_elem;
    const vrex_complex *w;
    mutable pending_parts pending;

    VREX_SIMD_INLINE void load(int k, vreal &re, vreal &im) const {
        if constexpr (InPacked) {
            re = load_aligned(in_buf + k * in_elem);
            im = load_aligned(in_buf + k * in_elem + L);
        } else {
            const vrex_complex *base = opaque(in + k * in_elem);
            const vrex_complex *p[L];
            for (int q = 0; q < L; ++q) p[q] = base + q * (Adjacent ? 1 : in_lane);
            gather<Adjacent>(p, re, im);
        }
    }
    VREX_SIMD_INLINE void store(int k, vreal re, vreal im) const {
        if constexpr (OutPacked) {
            store_aligned(out_buf + k * out_elem, re);
            store_aligned(out_buf + k * out_elem + L, im);
        } else {
            vrex_complex *base = opaque(out + k * out_elem);
            vrex_complex *p[L];
            for (int q = 0; q < L; ++q) p[q] = base + q * (Adjacent ? 1 : out_lane);
            scatter<Adjacent>(re, im, p);
        }
    }
    VREX_SIMD_INLINE vreal w_re(int j) const { return splat(&w[j - 1].re); }
    VREX_SIMD_INLINE vreal w_im(int j) const { return splat(&w[j - 1].im); }
};

}  // namespace

#endif

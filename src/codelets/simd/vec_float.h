// The vector value types of the single-precision library: a register holds
// one real component of twice as many transforms as in double precision,
// sixteen floats with AVX-512, eight with AVX2, four with SSE2 (or, defining
// VREX_TWO_LANES in a unit compiled for FMA, four that fuse as the wider
// kernels do). The interface is that of the double types of vec.h, which
// includes this file inside its anonymous namespace when VREX_SINGLE is set.
//
// A complex float is 8 bytes: the gathers load each lane's element as one
// 64-bit piece (or, for adjacent lanes, whole registers) and split real and
// imaginary parts with one shuffle per 128-bit block. Within block g the
// shuffle leaves the lanes 2g and 2g + 1 of the first register and the same
// two of the second, which lane_at records; the unpacks of the scatter undo
// it exactly.
#ifndef VREX_CODELETS_SIMD_VEC_FLOAT_H
#define VREX_CODELETS_SIMD_VEC_FLOAT_H

// The element of one lane, read and written as 64 bits (the intrinsic types
// may alias any data).
VREX_SIMD_INLINE __m128 load_pair(const vrex_complex *lo, const vrex_complex *hi) {
    return _mm_castsi128_ps(
        _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(&lo->re)),
                           _mm_loadl_epi64(reinterpret_cast<const __m128i *>(&hi->re))));
}
VREX_SIMD_INLINE void store_pair(__m128 x, vrex_complex *lo, vrex_complex *hi) {
    _mm_storel_pi(reinterpret_cast<__m64 *>(&lo->re), x);
    _mm_storeh_pi(reinterpret_cast<__m64 *>(&hi->re), x);
}

#if defined(__AVX512F__) && !defined(VREX_TWO_LANES)
struct vreal {
    __m512 v;
    static constexpr int lanes = 16;
    vreal() = default;
    explicit vreal(double c) : v(_mm512_set1_ps(static_cast<float>(c))) {}
    explicit vreal(__m512 x) : v(x) {}
};
VREX_SIMD_INLINE vreal operator+(vreal a, vreal b) { return vreal(_mm512_add_ps(a.v, b.v)); }
VREX_SIMD_INLINE vreal operator-(vreal a, vreal b) { return vreal(_mm512_sub_ps(a.v, b.v)); }
VREX_SIMD_INLINE vreal operator*(vreal a, vreal b) { return vreal(_mm512_mul_ps(a.v, b.v)); }
// AVX-512F has no floating-point xor; the integer one gives the same bits.
VREX_SIMD_INLINE vreal operator-(vreal a) {
    return vreal(_mm512_castsi512_ps(
        _mm512_xor_si512(_mm512_castps_si512(a.v), _mm512_set1_epi32(INT32_MIN))));
}
VREX_SIMD_INLINE vreal fmadd(vreal a, vreal b, vreal c) {
    return vreal(_mm512_fmadd_ps(a.v, b.v, c.v));
}
VREX_SIMD_INLINE vreal fmsub(vreal a, vreal b, vreal c) {
    return vreal(_mm512_fmsub_ps(a.v, b.v, c.v));
}
VREX_SIMD_INLINE vreal fnmadd(vreal a, vreal b, vreal c) {
    return vreal(_mm512_fnmadd_ps(a.v, b.v, c.v));
}

VREX_SIMD_INLINE vreal splat(const float *p) { return vreal(_mm512_set1_ps(*p)); }
VREX_SIMD_INLINE vreal load_aligned(const float *p) { return vreal(_mm512_load_ps(p)); }
VREX_SIMD_INLINE vreal load_unaligned(const float *p) { return vreal(_mm512_loadu_ps(p)); }
constexpr int lane_at[16] = {0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15};
VREX_SIMD_INLINE void store_aligned(float *p, vreal x) { _mm512_store_ps(p, x.v); }

// Eight lanes' elements in order, from eight addresses.
VREX_SIMD_INLINE __m512 octet(const vrex_complex *const p[8]) {
    const __m256 lo = _mm256_insertf128_ps(_mm256_castps128_ps256(load_pair(p[0], p[1])),
                                           load_pair(p[2], p[3]), 1);
    const __m256 hi = _mm256_insertf128_ps(_mm256_castps128_ps256(load_pair(p[4], p[5])),
                                           load_pair(p[6], p[7]), 1);
    return _mm512_castpd_ps(
        _mm512_insertf64x4(_mm512_castpd256_pd512(_mm256_castps_pd(lo)), _mm256_castps_pd(hi), 1));
}
template <bool Adjacent>
VREX_SIMD_INLINE void gather(const vrex_complex *const p[16], vreal &re, vreal &im) {
    const __m512 a = Adjacent ? _mm512_loadu_ps(&p[0]->re) : octet(p);
    const __m512 b = Adjacent ? _mm512_loadu_ps(&p[8]->re) : octet(p + 8);
    re = vreal(_mm512_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)));
    im = vreal(_mm512_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)));
}
VREX_SIMD_INLINE void scatter_octet(__m512 a, vrex_complex *const p[8]) {
    store_pair(_mm512_extractf32x4_ps(a, 0), p[0], p[1]);
    store_pair(_mm512_extractf32x4_ps(a, 1), p[2], p[3]);
    store_pair(_mm512_extractf32x4_ps(a, 2), p[4], p[5]);
    store_pair(_mm512_extractf32x4_ps(a, 3), p[6], p[7]);
}
template <bool Adjacent>
VREX_SIMD_INLINE void scatter(vreal re, vreal im, vrex_complex *const p[16]) {
    const __m512 a = _mm512_unpacklo_ps(re.v, im.v), b = _mm512_unpackhi_ps(re.v, im.v);
    if (Adjacent) {
        _mm512_storeu_ps(&p[0]->re, a);
        _mm512_storeu_ps(&p[8]->re, b);
        return;
    }
    scatter_octet(a, p);
    scatter_octet(b, p + 8);
}
#elif defined(__AVX2__) && !defined(VREX_TWO_LANES)
struct vreal {
    __m256 v;
    static constexpr int lanes = 8;
    vreal() = default;
    explicit vreal(double c) : v(_mm256_set1_ps(static_cast<float>(c))) {}
    explicit vreal(__m256 x) : v(x) {}
};
VREX_SIMD_INLINE vreal operator+(vreal a, vreal b) { return vreal(_mm256_add_ps(a.v, b.v)); }
VREX_SIMD_INLINE vreal operator-(vreal a, vreal b) { return vreal(_mm256_sub_ps(a.v, b.v)); }
VREX_SIMD_INLINE vreal operator*(vreal a, vreal b) { return vreal(_mm256_mul_ps(a.v, b.v)); }
VREX_SIMD_INLINE vreal operator-(vreal a) {
    return vreal(_mm256_xor_ps(a.v, _mm256_set1_ps(-0.0f)));
}
VREX_SIMD_INLINE vreal fmadd(vreal a, vreal b, vreal c) {
    return vreal(_mm256_fmadd_ps(a.v, b.v, c.v));
}
VREX_SIMD_INLINE vreal fmsub(vreal a, vreal b, vreal c) {
    return vreal(_mm256_fmsub_ps(a.v, b.v, c.v));
}
VREX_SIMD_INLINE vreal fnmadd(vreal a, vreal b, vreal c) {
    return vreal(_mm256_fnmadd_ps(a.v, b.v, c.v));
}

VREX_SIMD_INLINE vreal splat(const float *p) { return vreal(_mm256_broadcast_ss(p)); }
VREX_SIMD_INLINE vreal load_aligned(const float *p) { return vreal(_mm256_load_ps(p)); }
VREX_SIMD_INLINE vreal load_unaligned(const float *p) { return vreal(_mm256_loadu_ps(p)); }
constexpr int lane_at[8] = {0, 1, 4, 5, 2, 3, 6, 7};
VREX_SIMD_INLINE void store_aligned(float *p, vreal x) { _mm256_store_ps(p, x.v); }

VREX_SIMD_INLINE __m256 quartet(const vrex_complex *const p[4]) {
    return _mm256_insertf128_ps(_mm256_castps128_ps256(load_pair(p[0], p[1])),
                                load_pair(p[2], p[3]), 1);
}
template <bool Adjacent>
VREX_SIMD_INLINE void gather(const vrex_complex *const p[8], vreal &re, vreal &im) {
    const __m256 a = Adjacent ? _mm256_loadu_ps(&p[0]->re) : quartet(p);
    const __m256 b = Adjacent ? _mm256_loadu_ps(&p[4]->re) : quartet(p + 4);
    re = vreal(_mm256_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)));
    im = vreal(_mm256_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)));
}
template <bool Adjacent>
VREX_SIMD_INLINE void scatter(vreal re, vreal im, vrex_complex *const p[8]) {
    const __m256 a = _mm256_unpacklo_ps(re.v, im.v), b = _mm256_unpackhi_ps(re.v, im.v);
    if (Adjacent) {
        _mm256_storeu_ps(&p[0]->re, a);
        _mm256_storeu_ps(&p[4]->re, b);
        return;
    }
    store_pair(_mm256_castps256_ps128(a), p[0], p[1]);
    store_pair(_mm256_extractf128_ps(a, 1), p[2], p[3]);
    store_pair(_mm256_castps256_ps128(b), p[4], p[5]);
    store_pair(_mm256_extractf128_ps(b, 1), p[6], p[7]);
}
#else
struct vreal {
    __m128 v;
    static constexpr int lanes = 4;
    vreal() = default;
    explicit vreal(double c) : v(_mm_set1_ps(static_cast<float>(c))) {}
    explicit vreal(__m128 x) : v(x) {}
};
VREX_SIMD_INLINE vreal operator+(vreal a, vreal b) { return vreal(_mm_add_ps(a.v, b.v)); }
VREX_SIMD_INLINE vreal operator-(vreal a, vreal b) { return vreal(_mm_sub_ps(a.v, b.v)); }
VREX_SIMD_INLINE vreal operator*(vreal a, vreal b) { return vreal(_mm_mul_ps(a.v, b.v)); }
VREX_SIMD_INLINE vreal operator-(vreal a) { return vreal(_mm_xor_ps(a.v, _mm_set1_ps(-0.0f))); }
#if defined(__FMA__)
VREX_SIMD_INLINE vreal fmadd(vreal a, vreal b, vreal c) {
    return vreal(_mm_fmadd_ps(a.v, b.v, c.v));
}
VREX_SIMD_INLINE vreal fmsub(vreal a, vreal b, vreal c) {
    return vreal(_mm_fmsub_ps(a.v, b.v, c.v));
}
VREX_SIMD_INLINE vreal fnmadd(vreal a, vreal b, vreal c) {
    return vreal(_mm_fnmadd_ps(a.v, b.v, c.v));
}
#else
// A product and a sum, each rounded, as the scalar codelets compute them on
// the baseline instruction set.
VREX_SIMD_INLINE vreal fmadd(vreal a, vreal b, vreal c) { return a * b + c; }
VREX_SIMD_INLINE vreal fmsub(vreal a, vreal b, vreal c) { return a * b - c; }
VREX_SIMD_INLINE vreal fnmadd(vreal a, vreal b, vreal c) { return c - a * b; }
#endif
VREX_SIMD_INLINE vreal splat(const float *p) { return vreal(_mm_load1_ps(p)); }
VREX_SIMD_INLINE vreal load_aligned(const float *p) { return vreal(_mm_load_ps(p)); }
VREX_SIMD_INLINE vreal load_unaligned(const float *p) { return vreal(_mm_loadu_ps(p)); }
constexpr int lane_at[4] = {0, 1, 2, 3};
VREX_SIMD_INLINE void store_aligned(float *p, vreal x) { _mm_store_ps(p, x.v); }

template <bool Adjacent>
VREX_SIMD_INLINE void gather(const vrex_complex *const p[4], vreal &re, vreal &im) {
    const __m128 a = Adjacent ? _mm_loadu_ps(&p[0]->re) : load_pair(p[0], p[1]);
    const __m128 b = Adjacent ? _mm_loadu_ps(&p[2]->re) : load_pair(p[2], p[3]);
    re = vreal(_mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)));
    im = vreal(_mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)));
}
template <bool Adjacent>
VREX_SIMD_INLINE void scatter(vreal re, vreal im, vrex_complex *const p[4]) {
    const __m128 a = _mm_unpacklo_ps(re.v, im.v), b = _mm_unpackhi_ps(re.v, im.v);
    if (Adjacent) {
        _mm_storeu_ps(&p[0]->re, a);
        _mm_storeu_ps(&p[2]->re, b);
        return;
    }
    store_pair(a, p[0], p[1]);
    store_pair(b, p[2], p[3]);
}
#endif

#endif

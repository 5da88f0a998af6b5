// The pair loops of unpack_half_dense and pack_half (real_lines.cpp) on
// AVX-512 registers, four pairs at a time (eight in single precision): the
// operations of the narrower loops (no fused multiply-adds), so the same bits. This file alone is
// compiled for AVX-512F; it runs only where the processor has it.
#include <immintrin.h>

#include <cstdint>

#include "real_lines_wide.h"

#if !defined(__AVX512F__)
#error "this file must be compiled with AVX-512F enabled"
#endif

namespace vrex_array {

#ifdef VREX_SINGLE

namespace {

// The sign bits of the floats set in `lanes`.
inline __m512i sign_bits(int lanes) {
    // Bit i of the mask governs float i, and lanes left out become zero, so 0xaaaa marks the
    // imaginary parts and 0x5555 the real parts.
    return _mm512_maskz_set1_epi32(static_cast<__mmask16>(lanes), INT32_MIN);
}
// The XOR goes through integer registers because the floating-point form, _mm512_xor_ps, needs
// AVX-512DQ, while this file requires only AVX-512F.
inline __m512 flip(__m512 x, __m512i signs) {
    return _mm512_castsi512_ps(_mm512_xor_si512(_mm512_castps_si512(x), signs));
}
// The eight complex values of x in reverse order.
inline __m512 reversed(__m512 x) {
    // _mm512_set_epi32 takes the highest lane first, so lanes 0 and 1 receive floats 14 and 15:
    // the values are reversed, but re stays before im.
    const __m512i order = _mm512_set_epi32(1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14);
    return _mm512_permutexvar_ps(order, x);
}
// (re, im) to (im, re) in every complex value.
inline __m512 swapped(__m512 x) { return _mm512_permute_ps(x, 0xb1); }

}  // namespace

// Lanes k ... k+7 against m-k ... m-k-7.
int unpack_half_avx512(const float *td, const float *wd, int m, float *od, float f, int k,
                       int end) {
    const __m512 half = _mm512_set1_ps(0.5f), scale = _mm512_set1_ps(f);
    const __m512i conj = sign_bits(0xaaaa), negre = sign_bits(0x5555);
    // The second test keeps the rising block k ... k+7 apart from the falling block m-k-7 ... m-k.
    // With k = 1, m = 18 passes (16 < 17) and handles 1 ... 8 against 10 ... 17, leaving the
    // middle value 9 to the caller. k must start at 1 or above, since k = 0 would load Z[m], past
    // the end.
    for (; k + 7 < end && 2 * (k + 7) < m - 1; k += 8) {
        const __m512 x = _mm512_loadu_ps(td + 2 * k);
        // Lane j now holds Z[m-k-j], the partner of Z[k+j] in x. Both blocks are loaded before
        // either is stored, which lets od be td itself.
        const __m512 y = reversed(_mm512_loadu_ps(td + 2 * (m - k - 7)));
        const __m512 yc = flip(y, conj);
        const __m512 e = _mm512_mul_ps(half, _mm512_add_ps(x, yc));
        const __m512 d = _mm512_mul_ps(half, _mm512_sub_ps(x, yc));
        // This is -i d: (a, b) is swapped to (b, a) and then becomes (b, -a).
        const __m512 odd = flip(swapped(d), conj);
        const __m512 w = _mm512_loadu_ps(wd + 2 * k);
        const __m512 wr = _mm512_moveldup_ps(w), wi = _mm512_movehdup_ps(w);
        const __m512 t = _mm512_mul_ps(swapped(odd), wi);
        // The complex product odd * w: t holds (im wi, re wi), and negating its real lanes before
        // the add gives (re wr - im wi, im wr + re wi).
        const __m512 p = _mm512_add_ps(_mm512_mul_ps(odd, wr), flip(t, negre));
        _mm512_storeu_ps(od + 2 * k, _mm512_mul_ps(_mm512_add_ps(e, p), scale));
        // The mirror value is the conjugate of e - p, reversed again so that it lands in ascending
        // order.
        const __m512 lo = _mm512_mul_ps(flip(_mm512_sub_ps(e, p), conj), scale);
        _mm512_storeu_ps(od + 2 * (m - k - 7), reversed(lo));
    }
    // The first pair not done, or k unchanged if no block fitted. From k = 1 with m = 40 and end =
    // 21, blocks start at 1 and 9, and 17 is returned.
    return k;
}

int pack_half_avx512(const float *ld, const float *wd, int w0, int m, float *td, float f, int k,
                     int end) {
    const __m512 scale = _mm512_set1_ps(f);
    const __m512i conj = sign_bits(0xaaaa), negre = sign_bits(0x5555);
    for (; k + 7 < end && 2 * (k + 7) < m - 1; k += 8) {
        const __m512 x = _mm512_loadu_ps(ld + 2 * k);
        const __m512 yc = flip(reversed(_mm512_loadu_ps(ld + 2 * (m - k - 7))), conj);
        const __m512 sum = _mm512_add_ps(x, yc), dif = _mm512_sub_ps(x, yc);
        // The factor table begins at pair w0, so k must not be below it; the data indices stay
        // absolute.
        const __m512 w = _mm512_loadu_ps(wd + 2 * (k - w0));
        const __m512 wr = _mm512_moveldup_ps(w), wi = _mm512_movehdup_ps(w);
        const __m512 t = _mm512_mul_ps(swapped(dif), wi);
        const __m512 p = _mm512_add_ps(_mm512_mul_ps(dif, wr), flip(t, negre));
        // ip is -i p, so subtracting it below yields sum + i p for k, and adding it yields the
        // value whose conjugate belongs to m-k.
        const __m512 ip = flip(swapped(p), conj);
        _mm512_storeu_ps(td + 2 * k, _mm512_mul_ps(_mm512_sub_ps(sum, ip), scale));
        const __m512 hi = _mm512_mul_ps(flip(_mm512_add_ps(sum, ip), conj), scale);
        _mm512_storeu_ps(td + 2 * (m - k - 7), reversed(hi));
    }
    return k;
}

#else

namespace {

// The sign bits of the doubles set in `lanes`.
inline __m512i sign_bits(int lanes) {
    // Eight doubles need only eight mask bits: 0xaa marks the imaginary parts, 0x55 the real ones.
    return _mm512_maskz_set1_epi64(static_cast<__mmask8>(lanes), INT64_MIN);
}
inline __m512d flip(__m512d x, __m512i signs) {
    return _mm512_castsi512_pd(_mm512_xor_si512(_mm512_castpd_si512(x), signs));
}
// The four complex values of x in reverse order.
inline __m512d reversed(__m512d x) { return _mm512_shuffle_f64x2(x, x, 0x1b); }

}  // namespace

// Lanes k ... k+3 against m-k ... m-k-3.
int unpack_half_avx512(const double *td, const double *wd, int m, double *od, double f, int k,
                       int end) {
    const __m512d half = _mm512_set1_pd(0.5), scale = _mm512_set1_pd(f);
    const __m512i conj = sign_bits(0xaa), negre = sign_bits(0x55);
    // With k = 1 and m = 10 the test is 8 < 9, so 1 ... 4 pair with 6 ... 9 and 5 is left over; m
    // = 9 already stops the loop.
    for (; k + 3 < end && 2 * (k + 3) < m - 1; k += 4) {
        const __m512d x = _mm512_loadu_pd(td + 2 * k);
        const __m512d y = reversed(_mm512_loadu_pd(td + 2 * (m - k - 3)));
        const __m512d yc = flip(y, conj);
        const __m512d e = _mm512_mul_pd(half, _mm512_add_pd(x, yc));
        const __m512d d = _mm512_mul_pd(half, _mm512_sub_pd(x, yc));
        // The 0x55 control exchanges the two doubles of every complex value, and the flip then
        // completes the multiplication by -i.
        const __m512d odd = flip(_mm512_permute_pd(d, 0x55), conj);
        const __m512d w = _mm512_loadu_pd(wd + 2 * k);
        // wr repeats each real part over its pair of lanes, and wi each imaginary part, as 0xff
        // selects the upper double everywhere.
        const __m512d wr = _mm512_movedup_pd(w), wi = _mm512_permute_pd(w, 0xff);
        const __m512d t = _mm512_mul_pd(_mm512_permute_pd(odd, 0x55), wi);
        const __m512d p = _mm512_add_pd(_mm512_mul_pd(odd, wr), flip(t, negre));
        _mm512_storeu_pd(od + 2 * k, _mm512_mul_pd(_mm512_add_pd(e, p), scale));
        const __m512d lo = _mm512_mul_pd(flip(_mm512_sub_pd(e, p), conj), scale);
        _mm512_storeu_pd(od + 2 * (m - k - 3), reversed(lo));
    }
    return k;
}

int pack_half_avx512(const double *ld, const double *wd, int w0, int m, double *td, double f, int k,
                     int end) {
    const __m512d scale = _mm512_set1_pd(f);
    const __m512i conj = sign_bits(0xaa), negre = sign_bits(0x55);
    // A block needs all four pairs below end and its mirror block clear of it; otherwise the
    // remaining pairs stay with the caller.
    for (; k + 3 < end && 2 * (k + 3) < m - 1; k += 4) {
        const __m512d x = _mm512_loadu_pd(ld + 2 * k);
        const __m512d yc = flip(reversed(_mm512_loadu_pd(ld + 2 * (m - k - 3))), conj);
        // Unlike in the unpacking loop, no factor of one half is applied here, so f alone sets the
        // scale.
        const __m512d sum = _mm512_add_pd(x, yc), dif = _mm512_sub_pd(x, yc);
        const __m512d w = _mm512_loadu_pd(wd + 2 * (k - w0));
        const __m512d wr = _mm512_movedup_pd(w), wi = _mm512_permute_pd(w, 0xff);
        const __m512d t = _mm512_mul_pd(_mm512_permute_pd(dif, 0x55), wi);
        const __m512d p = _mm512_add_pd(_mm512_mul_pd(dif, wr), flip(t, negre));
        const __m512d ip = flip(_mm512_permute_pd(p, 0x55), conj);
        _mm512_storeu_pd(td + 2 * k, _mm512_mul_pd(_mm512_sub_pd(sum, ip), scale));
        const __m512d hi = _mm512_mul_pd(flip(_mm512_add_pd(sum, ip), conj), scale);
        _mm512_storeu_pd(td + 2 * (m - k - 3), reversed(hi));
    }
    return k;
}

#endif

}  // namespace vrex_array

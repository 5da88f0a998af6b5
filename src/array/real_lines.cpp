#include "real_lines.h"

#include <emmintrin.h>
#include <immintrin.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "real_lines_wide.h"
#include "unaligned.h"
#include "vector_level.h"

namespace vrex_array {

namespace {

#ifndef VREX_SINGLE

// Complex arithmetic on SSE2 registers (re, im), for the real-line passes.
inline __m128d swap_parts(__m128d v) { return _mm_shuffle_pd(v, v, 1); }
inline __m128d conj_of(__m128d v) { return _mm_xor_pd(v, _mm_set_pd(-0.0, 0.0)); }
// w v, as (wr vr - wi vi, wr vi + wi vr).
inline __m128d mul(__m128d w, __m128d v) {
    const __m128d wr = _mm_unpacklo_pd(w, w), wi = _mm_unpackhi_pd(w, w);
    const __m128d t = _mm_mul_pd(swap_parts(v), wi);  // (wi vi, wi vr)
    return _mm_add_pd(_mm_mul_pd(v, wr), _mm_xor_pd(t, _mm_set_pd(0.0, -0.0)));
}

// Two pairs at a time on AVX registers, from pair k on and below end: lanes
// k, k+1 against m-k, m-k-1. The same operations as the SSE2 loop (no fused
// multiply-add), so the same bits; returns the first k left to the caller.
__attribute__((target("avx2"))) int unpack_half_avx2(const double *td, const double *wd, int m,
                                                     double *od, double f, int k, int end) {
    const __m256d half = _mm256_set1_pd(0.5), scale = _mm256_set1_pd(f);
    const __m256d conj = _mm256_set_pd(-0.0, 0.0, -0.0, 0.0);
    const __m256d negre = _mm256_set_pd(0.0, -0.0, 0.0, -0.0);
    for (; k + 1 < end && 2 * (k + 1) < m - 1; k += 2) {
        const __m256d x = _mm256_loadu_pd(td + 2 * k);
        const __m256d yr = _mm256_loadu_pd(td + 2 * (m - k - 1));  // m-k-1, m-k
        const __m256d y = _mm256_permute2f128_pd(yr, yr, 1);       // m-k, m-k-1
        const __m256d yc = _mm256_xor_pd(y, conj);
        const __m256d e = _mm256_mul_pd(half, _mm256_add_pd(x, yc));
        const __m256d d = _mm256_mul_pd(half, _mm256_sub_pd(x, yc));
        const __m256d odd = _mm256_xor_pd(_mm256_permute_pd(d, 5), conj);
        const __m256d w = _mm256_loadu_pd(wd + 2 * k);
        const __m256d wr = _mm256_movedup_pd(w), wi = _mm256_permute_pd(w, 15);
        const __m256d t = _mm256_mul_pd(_mm256_permute_pd(odd, 5), wi);
        const __m256d p = _mm256_add_pd(_mm256_mul_pd(odd, wr), _mm256_xor_pd(t, negre));
        _mm256_storeu_pd(od + 2 * k, _mm256_mul_pd(_mm256_add_pd(e, p), scale));
        const __m256d lo = _mm256_mul_pd(_mm256_xor_pd(_mm256_sub_pd(e, p), conj), scale);
        _mm256_storeu_pd(od + 2 * (m - k - 1), _mm256_permute2f128_pd(lo, lo, 1));
    }
    return k;
}

// pack_half two pairs at a time on AVX registers (the same operations as
// the SSE2 loop), the factor of pair k at wd[2 (k - w0)]; returns the first k
// left to the caller.
__attribute__((target("avx2"))) int pack_half_avx2(const double *ld, const double *wd, int w0,
                                                   int m, double *td, double f, int k, int end) {
    const __m256d scale = _mm256_set1_pd(f);
    const __m256d conj = _mm256_set_pd(-0.0, 0.0, -0.0, 0.0);
    const __m256d negre = _mm256_set_pd(0.0, -0.0, 0.0, -0.0);
    for (; k + 1 < end && 2 * (k + 1) < m - 1; k += 2) {
        const __m256d x = _mm256_loadu_pd(ld + 2 * k);
        const __m256d yr = _mm256_loadu_pd(ld + 2 * (m - k - 1));
        const __m256d yc = _mm256_xor_pd(_mm256_permute2f128_pd(yr, yr, 1), conj);
        const __m256d sum = _mm256_add_pd(x, yc), dif = _mm256_sub_pd(x, yc);
        const __m256d w = _mm256_loadu_pd(wd + 2 * (k - w0));
        const __m256d wr = _mm256_movedup_pd(w), wi = _mm256_permute_pd(w, 15);
        const __m256d t = _mm256_mul_pd(_mm256_permute_pd(dif, 5), wi);
        const __m256d p = _mm256_add_pd(_mm256_mul_pd(dif, wr), _mm256_xor_pd(t, negre));
        const __m256d ip = _mm256_xor_pd(_mm256_permute_pd(p, 5), conj);
        _mm256_storeu_pd(td + 2 * k, _mm256_mul_pd(_mm256_sub_pd(sum, ip), scale));
        const __m256d hi = _mm256_mul_pd(_mm256_xor_pd(_mm256_add_pd(sum, ip), conj), scale);
        _mm256_storeu_pd(td + 2 * (m - k - 1), _mm256_permute2f128_pd(hi, hi, 1));
    }
    return k;
}

#else

// Single precision: four pairs at a time on AVX registers, lanes k ... k+3
// against m-k ... m-k-3; the operations of the loop of one pair (no fused
// multiply-add), so the same bits. Returns the first k left to the caller.
__attribute__((target("avx2"))) inline __m256 flip_avx2(__m256 x, bool real_parts) {
    const __m256i im = _mm256_set_epi32(INT32_MIN, 0, INT32_MIN, 0, INT32_MIN, 0, INT32_MIN, 0);
    const __m256i re = _mm256_set_epi32(0, INT32_MIN, 0, INT32_MIN, 0, INT32_MIN, 0, INT32_MIN);
    return _mm256_xor_ps(x, _mm256_castsi256_ps(real_parts ? re : im));
}
__attribute__((target("avx2"))) inline __m256 reversed_avx2(__m256 x) {
    return _mm256_permutevar8x32_ps(x, _mm256_setr_epi32(6, 7, 4, 5, 2, 3, 0, 1));
}
__attribute__((target("avx2"))) int unpack_half_avx2(const float *td, const float *wd, int m,
                                                     float *od, float f, int k, int end) {
    const __m256 half = _mm256_set1_ps(0.5f), scale = _mm256_set1_ps(f);
    for (; k + 3 < end && 2 * (k + 3) < m - 1; k += 4) {
        const __m256 x = _mm256_loadu_ps(td + 2 * k);
        const __m256 yc = flip_avx2(reversed_avx2(_mm256_loadu_ps(td + 2 * (m - k - 3))), false);
        const __m256 e = _mm256_mul_ps(half, _mm256_add_ps(x, yc));
        const __m256 d = _mm256_mul_ps(half, _mm256_sub_ps(x, yc));
        const __m256 odd = flip_avx2(_mm256_permute_ps(d, 0xb1), false);
        const __m256 w = _mm256_loadu_ps(wd + 2 * k);
        const __m256 wr = _mm256_moveldup_ps(w), wi = _mm256_movehdup_ps(w);
        const __m256 t = _mm256_mul_ps(_mm256_permute_ps(odd, 0xb1), wi);
        const __m256 p = _mm256_add_ps(_mm256_mul_ps(odd, wr), flip_avx2(t, true));
        _mm256_storeu_ps(od + 2 * k, _mm256_mul_ps(_mm256_add_ps(e, p), scale));
        const __m256 lo = _mm256_mul_ps(flip_avx2(_mm256_sub_ps(e, p), false), scale);
        _mm256_storeu_ps(od + 2 * (m - k - 3), reversed_avx2(lo));
    }
    return k;
}
__attribute__((target("avx2"))) int pack_half_avx2(const float *ld, const float *wd, int w0, int m,
                                                   float *td, float f, int k, int end) {
    const __m256 scale = _mm256_set1_ps(f);
    for (; k + 3 < end && 2 * (k + 3) < m - 1; k += 4) {
        const __m256 x = _mm256_loadu_ps(ld + 2 * k);
        const __m256 yc = flip_avx2(reversed_avx2(_mm256_loadu_ps(ld + 2 * (m - k - 3))), false);
        const __m256 sum = _mm256_add_ps(x, yc), dif = _mm256_sub_ps(x, yc);
        const __m256 w = _mm256_loadu_ps(wd + 2 * (k - w0));
        const __m256 wr = _mm256_moveldup_ps(w), wi = _mm256_movehdup_ps(w);
        const __m256 t = _mm256_mul_ps(_mm256_permute_ps(dif, 0xb1), wi);
        const __m256 p = _mm256_add_ps(_mm256_mul_ps(dif, wr), flip_avx2(t, true));
        const __m256 ip = flip_avx2(_mm256_permute_ps(p, 0xb1), false);
        _mm256_storeu_ps(td + 2 * k, _mm256_mul_ps(_mm256_sub_ps(sum, ip), scale));
        const __m256 hi = _mm256_mul_ps(flip_avx2(_mm256_add_ps(sum, ip), false), scale);
        _mm256_storeu_ps(td + 2 * (m - k - 3), reversed_avx2(hi));
    }
    return k;
}

#endif

// The pairs from k on and below end done on vector registers: in double
// precision four at a time with AVX-512, then two at a time with AVX2; in
// single precision eight at a time with AVX-512, then four with AVX2. Returns
// the first pair left to the loop of one pair at a time (SSE2 in double
// precision).
// Lines of up to wide_from points stay on that loop: their few wide loads
// would straddle the stores the core has just made of the same values, and a
// load that no single store covers waits for all of them to retire.
constexpr int wide_from = 16;

int unpack_half_wide(const real *td, const real *wd, int m, real *od, real f, int k, int end) {
    const simd_level level = simd_level_active();
    if (level < level_avx2 || m <= wide_from) return k;
    if (level >= level_avx512) k = unpack_half_avx512(td, wd, m, od, f, k, end);
    return unpack_half_avx2(td, wd, m, od, f, k, end);
}
int pack_half_wide(const real *ld, const real *wd, int w0, int m, real *td, real f, int k,
                   int end) {
    const simd_level level = simd_level_active();
    if (level < level_avx2) return k;
    if (level >= level_avx512) k = pack_half_avx512(ld, wd, w0, m, td, f, k, end);
    return pack_half_avx2(ld, wd, w0, m, td, f, k, end);
}

// One half in the element's precision (exact in either).
constexpr real one_half = 0.5;

}  // namespace

// r2c of odd n, two lines at once: Z the transform of x + i y gives
// X[k] = (Z[k] + conj Z[n-k]) / 2 (which = 0) and Y[k] = (Z[k] - conj Z[n-k]) / 2i
// (which = 1), k = 0 ... (n-1)/2. A line without partner had y = 0: X = Z.
void unpack_pair(const vrex_complex *t, int n, int which, bool alone, char *p, std::ptrdiff_t step,
                 real f) {
    const int h = n / 2;
    if (alone) {
        for (int k = 0; k <= h; ++k) store(p + k * step, vrex_complex{t[k].re * f, t[k].im * f});
        return;
    }
    store(p, vrex_complex{(which ? t[0].im : t[0].re) * f, 0});
    for (int k = 1; k <= h; ++k) {
        const vrex_complex x = t[k], y = t[n - k];
        const vrex_complex v =
            which ? vrex_complex{one_half * (x.im + y.im), -one_half * (x.re - y.re)}
                  : vrex_complex{one_half * (x.re + y.re), one_half * (x.im - y.im)};
        store(p + k * step, vrex_complex{v.re * f, v.im * f});
    }
}

// r2c of even n = 2m from Z, the transform of z[j] = x[2j] + i x[2j+1]:
// X[k] = E + w^k O with E = (Z[k] + conj Z[m-k]) / 2 and
// O = (Z[k] - conj Z[m-k]) / 2i, for k = 0 ... m (Z[m] is Z[0]). The pair
// k, m-k shares E and O: X[m-k] = conj(E - w^k O), since w^(m-k) = -conj w^k.
void unpack_half(const vrex_complex *t, const vrex_complex *w, int m, char *p, std::ptrdiff_t step,
                 real f) {
    store(p, vrex_complex{(t[0].re + t[0].im) * f, 0});
    store(p + m * step, vrex_complex{(t[0].re - t[0].im) * f, 0});
    for (int k = 1; 2 * k <= m; ++k) {
        const unpacked v = unpack_values(t[k], t[m - k], w[k], f);
        store(p + k * step, v.k);
        if (2 * k != m) store(p + (m - k) * step, v.mirror);
    }
}

// unpack_half for an output of unit stride: the same operations on SSE2
// registers (four or two pairs at a time on AVX-512 or AVX registers where
// the processor has them), so the same bits.
void unpack_half_dense(const vrex_complex *t, const vrex_complex *w, int m, vrex_complex *o,
                       real f) {
    const vrex_complex z = t[0];  // o may be t itself
    o[0] = vrex_complex{(z.re + z.im) * f, 0};
    o[m] = vrex_complex{(z.re - z.im) * f, 0};
    unpack_half_pairs(t, w, m, o, f, 1, m / 2 + 1);
}

void unpack_half_pairs(const vrex_complex *t, const vrex_complex *w, int m, vrex_complex *o, real f,
                       int from, int to) {
#ifdef VREX_SINGLE
    // The operations of unpack_half, pair by pair after the vector loop.
    const int first =
        unpack_half_wide(reinterpret_cast<const real *>(t), reinterpret_cast<const real *>(w), m,
                         reinterpret_cast<real *>(o), f, from, to);
    for (int k = first; k < to; ++k) {
        const unpacked v = unpack_values(t[k], t[m - k], w[k], f);
        o[k] = v.k;
        if (2 * k != m) o[m - k] = v.mirror;
    }
#else
    const double *td = reinterpret_cast<const double *>(t);
    const double *wd = reinterpret_cast<const double *>(w);
    double *od = reinterpret_cast<double *>(o);
    const __m128d half = _mm_set1_pd(0.5), scale = _mm_set1_pd(f);
    for (int k = unpack_half_wide(td, wd, m, od, f, from, to); k < to; ++k) {
        const __m128d x = _mm_loadu_pd(td + 2 * k), y = _mm_loadu_pd(td + 2 * (m - k));
        const __m128d yc = conj_of(y);
        const __m128d e = _mm_mul_pd(half, _mm_add_pd(x, yc));  // (er, ei)
        const __m128d d = _mm_mul_pd(half, _mm_sub_pd(x, yc));  // 0.5 (xr-yr, xi+yi)
        const __m128d odd = conj_of(swap_parts(d));             // (or, oi)
        const __m128d p = mul(_mm_loadu_pd(wd + 2 * k), odd);   // (pr, pi)
        _mm_storeu_pd(od + 2 * k, _mm_mul_pd(_mm_add_pd(e, p), scale));
        if (2 * k != m)
            _mm_storeu_pd(od + 2 * (m - k), _mm_mul_pd(conj_of(_mm_sub_pd(e, p)), scale));
    }
#endif
}

// c2r of even n = 2m: Z[k] = S + i w^k D with S = X[k] + conj X[m-k] and
// D = X[k] - conj X[m-k], k = 0 ... m-1, whose backward transform of m is
// x[2j] + i x[2j+1]; times f. The pair shares S and D:
// Z[m-k] = conj(S - i w^k D).
void pack_half(const vrex_complex *line, const vrex_complex *w, int m, vrex_complex *t, real f) {
    {
        const real a = line[0].re, b = line[m].re;
        t[0] = vrex_complex{(a + b) * f, (a - b) * f};
    }
    pack_half_pairs(line, w + 1, m, t, f, 1, m / 2 + 1);
}

void pack_half_pairs(const vrex_complex *line, const vrex_complex *w, int m, vrex_complex *t,
                     real f, int from, int to) {
#ifdef VREX_SINGLE
    // S = X[k] + conj X[m-k], D = X[k] - conj X[m-k], p = w^k D:
    // Z[k] = S + i p, Z[m-k] = conj(S - i p); pair by pair after the vector loop.
    const int first =
        pack_half_wide(reinterpret_cast<const real *>(line), reinterpret_cast<const real *>(w),
                       from, m, reinterpret_cast<real *>(t), f, from, to);
    for (int k = first; k < to; ++k) {
        const vrex_complex x = line[k], y = line[m - k];
        const real sr = x.re + y.re, si = x.im - y.im, dr = x.re - y.re, di = x.im + y.im;
        const real wr = w[k - from].re, wi = w[k - from].im;
        const real pr = wr * dr - wi * di, pi = wr * di + wi * dr;
        t[k] = vrex_complex{(sr - pi) * f, (si + pr) * f};
        if (2 * k != m) t[m - k] = vrex_complex{(sr + pi) * f, (pr - si) * f};
    }
#else
    const double *ld = reinterpret_cast<const double *>(line);
    const double *wd = reinterpret_cast<const double *>(w);
    double *td = reinterpret_cast<double *>(t);
    const __m128d scale = _mm_set1_pd(f);
    for (int k = pack_half_wide(ld, wd, from, m, td, f, from, to); k < to; ++k) {
        const __m128d x = _mm_loadu_pd(ld + 2 * k), y = _mm_loadu_pd(ld + 2 * (m - k));
        const __m128d yc = conj_of(y);
        const __m128d sum = _mm_add_pd(x, yc);                          // (sr, si)
        const __m128d dif = _mm_sub_pd(x, yc);                          // (dr, di)
        const __m128d p = mul(_mm_loadu_pd(wd + 2 * (k - from)), dif);  // (pr, pi)
        const __m128d ip = conj_of(swap_parts(p));                      // i p conjugated: (pi, -pr)
        // Z[k] = S + i p = (sr - pi, si + pr); Z[m-k] = conj(S - i p) = (sr + pi, pr - si).
        _mm_storeu_pd(td + 2 * k, _mm_mul_pd(_mm_sub_pd(sum, ip), scale));
        if (2 * k != m)
            _mm_storeu_pd(td + 2 * (m - k), _mm_mul_pd(conj_of(_mm_add_pd(sum, ip)), scale));
    }
#endif
}

void pack_pair(const vrex_complex *s, int n, int which, vrex_complex *t, real f) {
    const int h = n / 2;
    if (which == 0) {
        t[0] = vrex_complex{s[0].re * f, 0};
        for (int k = 1; k <= h; ++k) {
            t[k] = vrex_complex{s[k].re * f, s[k].im * f};
            t[n - k] = vrex_complex{s[k].re * f, -s[k].im * f};
        }
    } else {
        t[0].im = s[0].re * f;
        for (int k = 1; k <= h; ++k) {
            const real yr = s[k].re * f, yi = s[k].im * f;
            t[k] = vrex_complex{t[k].re - yi, t[k].im + yr};
            t[n - k] = vrex_complex{t[n - k].re + yi, t[n - k].im + yr};
        }
    }
}

}  // namespace vrex_array

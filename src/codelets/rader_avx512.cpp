// The product of the Rader convolution with the kernel's spectrum on AVX-512
// registers, four elements at a time: the products and sums of the narrower
// forms in rader_codelet.cpp (no fused multiply-adds), so the same bits. This
// file alone is compiled for AVX-512F.
#include <immintrin.h>

#include <cstdint>

#include "codelets/rader_codelet.h"

#if !defined(__AVX512F__)
#error "this file must be compiled with AVX-512F enabled"
#endif

// The vectors of the double-precision library only; the single-precision one
// multiplies in plain code (rader_codelet.cpp).
#if !defined(VREX_SINGLE)
namespace {

// The sign bits of the lanes set in `lanes` (one bit per double).
__m512i sign_bits(int lanes) {
    return _mm512_maskz_set1_epi64(static_cast<__mmask8>(lanes), INT64_MIN);
}

inline __m512d flip(__m512d x, __m512i signs) {
    return _mm512_castsi512_pd(_mm512_xor_si512(_mm512_castpd_si512(x), signs));
}

}  // namespace

int multiply_conj_avx512(vrex_complex *__restrict T, const vrex_complex *__restrict K, int len) {
    const __m512i negate_im = sign_bits(0xaa), negate_both = sign_bits(0xff);
    double *t = &T[0].re;
    const double *k = &K[0].re;
    int u = 0;
    for (; u + 4 <= len; u += 4) {
        const __m512d x = _mm512_loadu_pd(t + 2 * u);
        const __m512d y = _mm512_loadu_pd(k + 2 * u);
        const __m512d re = flip(_mm512_unpacklo_pd(y, y), negate_im);
        const __m512d im = flip(_mm512_unpackhi_pd(y, y), negate_both);
        const __m512d swapped = _mm512_permute_pd(x, 0x55);
        _mm512_storeu_pd(t + 2 * u,
                         _mm512_add_pd(_mm512_mul_pd(x, re), _mm512_mul_pd(swapped, im)));
    }
    return u;
}
#endif

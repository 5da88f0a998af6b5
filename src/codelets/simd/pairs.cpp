// The complex-pair kernels dispatched on the size: whole transforms of one
// line with the real and imaginary parts of each value in the two lanes of a
// vector, for the transforms too few to fill the lanes side by side, for
// AVX2 and for AVX-512. Compiled with AVX2 and FMA; it holds no AVX-512 code.
#include "codelets/generated/pair_sizes.h"
#include "codelets/simd/kernels.h"

// The kernels of one namespace, dispatched on the size.
#define VREX_PAIR_DISPATCH(NS)                                                   \
    namespace NS {                                                               \
    VREX_PAIR_SIZES(VREX_PAIR_DECL)                                              \
    int notw(int n, int dir, const vrex_complex *in, std::ptrdiff_t in_lane,     \
             std::ptrdiff_t in_elem, vrex_complex *out, std::ptrdiff_t out_lane, \
             std::ptrdiff_t out_elem, int count) {                               \
        switch (n) { VREX_PAIR_SIZES(VREX_PAIR_CASE) }                           \
        return 0;                                                                \
    }                                                                            \
    }

#define VREX_PAIR_DECL(N)                                                                         \
    int notw_##N(int dir, const vrex_complex *in, std::ptrdiff_t in_lane, std::ptrdiff_t in_elem, \
                 vrex_complex *out, std::ptrdiff_t out_lane, std::ptrdiff_t out_elem, int count);
#define VREX_PAIR_CASE(N) \
    case N:               \
        return notw_##N(dir, in, in_lane, in_elem, out, out_lane, out_elem, count);

#if defined(VREX_SINGLE)
// Pairs of floats are not built: the single-precision library keeps the
// kernels of two lanes across transforms.
namespace simd_pairs {
int notw(int, int, const vrex_complex *, std::ptrdiff_t, std::ptrdiff_t, vrex_complex *,
         std::ptrdiff_t, std::ptrdiff_t, int) {
    return 0;
}
}  // namespace simd_pairs
namespace simd_pairs_avx512 {
int notw(int, int, const vrex_complex *, std::ptrdiff_t, std::ptrdiff_t, vrex_complex *,
         std::ptrdiff_t, std::ptrdiff_t, int) {
    return 0;
}
}  // namespace simd_pairs_avx512
#else
VREX_PAIR_DISPATCH(simd_pairs)
VREX_PAIR_DISPATCH(simd_pairs_avx512)
#endif

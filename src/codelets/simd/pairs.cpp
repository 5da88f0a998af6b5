// The complex-pair kernels dispatched on the size: whole transforms of one
// line with the real and imaginary parts of each value in the two lanes of a
// vector, for the transforms too few to fill the lanes side by side. Compiled
// with AVX2 and FMA, like the kernels of pairs_N.cpp.
#include "codelets/generated/pair_sizes.h"
#include "codelets/simd/kernels.h"

namespace simd_pairs {

#define VREX_PAIR_DECL(N)                                                                         \
    int notw_##N(int dir, const vrex_complex *in, std::ptrdiff_t in_lane, std::ptrdiff_t in_elem, \
                 vrex_complex *out, std::ptrdiff_t out_lane, std::ptrdiff_t out_elem, int count);
VREX_PAIR_SIZES(VREX_PAIR_DECL)
#undef VREX_PAIR_DECL

int notw(int n, int dir, const vrex_complex *in, std::ptrdiff_t in_lane, std::ptrdiff_t in_elem,
         vrex_complex *out, std::ptrdiff_t out_lane, std::ptrdiff_t out_elem, int count) {
#if defined(VREX_SINGLE)
    // Pairs of floats are not built: the single-precision library keeps the
    // kernels of two lanes across transforms.
    (void)n, (void)dir, (void)in, (void)in_lane, (void)in_elem, (void)out, (void)out_lane,
        (void)out_elem, (void)count;
    return 0;
#else
    switch (n) {
#define VREX_CASE(N) \
    case N:          \
        return notw_##N(dir, in, in_lane, in_elem, out, out_lane, out_elem, count);
        VREX_PAIR_SIZES(VREX_CASE)
#undef VREX_CASE
        default:
            return 0;
    }
#endif
}

}  // namespace simd_pairs

// The side-by-side kernels with SSE2: two lanes, dispatched on the radix here
// and compiled in the units lanes_sse2_*.cpp.
#include "codelets/simd/kernels.h"
#include "codelets/simd/vec.h"

#if defined(__AVX2__)
#error "this file must be compiled for the baseline instruction set"
#endif

namespace simd_sse2 {
#include "codelets/simd/kernels_table.inc"
}  // namespace simd_sse2

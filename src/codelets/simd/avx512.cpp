// The side-by-side kernels with AVX-512F and FMA: eight lanes, dispatched on
// the size here and compiled in the units lanes_avx512_*.cpp. These files
// alone are compiled for those instructions; they run only where the
// processor has them and the operating system saves their registers. Every
// lane computes the fused operations of the four-lane kernels in the same
// order, so both widths (and the fused codelets) round alike.
#include "codelets/simd/kernels.h"
#include "codelets/simd/vec.h"
#include "frame/memory.h"

#if !defined(__AVX512F__) || !defined(__FMA__)
#error "this file must be compiled with AVX-512F and FMA enabled"
#endif

namespace simd_avx512 {
#include "codelets/simd/kernels_table.inc"
}  // namespace simd_avx512

// The side-by-side kernels with AVX2 and FMA: four lanes, dispatched on the
// size here and compiled in the units lanes_avx2_*.cpp. These files alone are
// compiled for those instructions; they run only where the processor has
// them. The library is compiled without floating-point contraction: the only
// fused multiply-adds are the ones the bodies write, which the codelets
// compiled for the same instructions (fused.cpp, that finish the work of
// these kernels) form in the same places, so both round alike.
#include "codelets/simd/kernels.h"
#include "codelets/simd/vec.h"
#include "frame/memory.h"

#if !defined(__AVX2__) || !defined(__FMA__) || defined(__AVX512F__)
#error "this file must be compiled with AVX2 and FMA enabled, and without AVX-512"
#endif

namespace simd_avx2 {
#include "codelets/simd/kernels_table.inc"
}  // namespace simd_avx2

// The side-by-side no-twiddle kernels of two lanes with FMA, dispatched on the
// size here and compiled in the units lanes_fma2_*.cpp, for the transforms
// the kernels of four or eight lanes leave: the leaves of a node of radix 2
// or 3, the last of a batch. These files alone are compiled for AVX2 and FMA
// (on 128-bit registers); each lane rounds as the wider kernels and the fused
// codelets do.
#include "codelets/simd/kernels.h"

#define VREX_TWO_LANES
#include "codelets/simd/vec.h"

#if !defined(__AVX2__) || !defined(__FMA__)
#error "this file must be compiled with AVX2 and FMA enabled"
#endif

namespace simd_fma2 {
#include "codelets/simd/kernels_table.inc"
}  // namespace simd_fma2

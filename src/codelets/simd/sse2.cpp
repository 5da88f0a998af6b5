// The side-by-side kernels with SSE2: two lanes.
#include "codelets/generated/bodies.h"
#include "codelets/simd/kernels.h"
#include "codelets/simd/vec.h"

namespace simd_sse2 {
#include "codelets/simd/kernels.inc"
}  // namespace simd_sse2

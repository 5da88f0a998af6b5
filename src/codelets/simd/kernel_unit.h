// One unit of an instruction set's kernels: a generated lanes_<set>_<k>.cpp
// names its namespace (VREX_UNIT_NAMESPACE), its vector width
// (VREX_UNIT_LANES) and its sizes (see kernels.inc), then includes this.
// The unit is compiled with the instruction set's flags, and runs only where
// the processor has them.
#ifndef VREX_CODELETS_SIMD_KERNEL_UNIT_H
#define VREX_CODELETS_SIMD_KERNEL_UNIT_H

#include "codelets/generated/bodies.h"
#include "codelets/simd/kernels.h"
#include "codelets/simd/vec.h"

namespace VREX_UNIT_NAMESPACE {
static_assert(L == VREX_UNIT_LANES * static_cast<int>(sizeof(double) / sizeof(vrex_real)),
              "this unit must be compiled for its instruction set");
#include "codelets/simd/kernels.inc"
}  // namespace VREX_UNIT_NAMESPACE

#endif

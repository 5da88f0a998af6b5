// The transforms of the layer: checks a call, gets its plans, runs its
// passes.
#ifndef VREX_ARRAY_TRANSFORM_H
#define VREX_ARRAY_TRANSFORM_H

#include <cstddef>

#include "request.h"

namespace vrex_array {

// 0 on success, -1 for a refused call. `dir` is used by c2c only, `kinds`
// (the kind along each listed axis, VREX_DCT1 ... VREX_DHT) by r2r only.
int transform(kind what, int rank, const std::ptrdiff_t *shape, const void *in,
              const std::ptrdiff_t *istrides, void *out, const std::ptrdiff_t *ostrides, int naxes,
              const int *axes, int dir, double scale, int flags, int nthreads,
              const int *kinds = nullptr);

// Frees the memory kept from one call for the next (the plan cache aside).
void release_kept_memory();

}  // namespace vrex_array

#endif

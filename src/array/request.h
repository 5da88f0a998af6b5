// A call's arguments checked and resolved: the shapes of both arrays, their
// strides in bytes, the listed axes, and whether the call works in place.
#ifndef VREX_ARRAY_REQUEST_H
#define VREX_ARRAY_REQUEST_H

#include <cstddef>

#include "small_array.h"

namespace vrex_array {

// r2r: real arrays of the same shape in and out, each listed axis with a
// real-to-real kind of its own.
enum class kind { c2c, r2c, c2r, r2r };

struct request {
    kind what = kind::c2c;
    int rank = 0;
    int last_axis = 0;                          // the last listed axis, along which real lines lie
    small_array<std::ptrdiff_t> real_shape;     // the shape as given
    small_array<std::ptrdiff_t> complex_shape;  // n/2+1 along last_axis for r2c and c2r
    small_array<std::ptrdiff_t> in_step;        // input strides in bytes
    small_array<std::ptrdiff_t> out_step;       // output strides in bytes
    small_array<int> axes;
    bool in_place = false;
    bool empty = false;  // an extent 0 on an unlisted axis: nothing to do
};

// Checks the arguments that describe the arrays and fills `r`; false for a
// refused call. The direction, flags and thread count are checked by the
// caller.
bool describe(kind what, int rank, const std::ptrdiff_t *shape, const void *in,
              const std::ptrdiff_t *istrides, const void *out, const std::ptrdiff_t *ostrides,
              int naxes, const int *axes, request &r);

}  // namespace vrex_array

#endif

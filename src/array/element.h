// The element types of the layer's arrays. One source serves both
// precisions: libvrex_array compiles it with vrex.h (double), and
// libvrexf_array with src/single/vrex.h, which names every declaration after
// its single-precision twin (float). Factors, scales and roots stay in double
// (or long double) and are rounded once, where they meet the data.
#ifndef VREX_ARRAY_ELEMENT_H
#define VREX_ARRAY_ELEMENT_H

#include "vrex.h"

namespace vrex_array {

// A real array's element.
using real = vrex_real;

// A complex element from parts computed in double: each rounded once to the
// element's precision (the same value in double).
inline vrex_complex rounded(double re, double im) {
    return vrex_complex{static_cast<real>(re), static_cast<real>(im)};
}

}  // namespace vrex_array

#endif

// The element types of the layer's arrays. One source serves both
// precisions: libvrex_array compiles it with vrex.h (double), and
// libvrexf_array with src/single/vrex.h, which names every declaration after
// its single-precision twin (float). Roots are computed in long double and
// rounded once to the element's type; a scale, a double in the interface, is
// rounded once where it meets the data.
#ifndef VREX_ARRAY_ELEMENT_H
#define VREX_ARRAY_ELEMENT_H

#include "vrex.h"

namespace vrex_array {

// A real array's element.
using real = vrex_real;

}  // namespace vrex_array

#endif

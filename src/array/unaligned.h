// Loads and stores of elements at byte offsets that may not be aligned to
// the element's size (strides count elements of either type, and a real
// array's lines may start at any of its reals, off the complex elements' bounds).
#ifndef VREX_ARRAY_UNALIGNED_H
#define VREX_ARRAY_UNALIGNED_H

#include <cstring>

#include "element.h"

namespace vrex_array {

inline vrex_complex load(const char *p) {
    vrex_complex c;
    std::memcpy(&c, p, sizeof c);
    return c;
}
inline void store(char *p, vrex_complex c) { std::memcpy(p, &c, sizeof c); }
inline real load_real(const char *p) {
    real d;
    std::memcpy(&d, p, sizeof d);
    return d;
}
inline void store_real(char *p, real d) { std::memcpy(p, &d, sizeof d); }
}  // namespace vrex_array

#endif

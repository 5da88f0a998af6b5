// Stores of complex elements past the caches (non-temporal), for outputs
// that are not read again before they would have left them. The caller ends
// a run of them with _mm_sfence().
#ifndef VREX_ARRAY_STREAMED_STORE_H
#define VREX_ARRAY_STREAMED_STORE_H

#include <emmintrin.h>

#include <cstring>

#include "element.h"

namespace vrex_array {

// *p = v past the caches; p is aligned to the element's size.
inline void stream(vrex_complex *p, vrex_complex v) {
#ifdef VREX_SINGLE
    long long bits;
    std::memcpy(&bits, &v, sizeof bits);
    _mm_stream_si64(reinterpret_cast<long long *>(p), bits);
#else
    _mm_stream_pd(reinterpret_cast<double *>(p), _mm_set_pd(v.im, v.re));
#endif
}

}  // namespace vrex_array

#endif

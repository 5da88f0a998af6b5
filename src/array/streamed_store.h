// Stores of complex elements past the caches (non-temporal), for outputs
// that are not read again before they would have left them. The caller ends
// a run of them with _mm_sfence().
#ifndef VREX_ARRAY_STREAMED_STORE_H
#define VREX_ARRAY_STREAMED_STORE_H

#include <emmintrin.h>

#include <cstddef>
#include <cstring>

#include "element.h"

namespace vrex_array {

// Outputs of at least this many bytes are written past the caches where they
// can: they would leave the caches before they are read again, and stores
// into them would first read every cache line from memory (the last-level
// cache, shared by the processor's cores, holds about twice this on the
// machines we know; an output of 8 MiB and its input stay in it).
constexpr std::size_t streamed_from_bytes = std::size_t{16} << 20;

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

// The m elements of z times f (exact when f is 1) to p, aligned to the
// element's size, past the caches.
inline void stream_line(vrex_complex *p, const vrex_complex *z, std::ptrdiff_t m, real f) {
    if (f == 1.0)
        for (std::ptrdiff_t k = 0; k < m; ++k) stream(p + k, z[k]);
    else
        for (std::ptrdiff_t k = 0; k < m; ++k)
            stream(p + k, vrex_complex{z[k].re * f, z[k].im * f});
}

}  // namespace vrex_array

#endif

// A copy written past the caches: for results that are read again only
// after much other data has gone through, so that their lines are not first
// read from memory to be overwritten. The caller ends the streamed stores
// with _mm_sfence() before the data are read again.
#ifndef VREX_PLANS_STREAM_COPY_H
#define VREX_PLANS_STREAM_COPY_H

#include <emmintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

// Copies bytes from src to dst in 16-byte streamed pieces where dst is
// 16-byte aligned, the rest (or all, where it is not) by memcpy.
inline void stream_copy(void *dst, const void *src, std::size_t bytes) {
    char *to = static_cast<char *>(dst);
    const char *from = static_cast<const char *>(src);
    std::size_t done = 0;
    if (reinterpret_cast<std::uintptr_t>(to) % 16 == 0)
        for (; done + 16 <= bytes; done += 16)
            _mm_stream_si128(reinterpret_cast<__m128i *>(to + done),
                             _mm_loadu_si128(reinterpret_cast<const __m128i *>(from + done)));
    if (done < bytes) std::memcpy(to + done, from + done, bytes - done);
}

#endif

// The tile copies of column_tiles.h on AVX-512 registers (in single
// precision four complex values to a 256-bit register). This file alone is
// compiled for AVX-512F; it runs only where the processor has it.
#include <immintrin.h>

#include <cstdint>

#include "column_tiles.h"

#if !defined(__AVX512F__)
#error "this file must be compiled with AVX-512F enabled"
#endif

namespace vrex_array {

namespace {

#ifndef VREX_SINGLE
// Four complex values.
using quad = __m512d;
// Copies go tile by tile: four registers are loaded, transposed and stored, from rows to lines
// when gathering and from lines to rows when scattering. The transpose is its own inverse, so one
// helper serves both ways. The type quad and its helpers exist once for each precision, and the
// two loops below are written once on top of them. Rows and columns past the last multiple of four
// are left untouched for the caller.
inline quad load_quad(const void *p) { return _mm512_loadu_pd(p); }
inline quad load_aligned(const void *p) { return _mm512_load_pd(p); }
inline void store_aligned(void *p, quad v) { _mm512_store_pd(p, v); }
inline void store_quad(void *p, quad v) { _mm512_storeu_pd(p, v); }
inline void stream_quad(void *p, quad v) { _mm512_stream_pd(static_cast<double *>(p), v); }
// 128-bit lane i of v (AVX-512F has no double form of it).
template <int i>
inline __m128d lane_of(quad v) {
    // The casts only rename the type; no bit is converted on the way through float.
    return _mm_castps_pd(_mm512_extractf32x4_ps(_mm512_castpd_ps(v), i));
}
// The same one element at a time: p aligned to the element's size only.
inline void stream_elements(void *p, quad v) {
    double *d = static_cast<double *>(p);
    // Each store is 16 bytes, one complex value, so alignment to 16 is enough where stream_quad
    // needs 64.
    _mm_stream_pd(d, _mm512_castpd512_pd128(v));
    _mm_stream_pd(d + 2, lane_of<1>(v));
    _mm_stream_pd(d + 4, lane_of<2>(v));
    _mm_stream_pd(d + 6, lane_of<3>(v));
}
inline quad times(quad v, real f) { return _mm512_mul_pd(v, _mm512_set1_pd(f)); }
// Row r of the tile (four columns of one row) to column r (four rows of
// one column): 128-bit lanes moved in two rounds.
inline void transpose(quad &r0, quad &r1, quad &r2, quad &r3) {
    // Writing rc for row r, column c: t0 is 00 01 10 11 and t2 is 20 21 30 31. Selector 0x88 then
    // takes lanes 0 and 2 of both, giving 00 10 20 30, which is column 0; 0xdd takes lanes 1 and
    // 3, giving column 1. t1 and t3 hold columns 2 and 3 in the same way.
    const quad t0 = _mm512_shuffle_f64x2(r0, r1, 0x44), t1 = _mm512_shuffle_f64x2(r0, r1, 0xee);
    const quad t2 = _mm512_shuffle_f64x2(r2, r3, 0x44), t3 = _mm512_shuffle_f64x2(r2, r3, 0xee);
    r0 = _mm512_shuffle_f64x2(t0, t2, 0x88);
    r1 = _mm512_shuffle_f64x2(t0, t2, 0xdd);
    r2 = _mm512_shuffle_f64x2(t1, t3, 0x88);
    r3 = _mm512_shuffle_f64x2(t1, t3, 0xdd);
}
#else
// Four complex values, each one 64-bit lane.
using quad = __m256d;
inline quad load_quad(const void *p) { return _mm256_loadu_pd(static_cast<const double *>(p)); }
inline quad load_aligned(const void *p) { return _mm256_load_pd(static_cast<const double *>(p)); }
inline void store_aligned(void *p, quad v) { _mm256_store_pd(static_cast<double *>(p), v); }
inline void store_quad(void *p, quad v) { _mm256_storeu_pd(static_cast<double *>(p), v); }
inline void stream_quad(void *p, quad v) { _mm256_stream_pd(static_cast<double *>(p), v); }
inline void stream_elements(void *p, quad v) {
    // A complex value is 8 bytes here, so each goes out as one 64-bit integer; a 16-byte streaming
    // store would ask for more alignment than one element has.
    long long *d = static_cast<long long *>(p);
    const __m256i x = _mm256_castpd_si256(v);
    _mm_stream_si64(d, _mm256_extract_epi64(x, 0));
    _mm_stream_si64(d + 1, _mm256_extract_epi64(x, 1));
    _mm_stream_si64(d + 2, _mm256_extract_epi64(x, 2));
    _mm_stream_si64(d + 3, _mm256_extract_epi64(x, 3));
}
inline quad times(quad v, real f) {
    // The register is typed as doubles only to move whole complex values; the product must see
    // eight floats, or each pair would be multiplied as one double.
    return _mm256_castps_pd(_mm256_mul_ps(_mm256_castpd_ps(v), _mm256_set1_ps(f)));
}
inline void transpose(quad &r0, quad &r1, quad &r2, quad &r3) {
    // The unpacks work within 128-bit halves, so t0 is 00 10 02 12 (row, column) and t2 is 20 30
    // 22 32. Joining their low halves (0x20) gives column 0, their high halves (0x31) column 2.
    const quad t0 = _mm256_unpacklo_pd(r0, r1), t1 = _mm256_unpackhi_pd(r0, r1);
    const quad t2 = _mm256_unpacklo_pd(r2, r3), t3 = _mm256_unpackhi_pd(r2, r3);
    r0 = _mm256_permute2f128_pd(t0, t2, 0x20);
    r1 = _mm256_permute2f128_pd(t1, t3, 0x20);
    r2 = _mm256_permute2f128_pd(t0, t2, 0x31);
    r3 = _mm256_permute2f128_pd(t1, t3, 0x31);
}
#endif

constexpr std::size_t c = sizeof(vrex_complex);

void fetch(const char *p, std::size_t bytes) {
    for (std::size_t o = 0; o < bytes; o += 64) _mm_prefetch(p + o, _MM_HINT_T0);
    // A range that does not start on a cache line can reach one line more than the loop touches:
    // 128 bytes from offset 32 end in a third line, which only this fetch of the last byte covers.
    _mm_prefetch(p + bytes - 1, _MM_HINT_T0);
}

}  // namespace

void gather_column_tiles(vrex_complex *a, std::size_t pitch, int m, int count, const char *from,
                         std::ptrdiff_t step, int ahead) {
    const int rows = m & ~3, cols = count & ~3;
    // The full width of a row in bytes, so the fetches also cover the columns past cols.
    const std::size_t row = static_cast<std::size_t>(count) * c;
    for (int k = 0; k < rows; k += 4) {
        const char *s = from + k * step;
        // The bound is m, not rows, so leftover rows are fetched too: with m 10 and ahead 4, the
        // step k = 4 fetches rows 8 and 9 and skips 10 and 11.
        for (int r = 0; r < 4; ++r)
            if (k + r + ahead < m) fetch(s + (r + ahead) * step, row);
        for (int j = 0; j < cols; j += 4) {
            const char *p = s + j * c;
            // The array side may have any alignment, hence the unaligned loads.
            quad r0 = load_quad(p), r1 = load_quad(p + step), r2 = load_quad(p + 2 * step),
                 r3 = load_quad(p + 3 * step);
            transpose(r0, r1, r2, r3);
            // Column j starts at j pitch; as k is a multiple of four, t stays aligned for the
            // full-register stores.
            vrex_complex *t = a + static_cast<std::size_t>(j) * pitch + k;
            store_aligned(t, r0);
            store_aligned(t + pitch, r1);
            store_aligned(t + 2 * pitch, r2);
            store_aligned(t + 3 * pitch, r3);
        }
    }
}

void scatter_column_tiles(const vrex_complex *a, std::size_t pitch, int m, int count, char *to,
                          std::ptrdiff_t step, real f, tile_store how) {
    const int rows = m & ~3, cols = count & ~3;
    for (int k = 0; k < rows; k += 4) {
        char *d = to + k * step;
        for (int j = 0; j < cols; j += 4) {
            const vrex_complex *t = a + static_cast<std::size_t>(j) * pitch + k;
            // Each register holds four successive elements of one column; after the transpose each
            // holds four neighbouring columns of one row.
            quad r0 = load_aligned(t), r1 = load_aligned(t + pitch),
                 r2 = load_aligned(t + 2 * pitch), r3 = load_aligned(t + 3 * pitch);
            transpose(r0, r1, r2, r3);
            // With a factor of 1 the values pass through without any arithmetic.
            if (f != 1.0) {
                r0 = times(r0, f);
                r1 = times(r1, f);
                r2 = times(r2, f);
                r3 = times(r3, f);
            }
            char *p = d + j * c;
            // j advances by four elements, so p keeps the alignment that to and step have. The
            // streamed form relies on this, since its stores fault on an address not aligned to
            // the register size.
            if (how == tile_store::streamed_elements) {
                stream_elements(p, r0);
                stream_elements(p + step, r1);
                stream_elements(p + 2 * step, r2);
                stream_elements(p + 3 * step, r3);
            } else if (how == tile_store::streamed) {
                stream_quad(p, r0);
                stream_quad(p + step, r1);
                stream_quad(p + 2 * step, r2);
                stream_quad(p + 3 * step, r3);
            } else {
                // Unaligned stores, so the cached form puts no condition on to or step.
                store_quad(p, r0);
                store_quad(p + step, r1);
                store_quad(p + 2 * step, r2);
                store_quad(p + 3 * step, r3);
            }
        }
    }
}

}  // namespace vrex_array

// The pair loops of real_lines.cpp for AVX-512 (real_lines_avx512.cpp), which
// only that file is compiled for: each runs the pairs k, k+1, ... below end
// four (double) or eight (float) at a time while they fit and returns the
// first k it left to the caller.
#ifndef VREX_ARRAY_REAL_LINES_WIDE_H
#define VREX_ARRAY_REAL_LINES_WIDE_H

namespace vrex_array {

#ifndef VREX_SINGLE
int unpack_half_avx512(const double *td, const double *wd, int m, double *od, double f, int k,
                       int end);
// pack_half_avx512 reads the factor of pair k at wd[2 (k - w0)].
int pack_half_avx512(const double *ld, const double *wd, int w0, int m, double *td, double f, int k,
                     int end);
#else
// The same in single precision, eight pairs at a time (libvrexf_array).
int unpack_half_avx512(const float *td, const float *wd, int m, float *od, float f, int k, int end);
int pack_half_avx512(const float *ld, const float *wd, int w0, int m, float *td, float f, int k,
                     int end);
#endif

}  // namespace vrex_array

#endif

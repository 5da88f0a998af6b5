// Long lines (2^18 points and more) in four steps: a line of n = N1 N2 points
// as N1 x N2 matrix, transforms of its columns, a rotation, transforms of its
// rows, each step on blocks of adjacent lines that move whole cache lines,
// spread over threads. Real lines of even n go through the complex line of
// n/2 with the real steps around it. Which lines go into which core call
// depends on n only, so that the bits do not depend on the thread count.
#ifndef VREX_ARRAY_LONG_LINES_H
#define VREX_ARRAY_LONG_LINES_H

#include <cstddef>

#include "line_plan.h"

namespace vrex_array {

// The split n = rows x cols of a long complex line (rows the largest divisor
// up to sqrt(n)), or 0 when n is shorter than the split takes or has no
// split with both factors of at least 64.
int split_rows(std::ptrdiff_t n);

// A complex line of n points (kind forward or backward) split with
// split_rows(n) rows, read from `in` with `ib` bytes between elements and
// written `ob` bytes apart from `out` (which may be `in` for ib == ob), every
// output times `scale`. 0, or -1 when memory or threads are refused.
int long_complex_line(std::ptrdiff_t n, int rows, const char *in, std::ptrdiff_t ib, char *out,
                      std::ptrdiff_t ob, double scale, int flags, line_kind lk, int threads);

// A real line of even n (r2c when `forward`, else c2r) whose complex line
// of n/2 splits with `rows` rows; strides as for long_complex_line, in bytes
// of the array's own elements. In place needs the padded layout (dense).
int long_real_line(bool forward, std::ptrdiff_t n, int rows, const char *in, std::ptrdiff_t ib,
                   char *out, std::ptrdiff_t ob, double scale, int flags, line_kind lk,
                   int threads);

}  // namespace vrex_array

#endif

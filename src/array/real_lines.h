// The steps around the complex transform of a real line: r2c of even n
// through a complex transform of n/2 (unpack_half), c2r likewise
// (pack_half), and two real lines of odd n as one complex line
// (unpack_pair). Every function computes the same bits whichever
// instruction set it runs on.
#ifndef VREX_ARRAY_REAL_LINES_H
#define VREX_ARRAY_REAL_LINES_H

#include <cstddef>

#include "element.h"

namespace vrex_array {

// X[0 ... m] of a real line of n = 2m from t = Z, the transform of
// z[j] = x[2j] + i x[2j+1]; w[k] = exp(-2 pi i k / n); each value times f,
// stored `step` bytes apart from p.
void unpack_half(const vrex_complex *t, const vrex_complex *w, int m, char *p, std::ptrdiff_t step,
                 real f);
// The pair k, m-k of unpack_half from x = Z[k], y = Z[m-k] and wk = w^k:
// X[k] and X[m-k], each times f.
struct unpacked {
    vrex_complex k, mirror;
};
inline unpacked unpack_values(vrex_complex x, vrex_complex y, vrex_complex wk, real f) {
    const real half = 0.5;
    const real er = half * (x.re + y.re), ei = half * (x.im - y.im);
    const real or_ = half * (x.im + y.im), oi = -half * (x.re - y.re);
    const real pr = wk.re * or_ - wk.im * oi, pi = wk.re * oi + wk.im * or_;
    return {{(er + pr) * f, (ei + pi) * f}, {(er - pr) * f, (pi - ei) * f}};
}
// unpack_half into contiguous o, which may be t itself.
void unpack_half_dense(const vrex_complex *t, const vrex_complex *w, int m, vrex_complex *o,
                       real f);
// The pairs k, m-k of unpack_half_dense for from <= k < to (1 <= from,
// to <= m/2 + 1), without o[0] and o[m]: the same bits as the whole line.
void unpack_half_pairs(const vrex_complex *t, const vrex_complex *w, int m, vrex_complex *o, real f,
                       int from, int to);
// Z[0 ... m-1] (times f) whose backward transform of m is x[2j] + i x[2j+1]
// for the real line of n = 2m defined by the Hermitian half line[0 ... m];
// w[k] = exp(2 pi i k / n).
void pack_half(const vrex_complex *line, const vrex_complex *w, int m, vrex_complex *t, real f);
// The pairs k, m-k of pack_half for from <= k < to (1 <= from, to <= m/2 + 1),
// without t[0], with the factor of pair k at w[k - from]: the same bits as
// the whole line.
void pack_half_pairs(const vrex_complex *line, const vrex_complex *w, int m, vrex_complex *t,
                     real f, int from, int to);
// X[0 ... (n-1)/2] (times f) of line `which` (0: x, 1: y) from t = Z, the
// transform of x + i y (n odd); `alone`: there was no y.
void unpack_pair(const vrex_complex *t, int n, int which, bool alone, char *p, std::ptrdiff_t step,
                 real f);
// The converse for c2r of odd n: the Hermitian line s[0 ... (n-1)/2] (times
// f) goes into t as X (which 0: t is written) or as i Y (which 1: added to
// the X already there), so that t becomes the complex line X + i Y.
void pack_pair(const vrex_complex *s, int n, int which, vrex_complex *t, real f);

}  // namespace vrex_array

#endif

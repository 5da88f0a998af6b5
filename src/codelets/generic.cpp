// Direct sums over the r elements of each group, in place through a scratch row.
#include "codelets/generic.h"

#include <cstddef>

#include "frame/memory.h"

namespace {

// Each group costs r*r complex products; the twiddle factor and the size-r transform share a
// single lookup in W, so no separate twiddle pass comes first.
template <bool backward>
void generic_codelet(vrex_complex *A, const vrex_complex *W, int m, int r, int n, int dist) {
    vrex_complex *S = vrex_new_array<vrex_complex>(r > 0 ? r : 0);
    // Widened before the product, so a large m * dist does not overflow int.
    const ptrdiff_t step = static_cast<ptrdiff_t>(m) * dist;  // between elements of a group
    for (int i = 0; i < m; ++i) {
        vrex_complex *B = A + static_cast<ptrdiff_t>(i) * dist;
        for (int k = 0; k < r; ++k) {
            const int d = i + k * m;  // term l uses w(l*d mod n)
            int q = 0;
            double re = 0.0, im = 0.0;
            for (int l = 0; l < r; ++l) {
                const vrex_complex a = B[l * step];
                const vrex_complex w = W[q];
                // Multiplies by the conjugate of w, so one forward table serves both directions.
                if (backward) {
                    re += w.im * a.im + w.re * a.re;
                    im += w.re * a.im - w.im * a.re;
                } else {
                    re += w.re * a.re - w.im * a.im;
                    im += w.im * a.re + w.re * a.im;
                }
                q += d;
                // One subtraction is enough while n >= m*r, as d is at most m*r - 1. With m=2,
                // r=3, n=6, i=1, k=2, d is 5 and q runs 0, 5, 4.
                if (q >= n) q -= n;
            }
            S[k].re = re;
            S[k].im = im;
        }
        // Must wait for all r sums, since each reads the group's original elements.
        for (int k = 0; k < r; ++k) B[k * step] = S[k];
    }
    vrex_free(S);
}

}  // namespace

void generic_codelet_forward(vrex_complex *A, const vrex_complex *W, int m, int r, int n,
                             int dist) {
    generic_codelet<false>(A, W, m, r, n, dist);
}

void generic_codelet_backward(vrex_complex *A, const vrex_complex *W, int m, int r, int n,
                              int dist) {
    generic_codelet<true>(A, W, m, r, n, dist);
}

// Accessors through which the generated kernel bodies load and store data.
//
// A body reads element k as io.re(k), io.im(k) and writes it with
// io.set_re(k, v), io.set_im(k, v); twiddle bodies read factor j as
// io.w_re(j), io.w_im(j). The bodies always compute the forward transform.
// Backward accessors exchange the real and imaginary parts of the data (not of
// the factors): with swap(a + ib) = b + ia, swap(backward(x)) =
// forward(swap(x)), and the twiddle product a * conj(w) becomes swap(a) * w.
#ifndef VREX_CODELETS_KERNEL_IO_H
#define VREX_CODELETS_KERNEL_IO_H

#include <cstddef>

#include "vrex.h"

#define VREX_KERNEL_INLINE inline __attribute__((always_inline))

// The fused operations the bodies write where a product feeds an addition or
// a subtraction: fmadd(a, b, c) = a*b + c, fmsub(a, b, c) = a*b - c and
// fnmadd(a, b, c) = c - a*b. On plain reals they are not fused: the library
// is compiled without contraction, so each product and sum is rounded on its
// own, as in the two-lane kernels. The value types of the code compiled for
// FMA (simd/vec.h, simd/fused_real.h) round them once.
VREX_KERNEL_INLINE vrex_real fmadd(vrex_real a, vrex_real b, vrex_real c) { return a * b + c; }
VREX_KERNEL_INLINE vrex_real fmsub(vrex_real a, vrex_real b, vrex_real c) { return a * b - c; }
VREX_KERNEL_INLINE vrex_real fnmadd(vrex_real a, vrex_real b, vrex_real c) { return c - a * b; }

// Data of a no-twiddle codelet: in[k * istride] and out[k * ostride].
template <bool Swap>
struct strided_io {
    const vrex_complex *in;
    vrex_complex *out;
    int istride, ostride;

    VREX_KERNEL_INLINE const vrex_complex &src(int k) const {
        return in[(std::ptrdiff_t)k * istride];
    }
    VREX_KERNEL_INLINE vrex_complex &dst(int k) const { return out[(std::ptrdiff_t)k * ostride]; }
    VREX_KERNEL_INLINE vrex_real re(int k) const { return Swap ? src(k).im : src(k).re; }
    VREX_KERNEL_INLINE vrex_real im(int k) const { return Swap ? src(k).re : src(k).im; }
    VREX_KERNEL_INLINE void set_re(int k, vrex_real v) const {
        if constexpr (Swap)
            dst(k).im = v;
        else
            dst(k).re = v;
    }
    VREX_KERNEL_INLINE void set_im(int k, vrex_real v) const {
        if constexpr (Swap)
            dst(k).re = v;
        else
            dst(k).im = v;
    }
};

// One group of a twiddle codelet: a[k * iostride] in place, factors w[j - 1].
template <bool Swap>
struct twiddle_io {
    vrex_complex *a;
    const vrex_complex *w;
    int iostride;

    VREX_KERNEL_INLINE vrex_complex &at(int k) const { return a[(std::ptrdiff_t)k * iostride]; }
    VREX_KERNEL_INLINE vrex_real re(int k) const { return Swap ? at(k).im : at(k).re; }
    VREX_KERNEL_INLINE vrex_real im(int k) const { return Swap ? at(k).re : at(k).im; }
    VREX_KERNEL_INLINE void set_re(int k, vrex_real v) const {
        if constexpr (Swap)
            at(k).im = v;
        else
            at(k).re = v;
    }
    VREX_KERNEL_INLINE void set_im(int k, vrex_real v) const {
        if constexpr (Swap)
            at(k).re = v;
        else
            at(k).im = v;
    }
    VREX_KERNEL_INLINE vrex_real w_re(int j) const { return w[j - 1].re; }
    VREX_KERNEL_INLINE vrex_real w_im(int j) const { return w[j - 1].im; }
};

#endif

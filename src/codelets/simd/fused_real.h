// The real value of the codelets compiled for AVX2 and FMA: a real whose
// fused operations are single fused instructions, so that these codelets
// round exactly as the four-lane kernels do. It has internal linkage, as the
// vector types of vec.h: the bodies instantiated on it cannot be mistaken at
// link time for the ones on plain reals, which do not fuse.
#ifndef VREX_CODELETS_SIMD_FUSED_REAL_H
#define VREX_CODELETS_SIMD_FUSED_REAL_H

#if !defined(__FMA__)
#error "this header must be compiled with FMA enabled"
#endif

#define VREX_FUSED_INLINE inline __attribute__((always_inline))

namespace {

// One fused multiply-add in the precision of its operands.
VREX_FUSED_INLINE double fused_fma(double a, double b, double c) { return __builtin_fma(a, b, c); }
VREX_FUSED_INLINE float fused_fma(float a, float b, float c) { return __builtin_fmaf(a, b, c); }

struct fused_real {
    vrex_real v;
    fused_real() = default;
    // The accessors of kernel_io.h load and store plain reals.
    VREX_FUSED_INLINE fused_real(vrex_real x) : v(x) {}
    VREX_FUSED_INLINE operator vrex_real() const { return v; }
};

VREX_FUSED_INLINE fused_real operator+(fused_real a, fused_real b) { return a.v + b.v; }
VREX_FUSED_INLINE fused_real operator-(fused_real a, fused_real b) { return a.v - b.v; }
VREX_FUSED_INLINE fused_real operator*(fused_real a, fused_real b) { return a.v * b.v; }
VREX_FUSED_INLINE fused_real operator-(fused_real a) { return -a.v; }
// a*b + c, a*b - c and c - a*b, each rounded once.
VREX_FUSED_INLINE fused_real fmadd(fused_real a, fused_real b, fused_real c) {
    return fused_fma(a.v, b.v, c.v);
}
VREX_FUSED_INLINE fused_real fmsub(fused_real a, fused_real b, fused_real c) {
    return fused_fma(a.v, b.v, -c.v);
}
VREX_FUSED_INLINE fused_real fnmadd(fused_real a, fused_real b, fused_real c) {
    return fused_fma(-a.v, b.v, c.v);
}

}  // namespace

#endif

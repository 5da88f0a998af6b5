// Independent references for transform results: a direct DFT in long double.
#ifndef VREX_TESTS_REFERENCE_H
#define VREX_TESTS_REFERENCE_H

#include <cmath>
#include <complex>
#include <random>
#include <vector>

#include "vrex.h"

namespace ref {

using cld = std::complex<long double>;

// y[k] = sum_j x[j] exp(dir 2 pi i j k / n), computed in long double with the
// angle reduced exactly modulo n.
inline std::vector<cld> dft(const std::vector<cld> &x, int dir) {
    const size_t n = x.size();
    const long double two_pi = 6.283185307179586476925286766559L;
    std::vector<cld> root(n);
    for (size_t k = 0; k < n; ++k) {
        long double a = two_pi * (long double)k / (long double)n;
        root[k] = cld(cosl(a), dir * sinl(a));
    }
    std::vector<cld> y(n);
    for (size_t k = 0; k < n; ++k) {
        cld s = 0;
        size_t idx = 0;
        for (size_t j = 0; j < n; ++j) {
            s += x[j] * root[idx];
            idx += k;
            if (idx >= n) idx %= n;
        }
        y[k] = s;
    }
    return y;
}

inline std::vector<cld> to_ld(const vrex_complex *a, int n, int stride = 1) {
    std::vector<cld> v(n);
    for (int k = 0; k < n; ++k) v[k] = cld(a[k * stride].re, a[k * stride].im);
    return v;
}

// rms of |got - want| divided by rms of |want| (absolute rms when want is 0).
inline double rms_rel_error(const vrex_complex *got, int stride, const std::vector<cld> &want) {
    long double num = 0, den = 0;
    for (size_t k = 0; k < want.size(); ++k) {
        cld g(got[k * stride].re, got[k * stride].im);
        num += std::norm(g - want[k]);
        den += std::norm(want[k]);
    }
    if (den == 0) return (double)sqrtl(num / (long double)want.size());
    return (double)sqrtl(num / den);
}

inline std::vector<vrex_complex> random_signal(int n, unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::vector<vrex_complex> v(n);
    for (auto &c : v) {
        c.re = u(gen);
        c.im = u(gen);
    }
    return v;
}

}  // namespace ref

#endif

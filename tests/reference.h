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

// The element type is any complex of re and im members: vrex_complex, or the
// vrexf_complex of the single-precision library.
template <class C>
std::vector<cld> to_ld(const C *a, int n, int stride = 1) {
    std::vector<cld> v(n);
    for (int k = 0; k < n; ++k) v[k] = cld(a[k * stride].re, a[k * stride].im);
    return v;
}

// rms of |got - want| divided by rms of |want| (absolute rms when want is 0).
template <class C>
double rms_rel_error(const C *got, int stride, const std::vector<cld> &want) {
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

// The same transform for large sizes, still in long double: an iterative
// radix-2 FFT for powers of two and Bluestein's chirp-z algorithm (a
// convolution of power-of-two length) for every other size.
inline void fft_pow2(std::vector<cld> &a, int dir) {
    const size_t n = a.size();
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    // The roots exp(dir 2 pi i k / n), k < n/2, made once for the last n of
    // each direction; stage len takes every (n/len)-th of them.
    struct root_table {
        size_t n = 0;
        int dir = 0;
        std::vector<cld> w;
    };
    thread_local root_table tables[2];
    root_table &r = tables[dir > 0];
    if (r.n != n || r.dir != dir) {
        const long double two_pi = 6.283185307179586476925286766559L;
        r.w.assign(n / 2, cld());
        for (size_t k = 0; k < n / 2; ++k) {
            long double t = two_pi * (long double)k / (long double)n;
            r.w[k] = cld(cosl(t), dir * sinl(t));
        }
        r.n = n;
        r.dir = dir;
    }
    for (size_t len = 2; len <= n; len <<= 1) {
        const size_t step = n / len;
        const cld *w = r.w.data();
        for (size_t i = 0; i < n; i += len)
            for (size_t k = 0; k < len / 2; ++k) {
                cld u = a[i + k], v = a[i + k + len / 2] * w[k * step];
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
            }
    }
}

inline std::vector<cld> fft(const std::vector<cld> &x, int dir) {
    const size_t n = x.size();
    if (n <= 64) return dft(x, dir);
    if ((n & (n - 1)) == 0) {
        std::vector<cld> a = x;
        fft_pow2(a, dir);
        return a;
    }
    // jk = (j^2 + k^2 - (k - j)^2) / 2; the chirp angle uses j^2 mod 2n exactly.
    // The chirp and the transform of its conjugate depend on n and dir only:
    // made once for the last size asked for (lines of one size come in runs).
    struct chirp_tables {
        size_t n = 0, m = 0;
        int dir = 0;
        std::vector<cld> chirp, b;
    };
    thread_local chirp_tables t;
    if (t.n != n || t.dir != dir) {
        const long double pi = 3.141592653589793238462643383279L;
        t.chirp.assign(n, cld());
        for (size_t j = 0; j < n; ++j) {
            unsigned long long q = (unsigned long long)j * j % (2 * n);
            long double a = pi * (long double)q / (long double)n;
            t.chirp[j] = cld(cosl(a), dir * sinl(a));
        }
        t.m = 1;
        while (t.m < 2 * n - 1) t.m <<= 1;
        t.b.assign(t.m, cld());
        t.b[0] = std::conj(t.chirp[0]);
        for (size_t j = 1; j < n; ++j) t.b[j] = t.b[t.m - j] = std::conj(t.chirp[j]);
        fft_pow2(t.b, -1);
        t.n = n;
        t.dir = dir;
    }
    const std::vector<cld> &chirp = t.chirp;
    const size_t m = t.m;
    std::vector<cld> a(m);
    for (size_t j = 0; j < n; ++j) a[j] = x[j] * chirp[j];
    fft_pow2(a, -1);
    for (size_t i = 0; i < m; ++i) a[i] *= t.b[i];
    fft_pow2(a, +1);
    std::vector<cld> y(n);
    for (size_t k = 0; k < n; ++k) y[k] = a[k] * chirp[k] / (long double)m;
    return y;
}

// The transform of a row-major multi-dimensional array: the one-dimensional
// transform (fft, exact in long double) along every line of every dimension.
inline std::vector<cld> separable(std::vector<cld> x, const std::vector<int> &shape, int dir) {
    const int total = (int)x.size();
    int after = total;
    for (int n : shape) {
        after /= n;  // distance between consecutive elements of a line
        for (int outer = 0; outer < total / (n * after); ++outer)
            for (int inner = 0; inner < after; ++inner) {
                const int base = outer * n * after + inner;
                std::vector<cld> line(n);
                for (int k = 0; k < n; ++k) line[k] = x[base + k * after];
                line = fft(line, dir);
                for (int k = 0; k < n; ++k) x[base + k * after] = line[k];
            }
    }
    return x;
}

}  // namespace ref

#endif

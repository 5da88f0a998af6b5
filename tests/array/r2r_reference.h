// The real-to-real transforms by their defining sums, in long double: the
// independent reference of the layer's DCT, DST and DHT.
#ifndef VREX_TESTS_ARRAY_R2R_REFERENCE_H
#define VREX_TESTS_ARRAY_R2R_REFERENCE_H

#include <cmath>
#include <cstddef>
#include <vector>

#include "vrex_array.h"

namespace r2r_ref {

using ld = long double;

// The denominator q of the angles pi p / q of a kind's sums for n points.
inline long long denominator(int kind, long long n) {
    switch (kind) {
        case VREX_DCT1:
            return n - 1;
        case VREX_DST1:
            return n + 1;
        case VREX_DCT4:
        case VREX_DST4:
            return 4 * n;
        case VREX_DHT:
            return n;
        default:
            return 2 * n;
    }
}

// cos(pi p / q) and sin(pi p / q) for p = 0 ... 2q-1, each angle evaluated
// in long double; any p is reduced exactly modulo 2q.
struct angles {
    long long q;
    std::vector<ld> c, s;
    explicit angles(long long den) : q(den), c(2 * den), s(2 * den) {
        const ld pi = 3.141592653589793238462643383279502884L;
        for (long long p = 0; p < 2 * q; ++p) {
            c[p] = cosl(pi * static_cast<ld>(p) / static_cast<ld>(q));
            s[p] = sinl(pi * static_cast<ld>(p) / static_cast<ld>(q));
        }
    }
    ld cos_pi(long long p) const { return c[p % (2 * q)]; }
    ld sin_pi(long long p) const { return s[p % (2 * q)]; }
};

// Output k of the transform `kind` of x (scipy.fft's definitions for
// norm="backward"), by the direct sum; t = angles(denominator(kind, n)).
inline ld output(int kind, const std::vector<ld> &x, long long k, const angles &t) {
    const long long n = static_cast<long long>(x.size());
    ld s = 0;
    switch (kind) {
        case VREX_DCT1:
            s = x[0] + ((k % 2) ? -x[n - 1] : x[n - 1]);
            for (long long j = 1; j + 1 < n; ++j) s += 2 * x[j] * t.cos_pi(k * j);
            break;
        case VREX_DCT2:
            for (long long j = 0; j < n; ++j) s += 2 * x[j] * t.cos_pi(k * (2 * j + 1));
            break;
        case VREX_DCT3:
            s = x[0];
            for (long long j = 1; j < n; ++j) s += 2 * x[j] * t.cos_pi((2 * k + 1) * j);
            break;
        case VREX_DCT4:
            for (long long j = 0; j < n; ++j) s += 2 * x[j] * t.cos_pi((2 * k + 1) * (2 * j + 1));
            break;
        case VREX_DST1:
            for (long long j = 0; j < n; ++j) s += 2 * x[j] * t.sin_pi((k + 1) * (j + 1));
            break;
        case VREX_DST2:
            for (long long j = 0; j < n; ++j) s += 2 * x[j] * t.sin_pi((k + 1) * (2 * j + 1));
            break;
        case VREX_DST3:
            s = (k % 2) ? -x[n - 1] : x[n - 1];
            for (long long j = 0; j + 1 < n; ++j) s += 2 * x[j] * t.sin_pi((2 * k + 1) * (j + 1));
            break;
        case VREX_DST4:
            for (long long j = 0; j < n; ++j) s += 2 * x[j] * t.sin_pi((2 * k + 1) * (2 * j + 1));
            break;
        case VREX_DHT:
            for (long long j = 0; j < n; ++j)
                s += x[j] * (t.cos_pi(2 * k * j) + t.sin_pi(2 * k * j));
            break;
    }
    return s;
}

inline std::vector<ld> line(int kind, const std::vector<ld> &x) {
    const long long n = static_cast<long long>(x.size());
    const angles t(denominator(kind, n));
    std::vector<ld> y(x.size());
    for (long long k = 0; k < n; ++k) y[k] = output(kind, x, k, t);
    return y;
}

// The factor a transform followed by its inverse kind gives (see
// vrex_array.h), and that inverse kind.
inline int inverse_kind(int kind) {
    switch (kind) {
        case VREX_DCT2:
            return VREX_DCT3;
        case VREX_DCT3:
            return VREX_DCT2;
        case VREX_DST2:
            return VREX_DST3;
        case VREX_DST3:
            return VREX_DST2;
        default:
            return kind;
    }
}
inline double round_trip_factor(int kind, long long n) {
    switch (kind) {
        case VREX_DCT1:
            return 2.0 * static_cast<double>(n - 1);
        case VREX_DST1:
            return 2.0 * static_cast<double>(n + 1);
        case VREX_DHT:
            return static_cast<double>(n);
        default:
            return 2.0 * static_cast<double>(n);
    }
}

// The separable transform of a row-major array of `shape`: kinds[a] along
// axes[a], the axes in turn, every output multiplied by scale.
inline std::vector<ld> separable(std::vector<ld> x, const std::vector<std::ptrdiff_t> &shape,
                                 const std::vector<int> &axes, const std::vector<int> &kinds,
                                 ld scale) {
    std::ptrdiff_t total = 1;
    for (std::ptrdiff_t e : shape) total *= e;
    for (std::size_t a = 0; a < axes.size(); ++a) {
        const int axis = axes[a];
        std::ptrdiff_t inner = 1;
        for (std::size_t i = axis + 1; i < shape.size(); ++i) inner *= shape[i];
        const std::ptrdiff_t n = shape[axis], outer = total / (n * inner);
        std::vector<ld> line_of(static_cast<std::size_t>(n));
        for (std::ptrdiff_t o = 0; o < outer; ++o)
            for (std::ptrdiff_t i = 0; i < inner; ++i) {
                const std::ptrdiff_t base = o * n * inner + i;
                for (std::ptrdiff_t k = 0; k < n; ++k) line_of[k] = x[base + k * inner];
                line_of = line(kinds[a], line_of);
                for (std::ptrdiff_t k = 0; k < n; ++k) x[base + k * inner] = line_of[k];
            }
    }
    for (auto &v : x) v *= scale;
    return x;
}

}  // namespace r2r_ref

#endif

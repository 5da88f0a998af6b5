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

// cos(pi p / q) and sin(pi p / q) with p reduced exactly modulo 2q.
inline ld cos_pi(long long p, long long q) {
    const ld pi = 3.141592653589793238462643383279502884L;
    return cosl(pi * static_cast<ld>(p % (2 * q)) / static_cast<ld>(q));
}
inline ld sin_pi(long long p, long long q) {
    const ld pi = 3.141592653589793238462643383279502884L;
    return sinl(pi * static_cast<ld>(p % (2 * q)) / static_cast<ld>(q));
}

// Output k of the transform `kind` of x (scipy.fft's definitions for
// norm="backward"), by the direct sum.
inline ld output(int kind, const std::vector<ld> &x, long long k) {
    const long long n = static_cast<long long>(x.size());
    ld s = 0;
    switch (kind) {
        case VREX_DCT1:
            s = x[0] + ((k % 2) ? -x[n - 1] : x[n - 1]);
            for (long long j = 1; j + 1 < n; ++j) s += 2 * x[j] * cos_pi(k * j, n - 1);
            break;
        case VREX_DCT2:
            for (long long j = 0; j < n; ++j) s += 2 * x[j] * cos_pi(k * (2 * j + 1), 2 * n);
            break;
        case VREX_DCT3:
            s = x[0];
            for (long long j = 1; j < n; ++j) s += 2 * x[j] * cos_pi((2 * k + 1) * j, 2 * n);
            break;
        case VREX_DCT4:
            for (long long j = 0; j < n; ++j)
                s += 2 * x[j] * cos_pi((2 * k + 1) * (2 * j + 1), 4 * n);
            break;
        case VREX_DST1:
            for (long long j = 0; j < n; ++j) s += 2 * x[j] * sin_pi((k + 1) * (j + 1), n + 1);
            break;
        case VREX_DST2:
            for (long long j = 0; j < n; ++j) s += 2 * x[j] * sin_pi((k + 1) * (2 * j + 1), 2 * n);
            break;
        case VREX_DST3:
            s = (k % 2) ? -x[n - 1] : x[n - 1];
            for (long long j = 0; j + 1 < n; ++j)
                s += 2 * x[j] * sin_pi((2 * k + 1) * (j + 1), 2 * n);
            break;
        case VREX_DST4:
            for (long long j = 0; j < n; ++j)
                s += 2 * x[j] * sin_pi((2 * k + 1) * (2 * j + 1), 4 * n);
            break;
        case VREX_DHT:
            for (long long j = 0; j < n; ++j)
                s += x[j] * (cos_pi(2 * k * j, n) + sin_pi(2 * k * j, n));
            break;
    }
    return s;
}

inline std::vector<ld> line(int kind, const std::vector<ld> &x) {
    std::vector<ld> y(x.size());
    for (std::size_t k = 0; k < x.size(); ++k) y[k] = output(kind, x, static_cast<long long>(k));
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

}  // namespace r2r_ref

#endif

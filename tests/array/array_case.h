// Strided arrays for the array layer's tests: logical N-D arrays placed in a
// buffer by any strides (dense, column-major, with gaps, negative, padded for
// in-place real transforms), with every byte the array does not own set to a
// sentinel; and the long-double reference of each transform, computed
// separably with the direct DFT of tests/reference.h.
#ifndef VREX_TESTS_ARRAY_CASE_H
#define VREX_TESTS_ARRAY_CASE_H

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "reference.h"
#include "vrex.h"
#include "vrexf.h"

namespace arr {

using ref::cld;
using shape_t = std::vector<std::ptrdiff_t>;

inline std::ptrdiff_t count(const shape_t &shape) {
    std::ptrdiff_t n = 1;
    for (auto e : shape) n *= e;
    return n;
}

// Row-major index of a multi-index.
inline std::ptrdiff_t flat(const shape_t &shape, const shape_t &idx) {
    std::ptrdiff_t f = 0;
    for (std::size_t i = 0; i < shape.size(); ++i) f = f * shape[i] + idx[i];
    return f;
}

// Advances a multi-index in row-major order; false after the last.
inline bool next(const shape_t &shape, shape_t &idx) {
    for (std::size_t i = shape.size(); i-- > 0;) {
        if (++idx[i] < shape[i]) return true;
        idx[i] = 0;
    }
    return false;
}

enum class layout { dense_null, column_major, gaps, negative, padded };

inline const char *name(layout l) {
    switch (l) {
        case layout::dense_null:
            return "null";
        case layout::column_major:
            return "column-major";
        case layout::gaps:
            return "gaps";
        case layout::negative:
            return "negative";
        case layout::padded:
            return "padded";
    }
    return "?";
}

// A bit pattern no transform writes: a quiet NaN with a payload.
inline double sentinel() {
    const std::uint64_t bits = 0x7ff8dead0000beefULL;
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}
inline bool is_sentinel(double d) {
    const double s = sentinel();
    return std::memcmp(&d, &s, sizeof d) == 0;
}
// The same for the arrays of floats.
inline float sentinel_float() {
    const std::uint32_t bits = 0x7fc0beefU;
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}
inline bool is_sentinel(float f) {
    const float s = sentinel_float();
    return std::memcmp(&f, &s, sizeof f) == 0;
}
inline double sentinel_of(double) { return sentinel(); }
inline float sentinel_of(float) { return sentinel_float(); }

// An array of T (double or vrex_complex; float or vrexf_complex with S
// float) over `shape` inside a buffer of S (the real type) with a margin on
// either side. `strides` count T elements.
template <class T, class S = double>
struct strided {
    static constexpr std::ptrdiff_t per = sizeof(T) / sizeof(S);
    shape_t shape, strides;
    std::vector<S> own;         // the buffer, unless this is a view of another array's
    S *base = nullptr;          // the buffer's first real
    std::size_t total = 0;      // the buffer's reals
    std::ptrdiff_t origin = 0;  // in reals
    bool null_strides = false;

    T *data() { return reinterpret_cast<T *>(base + origin); }
    const ptrdiff_t *strides_arg() const { return null_strides ? nullptr : strides.data(); }
    std::ptrdiff_t offset(const shape_t &idx) const {  // in reals, from origin
        std::ptrdiff_t o = 0;
        for (std::size_t i = 0; i < shape.size(); ++i) o += idx[i] * strides[i];
        return o * per;
    }
    T &at(const shape_t &idx) { return *reinterpret_cast<T *>(base + origin + offset(idx)); }

    // Places the array: strides given in T elements; the buffer is sized to
    // reach every element with `margin` reals before and after.
    void place(const shape_t &s, const shape_t &st, std::ptrdiff_t margin = 8) {
        shape = s;
        strides = st;
        std::ptrdiff_t lo = 0, hi = 0;
        for (std::size_t i = 0; i < s.size(); ++i) {
            const std::ptrdiff_t span = (s[i] - 1) * st[i] * per;
            (span < 0 ? lo : hi) += span;
        }
        origin = margin - lo;
        own.assign(static_cast<std::size_t>(hi - lo + per + 2 * margin), sentinel_of(S{}));
        base = own.data();
        total = own.size();
    }
    // Another array over the same buffer and origin (for in-place calls).
    template <class U>
    void view(strided<U, S> &host, const shape_t &s, const shape_t &st) {
        shape = s;
        strides = st;
        base = host.base;
        total = host.total;
        origin = host.origin;
    }
    std::vector<S> snapshot() const { return std::vector<S>(base, base + total); }
    // The reals of the buffer that belong to an element.
    std::vector<bool> owned() const {
        std::vector<bool> mine(total, false);
        if (count(shape) == 0) return mine;
        shape_t idx(shape.size(), 0);
        do {
            for (std::ptrdiff_t k = 0; k < per; ++k)
                mine[static_cast<std::size_t>(origin + offset(idx) + k)] = true;
        } while (next(shape, idx));
        return mine;
    }
};

// Strides (in elements) of a layout over `shape`.
inline shape_t strides_for(layout l, const shape_t &shape) {
    const std::size_t r = shape.size();
    shape_t st(r);
    std::ptrdiff_t s = 1;
    switch (l) {
        case layout::dense_null:
        case layout::padded:
            for (std::size_t i = r; i-- > 0;) st[i] = s, s *= shape[i];
            break;
        case layout::column_major:
            for (std::size_t i = 0; i < r; ++i) st[i] = s, s *= shape[i];
            break;
        case layout::gaps:  // every axis padded, the last one with stride 2
            s = 2;
            for (std::size_t i = r; i-- > 0;) st[i] = s, s = s * shape[i] + 3;
            break;
        case layout::negative:  // gaps, and every other axis runs backwards
            s = 1;
            for (std::size_t i = r; i-- > 0;) {
                st[i] = (i % 2 == r % 2) ? -s : s;
                s = s * shape[i] + 1;
            }
            break;
    }
    return st;
}

// Places `a` in a buffer of its own in layout l over `shape` (NULL strides
// for dense_null).
template <class T, class S>
void place(strided<T, S> &a, const shape_t &shape, layout l) {
    a.place(shape, strides_for(l, shape));
    a.null_strides = l == layout::dense_null;
}

// The padded layout of an in-place real transform along axis a: the complex
// array (extents `half`) with unit stride along a, row-major over the other
// axes, and the real array inside it.
inline shape_t padded_complex_strides(const shape_t &half, int a) {
    shape_t st(half.size());
    std::ptrdiff_t s = half[a];
    st[a] = 1;
    for (std::size_t i = half.size(); i-- > 0;)
        if (static_cast<int>(i) != a) st[i] = s, s *= half[i];
    return st;
}
inline shape_t real_inside(const shape_t &complex_strides, int a) {
    shape_t rs = complex_strides;
    for (std::size_t i = 0; i < rs.size(); ++i)
        rs[i] = static_cast<int>(i) == a ? 1 : 2 * complex_strides[i];
    return rs;
}

template <class T, class S>
void fill_random(strided<T, S> &a, unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> u(-1, 1);
    shape_t idx(a.shape.size(), 0);
    do {
        S *d = reinterpret_cast<S *>(&a.at(idx));
        for (std::ptrdiff_t k = 0; k < strided<T, S>::per; ++k) d[k] = static_cast<S>(u(gen));
    } while (next(a.shape, idx));
}

// An element in long double.
inline cld value(const vrex_complex &c) { return cld(c.re, c.im); }
inline cld value(const vrexf_complex &c) { return cld(c.re, c.im); }
inline cld value(double d) { return cld(d, 0); }
inline cld value(float f) { return cld(f, 0); }

// The logical contents, row-major, in long double.
template <class T, class S>
std::vector<cld> contents(strided<T, S> &a) {
    std::vector<cld> v(static_cast<std::size_t>(count(a.shape)));
    shape_t idx(a.shape.size(), 0);
    std::size_t f = 0;
    do {
        v[f++] = value(a.at(idx));
    } while (next(a.shape, idx));
    return v;
}

// The 1-D transform along `axis` of every line of a row-major array.
inline void along(std::vector<cld> &x, const shape_t &shape, int axis, int dir) {
    std::ptrdiff_t inner = 1;
    for (std::size_t i = axis + 1; i < shape.size(); ++i) inner *= shape[i];
    const std::ptrdiff_t n = shape[axis], outer = count(shape) / (n * inner);
    std::vector<cld> line(static_cast<std::size_t>(n));
    for (std::ptrdiff_t o = 0; o < outer; ++o)
        for (std::ptrdiff_t i = 0; i < inner; ++i) {
            const std::ptrdiff_t base = o * n * inner + i;
            for (std::ptrdiff_t k = 0; k < n; ++k) line[k] = x[base + k * inner];
            line = ref::fft(line, dir);
            for (std::ptrdiff_t k = 0; k < n; ++k) x[base + k * inner] = line[k];
        }
}

// Reference results, row-major over the output's shape.
inline std::vector<cld> c2c(std::vector<cld> x, const shape_t &shape, const std::vector<int> &axes,
                            int dir, long double scale) {
    for (int a : axes) along(x, shape, a, dir);
    for (auto &v : x) v *= scale;
    return x;
}

inline std::vector<cld> r2c(const std::vector<cld> &x, const shape_t &shape,
                            const std::vector<int> &axes, long double scale) {
    std::vector<cld> full = c2c(x, shape, axes, -1, scale);
    const int a = axes.back();
    shape_t half = shape;
    half[a] = shape[a] / 2 + 1;
    std::vector<cld> y(static_cast<std::size_t>(count(half)));
    shape_t idx(shape.size(), 0);
    do {
        y[flat(half, idx)] = full[flat(shape, idx)];
    } while (next(half, idx));
    return y;
}

// x over the complex shape; the result over the real `shape`.
inline std::vector<cld> c2r(std::vector<cld> x, const shape_t &shape, const std::vector<int> &axes,
                            long double scale) {
    const int a = axes.back();
    shape_t half = shape;
    half[a] = shape[a] / 2 + 1;
    for (std::size_t k = 0; k + 1 < axes.size(); ++k) along(x, half, axes[k], +1);
    // Each line along a: the Hermitian line of n, backward, real parts.
    const std::ptrdiff_t n = shape[a];
    std::vector<cld> full(static_cast<std::size_t>(count(shape)));
    shape_t idx(shape.size(), 0);
    do {
        if (idx[a] > n / 2) continue;
        cld v = x[flat(half, idx)];
        if (idx[a] == 0 || 2 * idx[a] == n) v = cld(v.real(), 0);
        full[flat(shape, idx)] = v;
        if (idx[a] != 0) {
            shape_t mirror = idx;
            mirror[a] = n - idx[a];
            full[flat(shape, mirror)] = std::conj(v);
        }
    } while (next(shape, idx));
    along(full, shape, a, +1);
    for (auto &v : full) v = cld(v.real() * scale, 0);
    return full;
}

// rms(got - want) / rms(want) over the output.
inline double error(const std::vector<cld> &got, const std::vector<cld> &want) {
    long double num = 0, den = 0;
    for (std::size_t k = 0; k < want.size(); ++k) {
        num += std::norm(got[k] - want[k]);
        den += std::norm(want[k]);
    }
    return den == 0 ? (double)sqrtl(num / want.size()) : (double)sqrtl(num / den);
}

}  // namespace arr

#endif

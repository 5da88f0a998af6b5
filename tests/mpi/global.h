// The whole global array on every process, its long-double transform, and
// the slab of it that one process holds.
#ifndef VREX_TESTS_MPI_GLOBAL_H
#define VREX_TESTS_MPI_GLOBAL_H

#include <mpi.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <random>
#include <vector>

#include "reference.h"
#include "vrex.h"

namespace mpitest {

using ref::cld;
using Shape = std::vector<ptrdiff_t>;

inline ptrdiff_t volume(const Shape &s) {
    ptrdiff_t n = 1;
    for (ptrdiff_t e : s) n *= e;
    return n;
}

inline Shape half(Shape s) {
    s.back() = s.back() / 2 + 1;
    return s;
}

inline std::vector<cld> random_global(ptrdiff_t n, unsigned seed, bool real) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::vector<cld> v(n);
    for (cld &c : v) {
        const double re = u(gen);
        c = cld(re, real ? 0.0 : u(gen));
    }
    return v;
}

// The one-dimensional transform along `axis` of a row-major array.
inline void along(std::vector<cld> &x, const Shape &shape, size_t axis, int dir) {
    ptrdiff_t after = 1;
    for (size_t k = axis + 1; k < shape.size(); ++k) after *= shape[k];
    const ptrdiff_t n = shape[axis], before = volume(shape) / (n * after);
    std::vector<cld> line(n);
    for (ptrdiff_t o = 0; o < before; ++o)
        for (ptrdiff_t i = 0; i < after; ++i) {
            const ptrdiff_t base = o * n * after + i;
            for (ptrdiff_t k = 0; k < n; ++k) line[k] = x[base + k * after];
            line = ref::fft(line, dir);
            for (ptrdiff_t k = 0; k < n; ++k) x[base + k * after] = line[k];
        }
}

inline std::vector<cld> c2c(std::vector<cld> x, const Shape &shape, int dir) {
    for (size_t a = 0; a < shape.size(); ++a) along(x, shape, a, dir);
    return x;
}

// The first n/2+1 values along the last axis of the full transform.
inline std::vector<cld> r2c(const std::vector<cld> &x, const Shape &shape) {
    const std::vector<cld> full = c2c(x, shape, VREX_DIR_FORWARD);
    const ptrdiff_t n = shape.back(), h = n / 2 + 1, lines = volume(shape) / n;
    std::vector<cld> y(lines * h);
    for (ptrdiff_t l = 0; l < lines; ++l)
        for (ptrdiff_t k = 0; k < h; ++k) y[l * h + k] = full[l * n + k];
    return y;
}

// The backward transform over the axes but the last, then along each last
// line the real transform of the Hermitian line those n/2+1 values define
// (imaginary parts of element 0 and, for even n, n/2 dropped).
inline std::vector<cld> c2r(std::vector<cld> x, const Shape &shape) {
    const Shape hs = half(shape);
    for (size_t a = 0; a + 1 < shape.size(); ++a) along(x, hs, a, VREX_DIR_BACKWARD);
    const ptrdiff_t n = shape.back(), h = hs.back(), lines = volume(shape) / n;
    std::vector<cld> y(lines * n), line(n);
    for (ptrdiff_t l = 0; l < lines; ++l) {
        for (ptrdiff_t k = 0; k < n; ++k) {
            const ptrdiff_t j = k < h ? k : n - k;
            cld v = x[l * h + j];
            if (j == 0 || 2 * j == n) v = cld(v.real(), 0);
            line[k] = k < h ? v : std::conj(v);
        }
        line = ref::fft(line, VREX_DIR_BACKWARD);
        for (ptrdiff_t k = 0; k < n; ++k) y[l * n + k] = cld(line[k].real(), 0);
    }
    return y;
}

// The array of shape (n0, n1, rest) with axes 0 and 1 exchanged.
inline std::vector<cld> swap01(const std::vector<cld> &x, const Shape &shape) {
    const ptrdiff_t n0 = shape[0], n1 = shape[1], r = volume(shape) / (n0 * n1);
    std::vector<cld> y(x.size());
    for (ptrdiff_t i0 = 0; i0 < n0; ++i0)
        for (ptrdiff_t i1 = 0; i1 < n1; ++i1)
            for (ptrdiff_t k = 0; k < r; ++k) y[(i1 * n0 + i0) * r + k] = x[(i0 * n1 + i1) * r + k];
    return y;
}

inline void comm_info(MPI_Comm comm, int &np, int &me) {
    MPI_Comm_size(comm, &np);
    MPI_Comm_rank(comm, &me);
}

// This process's rows of n: the first n mod P processes one more, in order.
struct Rows {
    ptrdiff_t count, start;
};
inline Rows my_rows(ptrdiff_t n, MPI_Comm comm) {
    int np, me;
    comm_info(comm, np, me);
    ptrdiff_t start = 0;
    for (int q = 0; q < me; ++q) start += n / np + (q < n % np);
    return {n / np + (me < n % np), start};
}

// The slab of a global row-major array of `rows` rows.
inline std::vector<cld> slab(const std::vector<cld> &x, ptrdiff_t rows, MPI_Comm comm) {
    const Rows r = my_rows(rows, comm);
    const ptrdiff_t per = rows ? (ptrdiff_t)x.size() / rows : 0;
    return std::vector<cld>(x.begin() + r.start * per, x.begin() + (r.start + r.count) * per);
}

inline std::vector<vrex_complex> to_complex(const std::vector<cld> &x) {
    std::vector<vrex_complex> y(x.size());
    for (size_t k = 0; k < x.size(); ++k) y[k] = {(double)x[k].real(), (double)x[k].imag()};
    return y;
}

inline std::vector<double> to_real(const std::vector<cld> &x) {
    std::vector<double> y(x.size());
    for (size_t k = 0; k < x.size(); ++k) y[k] = (double)x[k].real();
    return y;
}

// The largest deviation of got (n complex values as 2n reals, or n reals;
// double or float) from want, over the largest magnitude of the whole
// reference.
template <class R>
double deviation(const R *got, bool complex_values, const std::vector<cld> &want,
                 long double scale_of_all) {
    long double worst = 0;
    for (size_t k = 0; k < want.size(); ++k) {
        const cld g = complex_values ? cld(got[2 * k], got[2 * k + 1]) : cld(got[k], 0);
        const long double e = std::abs(g - want[k]);
        if (std::isnan(e)) return INFINITY;  // an element never written
        worst = std::max(worst, e);
    }
    return (double)(worst / std::max(scale_of_all, 1e-300L));
}

inline long double largest(const std::vector<cld> &x) {
    long double m = 0;
    for (const cld &c : x) m = std::max(m, std::abs(c));
    return m;
}

}  // namespace mpitest

#endif

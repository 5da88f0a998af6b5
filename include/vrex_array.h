/**
 * @file vrex_array.h
 * @brief vrex arrays: complex, real and real-to-real (DCT, DST, DHT)
 *        transforms along any axes of strided N-dimensional arrays, with
 *        threads.
 *
 * Built on vrex.h: every plan this layer makes is a vrex plan, and the
 * wisdom store is vrex's one store.
 *
 * Conventions:
 * - `shape` holds `rank` extents. For r2c and c2r it is the shape of the real
 *   array; the complex array has extent n/2+1 along the last listed axis
 *   `axes[naxes-1]` and the same extents elsewhere.
 * - Strides count elements of the array's own type (doubles for a real array,
 *   vrex_complex for a complex one), any sign, any size. NULL strides mean
 *   dense row-major over that array's own shape. `in` and `out` point at the
 *   element whose indices are all 0.
 * - The transform is the separable DFT along the listed axes (distinct, any
 *   order); every other axis is a batch axis. Unnormalised; every output
 *   element is multiplied by `scale` once.
 * - r2c gives the first n/2+1 outputs along the last listed axis of the full
 *   complex forward transform. c2r is the backward transform of the Hermitian
 *   array those values define (the imaginary parts of element 0 and, for even
 *   n, of element n/2 along that axis are ignored); its input is never
 *   modified out of place.
 * - In place: `in == out`. c2c with equal strides; r2c and c2r in the padded
 *   layout (unit stride along the last listed axis for both arrays, every other
 *   real stride twice the complex one; NULL strides mean that layout dense
 *   row-major and need the last listed axis to be the last axis). Any other
 *   overlap of input and output is refused.
 * - The output must not overlap itself: a layout in which two output elements
 *   could share an address is refused (a stride 0, or strides that interleave
 *   two axes). Precisely: with the output's axes of extent above 1 sorted by
 *   |stride|, each |stride| (in bytes) must be at least the span of all the
 *   smaller ones plus one element. Every layout of distinct elements that
 *   row-major, column-major, sliced, transposed, padded or reversed arrays
 *   make passes.
 * - An extent 0 on an unlisted axis: nothing to do, 0 is returned (NULL arrays
 *   are then accepted).
 * - `flags`: VREX_BY_ESTIMATE (0), VREX_BY_MEASUREMENT, VREX_CONSULT_WISDOM,
 *   VREX_ARRAY_QUICK, VREX_ARRAY_CORE_ESTIMATE. How each line size is planned:
 *   - 0 (the default): by this layer's cost model of the core's codelets
 *     (arithmetic, twiddle factors, memory moved per pass and cache level). It
 *     chooses a chain of codelets (twiddle stages over one leaf) for every size
 *     that is a product of codelet sizes, and the core builds that plan from
 *     the decisions written as wisdom; other sizes, and the plans of columns
 *     transformed in place far apart, are planned by the core's estimate.
 *     Nothing is timed: the same problem gets the same plan on every run and
 *     machine of one instruction set. The wisdom store is left as it was. With VREX_CONSULT_WISDOM
 * a decision recorded in the store for the line size is used instead.
 *   - VREX_ARRAY_QUICK: times the model's best few candidates per size (and,
 *     the same way, per size of the rest of the chain) for a few milliseconds
 *     each on contiguous lines, and keeps the fastest. With
 *     VREX_CONSULT_WISDOM recorded decisions are used and the new ones
 *     recorded, so that later calls with that wisdom get the same plan at once.
 *   - VREX_BY_MEASUREMENT: the core's full measurement (seconds per size);
 *     it takes precedence over VREX_ARRAY_QUICK.
 *   - VREX_ARRAY_CORE_ESTIMATE: the core's own estimate, as vrex_create_plan
 *     makes it.
 * - `nthreads`: 0 means the machine's hardware threads, n >= 1 at most n. The
 *   output bits are the same for every nthreads.
 *
 * Every function returns 0 on success and -1 on a refused call (nothing is
 * then written and nothing printed); vrex_array_last_error() tells why.
 * Memory: the layer's own allocations never end the process, and before the
 * core plans a line the layer makes sure the address space has room for that
 * plan and for the core's working memory during its execution (refusing the
 * call for memory when it has not). What still ends the process, as the core
 * does for its own allocations ("vrex: vrex_malloc: out of memory", status 1):
 * memory that runs out between that check and the core's allocation, by
 * another thread's or another program's use in the meantime.
 *
 * Threads: any number of threads may call any function at once. Planning and
 * wisdom run under one lock of this layer; executions and calls whose plans
 * are cached run concurrently and never wait for another thread's planning.
 * The layer's worker threads are at most the machine's hardware threads.
 * After fork() the child may call the layer (its workers start anew).
 */
#ifndef VREX_ARRAY_H
#define VREX_ARRAY_H

#include <stddef.h>

#include "vrex.h"

#ifdef __cplusplus
extern "C" {
#endif

/** Planning flag of this layer: time a few candidate plans per line size
 *  (milliseconds) instead of the cost model's choice. */
#define VREX_ARRAY_QUICK (2)
/** Planning flag of this layer: plan line sizes by the core's estimate
 *  instead of the layer's cost model. */
#define VREX_ARRAY_CORE_ESTIMATE (32)

/** vrex_array_last_error(): the call was refused for its arguments. */
#define VREX_ARRAY_ERROR_ARGUMENTS 1
/** vrex_array_last_error(): memory (or a thread) was refused by the system. */
#define VREX_ARRAY_ERROR_MEMORY 2

/** Complex transform along `axes` of a strided array.
 *  @param rank     number of dimensions, at least 1
 *  @param shape    rank extents
 *  @param in       input array (element with all indices 0)
 *  @param istrides rank input strides in elements, or NULL for dense row-major
 *  @param out      output array
 *  @param ostrides rank output strides in elements, or NULL
 *  @param naxes    number of transformed axes, 1 ... rank
 *  @param axes     naxes distinct axes in 0 ... rank-1
 *  @param dir      VREX_DIR_FORWARD or VREX_DIR_BACKWARD
 *  @param scale    factor applied to every output element
 *  @param flags    planning flags
 *  @param nthreads at most this many threads; 0 for all hardware threads
 *  @return 0 on success, -1 on a refused call */
VREX_API int vrex_array_c2c(int rank, const ptrdiff_t *shape, const vrex_complex *in,
                            const ptrdiff_t *istrides, vrex_complex *out, const ptrdiff_t *ostrides,
                            int naxes, const int *axes, int dir, double scale, int flags,
                            int nthreads);
/** Forward transform of real data along `axes`: n/2+1 complex outputs along
 *  the last listed axis.
 *  @param rank     number of dimensions, at least 1
 *  @param shape    rank extents of the real array
 *  @param in       input array (element with all indices 0)
 *  @param istrides rank input strides in elements, or NULL for dense row-major
 *  @param out      output array
 *  @param ostrides rank output strides in elements, or NULL
 *  @param naxes    number of transformed axes, 1 ... rank
 *  @param axes     naxes distinct axes in 0 ... rank-1; the last is the halved one
 *  @param scale    factor applied to every output element
 *  @param flags    planning flags
 *  @param nthreads at most this many threads; 0 for all hardware threads
 *  @return 0 on success, -1 on a refused call */
VREX_API int vrex_array_r2c(int rank, const ptrdiff_t *shape, const double *in,
                            const ptrdiff_t *istrides, vrex_complex *out, const ptrdiff_t *ostrides,
                            int naxes, const int *axes, double scale, int flags, int nthreads);
/** Backward transform to real data along `axes` from the n/2+1 complex values
 *  along the last listed axis.
 *  @param rank     number of dimensions, at least 1
 *  @param shape    rank extents of the real array
 *  @param in       input array (element with all indices 0)
 *  @param istrides rank input strides in elements, or NULL for dense row-major
 *  @param out      output array
 *  @param ostrides rank output strides in elements, or NULL
 *  @param naxes    number of transformed axes, 1 ... rank
 *  @param axes     naxes distinct axes in 0 ... rank-1; the last is the halved one
 *  @param scale    factor applied to every output element
 *  @param flags    planning flags
 *  @param nthreads at most this many threads; 0 for all hardware threads
 *  @return 0 on success, -1 on a refused call */
VREX_API int vrex_array_c2r(int rank, const ptrdiff_t *shape, const vrex_complex *in,
                            const ptrdiff_t *istrides, double *out, const ptrdiff_t *ostrides,
                            int naxes, const int *axes, double scale, int flags, int nthreads);
/** The kinds of real-to-real transform (vrex_array_r2r), with the sums that
 *  define them for a line x[0 ... n-1] (those of scipy.fft for
 *  norm="backward"); every other line of the array is a batch line.
 *  - VREX_DCT1: y[k] = x[0] + (-1)^k x[n-1] + 2 sum_{j=1}^{n-2} x[j] cos(pi k j / (n-1)),
 *    n >= 2
 *  - VREX_DCT2: y[k] = 2 sum_j x[j] cos(pi k (2j+1) / 2n)
 *  - VREX_DCT3: y[k] = x[0] + 2 sum_{j>=1} x[j] cos(pi (2k+1) j / 2n)
 *  - VREX_DCT4: y[k] = 2 sum_j x[j] cos(pi (2k+1) (2j+1) / 4n)
 *  - VREX_DST1: y[k] = 2 sum_j x[j] sin(pi (k+1) (j+1) / (n+1))
 *  - VREX_DST2: y[k] = 2 sum_j x[j] sin(pi (k+1) (2j+1) / 2n)
 *  - VREX_DST3: y[k] = (-1)^k x[n-1] + 2 sum_{j=0}^{n-2} x[j] sin(pi (2k+1) (j+1) / 2n)
 *  - VREX_DST4: y[k] = 2 sum_j x[j] sin(pi (2k+1) (2j+1) / 4n)
 *  - VREX_DHT:  y[k] = sum_j x[j] (cos + sin)(2 pi k j / n)
 *
 *  Their inverses: DCT-I times 1/(2(n-1)); DCT-II and DCT-III inverse to each
 *  other times 1/(2n), likewise DST-II and DST-III; DCT-IV, DST-IV times
 *  1/(2n); DST-I times 1/(2(n+1)); DHT times 1/n. */
enum {
    VREX_DCT1 = 1,
    VREX_DCT2,
    VREX_DCT3,
    VREX_DCT4,
    VREX_DST1,
    VREX_DST2,
    VREX_DST3,
    VREX_DST4,
    VREX_DHT
};

/** Real-to-real transform along `axes` of a strided real array:
 *  `kinds[i]` is the transform along `axes[i]` (see VREX_DCT1 ... VREX_DHT).
 *  Input and output have the same shape; in place is `in == out` with equal
 *  strides. Every transform is O(n log n) for every n (through a complex
 *  transform of the core of about n or n/2 points); each line's result is
 *  the same for every nthreads, layout and batch.
 *  @param rank     number of dimensions, at least 1
 *  @param shape    rank extents
 *  @param in       input array (element with all indices 0)
 *  @param istrides rank input strides in elements, or NULL for dense row-major
 *  @param out      output array
 *  @param ostrides rank output strides in elements, or NULL
 *  @param naxes    number of transformed axes, 1 ... rank
 *  @param axes     naxes distinct axes in 0 ... rank-1
 *  @param kinds    naxes kinds, VREX_DCT1 ... VREX_DHT; an axis of VREX_DCT1
 *                  needs an extent of at least 2
 *  @param scale    factor applied to every output element
 *  @param flags    planning flags
 *  @param nthreads at most this many threads; 0 for all hardware threads
 *  @return 0 on success, -1 on a refused call (also for an unknown kind or
 *          a DCT-I of fewer than 2 points) */
VREX_API int vrex_array_r2r(int rank, const ptrdiff_t *shape, const double *in,
                            const ptrdiff_t *istrides, double *out, const ptrdiff_t *ostrides,
                            int naxes, const int *axes, const int *kinds, double scale, int flags,
                            int nthreads);
/** Why the calling thread's latest vrex_array_c2c, vrex_array_r2c,
 *  vrex_array_c2r or vrex_array_r2r call was refused.
 *  @return 0 when it succeeded, VREX_ARRAY_ERROR_ARGUMENTS or
 *          VREX_ARRAY_ERROR_MEMORY */
VREX_API int vrex_array_last_error(void);
/** The wisdom text of the one store; free it with vrex_free.
 *  @return the text, or NULL when memory is refused */
VREX_API char *vrex_array_export_wisdom(void);
/** Reads wisdom text into the store.
 *  @param s a NUL-terminated string
 *  @return 0, or -1 for NULL or malformed text */
VREX_API int vrex_array_import_wisdom(const char *s);
/** Discards all remembered planner decisions. */
VREX_API void vrex_array_forget_wisdom(void);
/** Empties the plan cache (calls in flight keep what they use alive). */
VREX_API void vrex_array_forget_plans(void);

#ifdef __cplusplus
}
#endif

#ifdef __cplusplus
/* ---- C++ interface ---------------------------------------------------- */

#include <climits>
#include <complex>
#include <cstddef>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

#include "vrex.hpp"

/** The C++ interface of the array layer: header-only, over the C functions.
 *
 *  Shapes, strides and axes are `std::vector`s (an initializer list such as
 *  `{64, 48}` will do); empty strides stand for NULL (dense row-major, or
 *  the padded layout in place). Options take their defaults (scale 1,
 *  planning by estimate, one thread) unless set:
 *
 *  @code
 *  std::vector<double> image(480 * 640);
 *  std::vector<std::complex<double>> spectrum(480 * 321);
 *  vrexpp::array::r2c({480, 640}, image, spectrum, {0, 1},
 *                     vrexpp::array::options().with_threads(4));
 *  @endcode
 *
 *  A refused call throws std::invalid_argument whose message starts with the
 *  function's name and names the argument at fault. */
namespace vrexpp {
namespace array {

/** Extents, or strides in elements of the array's own type. */
using extents = std::vector<std::ptrdiff_t>;

/** The optional arguments of a transform. */
struct options {
    double scale = 1;              ///< every output element multiplied by this, once
    int flags = VREX_BY_ESTIMATE;  ///< VREX_BY_MEASUREMENT, VREX_CONSULT_WISDOM, VREX_ARRAY_QUICK,
                                   ///< VREX_ARRAY_CORE_ESTIMATE
    int threads = 1;               ///< at most this many threads; 0 for all hardware threads
    /** Sets the scale. @param s the factor @return this */
    options &with_scale(double s) {
        scale = s;
        return *this;
    }
    /** Sets the flags. @param f planning flags @return this */
    options &with_flags(int f) {
        flags = f;
        return *this;
    }
    /** Sets the thread count. @param n at most n threads; 0 for all @return this */
    options &with_threads(int n) {
        threads = n;
        return *this;
    }
};

/// @cond internal
namespace detail {

inline void refuse(const char *where, const std::string &why) {
    throw std::invalid_argument(std::string(where) + ": " + why);
}

inline const std::ptrdiff_t *strides_of(const char *where, const char *name, const extents &s,
                                        std::size_t rank) {
    if (s.empty()) return nullptr;
    if (s.size() != rank)
        refuse(where, std::string(name) + " holds " + std::to_string(s.size()) +
                          " strides for an array of rank " + std::to_string(rank));
    return s.data();
}

// Checks what can be named before the call; true when there is something to
// transform (no extent 0 on an unlisted axis).
inline bool check(const char *where, const extents &shape, const std::vector<int> &axes,
                  const options &o, const void *in, const void *out) {
    if (shape.empty()) refuse(where, "shape is empty (the rank must be at least 1)");
    if (shape.size() > static_cast<std::size_t>(INT_MAX)) refuse(where, "shape: rank too large");
    for (std::size_t i = 0; i < shape.size(); ++i)
        if (shape[i] < 0) refuse(where, "shape[" + std::to_string(i) + "] is negative");
    if (axes.empty() || axes.size() > shape.size())
        refuse(where, "axes must list 1 to " + std::to_string(shape.size()) + " axes");
    std::vector<bool> seen(shape.size(), false);
    for (int a : axes) {
        if (a < 0 || static_cast<std::size_t>(a) >= shape.size())
            refuse(where, "axes: axis " + std::to_string(a) + " is out of range");
        if (seen[a]) refuse(where, "axes: axis " + std::to_string(a) + " is listed twice");
        seen[a] = true;
        if (shape[a] == 0 || shape[a] > INT_MAX)
            refuse(where, "shape[" + std::to_string(a) + "] of a transformed axis must be 1 to " +
                              std::to_string(INT_MAX));
    }
    if (o.flags &
        ~(VREX_BY_MEASUREMENT | VREX_CONSULT_WISDOM | VREX_ARRAY_QUICK | VREX_ARRAY_CORE_ESTIMATE))
        refuse(where,
               "flags: only VREX_BY_MEASUREMENT, VREX_CONSULT_WISDOM, VREX_ARRAY_QUICK and "
               "VREX_ARRAY_CORE_ESTIMATE are accepted");
    if (o.threads < 0) refuse(where, "threads is negative");
    for (std::size_t i = 0; i < shape.size(); ++i)
        if (shape[i] == 0) return false;
    if (!in) refuse(where, "in is null");
    if (!out) refuse(where, "out is null");
    return true;
}

inline void result(const char *where, int status) {
    if (status != 0)
        refuse(where,
               "in and out overlap other than in the in-place layout, or the sizes or offsets "
               "overflow");
}

inline std::size_t dense_count(const extents &shape, int half_axis) {
    std::size_t n = 1;
    for (std::size_t i = 0; i < shape.size(); ++i)
        n *= static_cast<std::size_t>(static_cast<int>(i) == half_axis ? shape[i] / 2 + 1
                                                                       : shape[i]);
    return n;
}

inline void check_size(const char *where, const char *name, std::size_t have, std::size_t need) {
    if (have != need)
        refuse(where, std::string(name) + " holds " + std::to_string(have) +
                          " elements; the dense array has " + std::to_string(need));
}
// The C functions of one precision's array library: precision<double> names
// libvrex_array's (below), precision<float> libvrexf_array's (vrexf_array.h).
// The flags, directions and kinds have the same values in both, so the checks
// below name the double ones.
template <class Real>
struct precision;

template <>
struct precision<double> {
    using c_complex = vrex_complex;
    static constexpr auto c2c = &vrex_array_c2c;
    static constexpr auto r2c = &vrex_array_r2c;
    static constexpr auto c2r = &vrex_array_c2r;
    static constexpr auto r2r = &vrex_array_r2r;
    static constexpr auto export_wisdom = &vrex_array_export_wisdom;
    static constexpr auto import_wisdom = &vrex_array_import_wisdom;
    static constexpr auto release = &vrex_free;
};

template <class Real>
void c2c(const extents &shape, const std::complex<Real> *in, std::complex<Real> *out,
         const std::vector<int> &axes, direction dir, const options &o, const extents &istrides,
         const extents &ostrides) {
    using P = precision<Real>;
    const char *where = "vrexpp::array::c2c";
    const int d = static_cast<int>(dir);
    if (d != VREX_DIR_FORWARD && d != VREX_DIR_BACKWARD)
        refuse(where, "dir must be forward or backward");
    const std::ptrdiff_t *is = strides_of(where, "istrides", istrides, shape.size());
    const std::ptrdiff_t *os = strides_of(where, "ostrides", ostrides, shape.size());
    if (!check(where, shape, axes, o, in, out)) return;
    result(where,
           P::c2c(static_cast<int>(shape.size()), shape.data(),
                  reinterpret_cast<const typename P::c_complex *>(in), is,
                  reinterpret_cast<typename P::c_complex *>(out), os, static_cast<int>(axes.size()),
                  axes.data(), d, o.scale, o.flags, o.threads));
}

template <class Real>
void r2c(const extents &shape, const Real *in, std::complex<Real> *out,
         const std::vector<int> &axes, const options &o, const extents &istrides,
         const extents &ostrides) {
    using P = precision<Real>;
    const char *where = "vrexpp::array::r2c";
    const std::ptrdiff_t *is = strides_of(where, "istrides", istrides, shape.size());
    const std::ptrdiff_t *os = strides_of(where, "ostrides", ostrides, shape.size());
    if (!check(where, shape, axes, o, in, out)) return;
    result(where, P::r2c(static_cast<int>(shape.size()), shape.data(), in, is,
                         reinterpret_cast<typename P::c_complex *>(out), os,
                         static_cast<int>(axes.size()), axes.data(), o.scale, o.flags, o.threads));
}

template <class Real>
void c2r(const extents &shape, const std::complex<Real> *in, Real *out,
         const std::vector<int> &axes, const options &o, const extents &istrides,
         const extents &ostrides) {
    using P = precision<Real>;
    const char *where = "vrexpp::array::c2r";
    const std::ptrdiff_t *is = strides_of(where, "istrides", istrides, shape.size());
    const std::ptrdiff_t *os = strides_of(where, "ostrides", ostrides, shape.size());
    if (!check(where, shape, axes, o, in, out)) return;
    result(where, P::c2r(static_cast<int>(shape.size()), shape.data(),
                         reinterpret_cast<const typename P::c_complex *>(in), is, out, os,
                         static_cast<int>(axes.size()), axes.data(), o.scale, o.flags, o.threads));
}

template <class Real>
void c2c_dense(const extents &shape, const std::vector<std::complex<Real>> &in,
               std::vector<std::complex<Real>> &out, const std::vector<int> &axes, direction dir,
               const options &o) {
    const std::size_t n = dense_count(shape, -1);
    check_size("vrexpp::array::c2c", "in", in.size(), n);
    check_size("vrexpp::array::c2c", "out", out.size(), n);
    detail::c2c<Real>(shape, in.data(), out.data(), axes, dir, o, {}, {});
}

template <class Real>
void r2c_dense(const extents &shape, const std::vector<Real> &in,
               std::vector<std::complex<Real>> &out, const std::vector<int> &axes,
               const options &o) {
    if (!axes.empty() && axes.back() >= 0 && static_cast<std::size_t>(axes.back()) < shape.size()) {
        check_size("vrexpp::array::r2c", "in", in.size(), dense_count(shape, -1));
        check_size("vrexpp::array::r2c", "out", out.size(), dense_count(shape, axes.back()));
    }
    detail::r2c<Real>(shape, in.data(), out.data(), axes, o, {}, {});
}

template <class Real>
void c2r_dense(const extents &shape, const std::vector<std::complex<Real>> &in,
               std::vector<Real> &out, const std::vector<int> &axes, const options &o) {
    if (!axes.empty() && axes.back() >= 0 && static_cast<std::size_t>(axes.back()) < shape.size()) {
        check_size("vrexpp::array::c2r", "in", in.size(), dense_count(shape, axes.back()));
        check_size("vrexpp::array::c2r", "out", out.size(), dense_count(shape, -1));
    }
    detail::c2r<Real>(shape, in.data(), out.data(), axes, o, {}, {});
}

template <class Real>
std::string export_wisdom() {
    char *text = precision<Real>::export_wisdom();
    if (!text) throw std::bad_alloc();
    std::string s(text);
    precision<Real>::release(text);
    return s;
}

template <class Real>
void import_wisdom(const char *where, const std::string &text) {
    if (precision<Real>::import_wisdom(text.c_str()) != 0) refuse(where, "text is not wisdom");
}

}  // namespace detail
/// @endcond

/** Complex transform along `axes` (see vrex_array_c2c).
 *  @param shape    extents (the real array's for r2c and c2r)
 *  @param in       input array
 *  @param out      output array
 *  @param axes     distinct axes to transform
 *  @param dir      forward or backward
 *  @param o        scale, flags and threads
 *  @param istrides input strides in elements; empty for NULL
 *  @param ostrides output strides in elements; empty for NULL */
inline void c2c(const extents &shape, const complex *in, complex *out, const std::vector<int> &axes,
                direction dir, const options &o = {}, const extents &istrides = {},
                const extents &ostrides = {}) {
    detail::c2c(shape, in, out, axes, dir, o, istrides, ostrides);
}

/** Forward transform of real data along `axes` (see vrex_array_r2c).
 *  @param shape    extents (the real array's for r2c and c2r)
 *  @param in       input array
 *  @param out      output array
 *  @param axes     distinct axes to transform
 *  @param o        scale, flags and threads
 *  @param istrides input strides in elements; empty for NULL
 *  @param ostrides output strides in elements; empty for NULL */
inline void r2c(const extents &shape, const double *in, complex *out, const std::vector<int> &axes,
                const options &o = {}, const extents &istrides = {}, const extents &ostrides = {}) {
    detail::r2c(shape, in, out, axes, o, istrides, ostrides);
}

/** Backward transform to real data along `axes` (see vrex_array_c2r);
 *  `shape` is the real output's shape.
 *  @param shape    extents (the real array's for r2c and c2r)
 *  @param in       input array
 *  @param out      output array
 *  @param axes     distinct axes to transform
 *  @param o        scale, flags and threads
 *  @param istrides input strides in elements; empty for NULL
 *  @param ostrides output strides in elements; empty for NULL */
inline void c2r(const extents &shape, const complex *in, double *out, const std::vector<int> &axes,
                const options &o = {}, const extents &istrides = {}, const extents &ostrides = {}) {
    detail::c2r(shape, in, out, axes, o, istrides, ostrides);
}

/** The kinds of real-to-real transform (see VREX_DCT1 ... VREX_DHT). */
enum class r2r_kind : int {
    dct1 = VREX_DCT1,
    dct2 = VREX_DCT2,
    dct3 = VREX_DCT3,
    dct4 = VREX_DCT4,
    dst1 = VREX_DST1,
    dst2 = VREX_DST2,
    dst3 = VREX_DST3,
    dst4 = VREX_DST4,
    dht = VREX_DHT
};

/// @cond internal
namespace detail {

template <class Real>
void r2r(const extents &shape, const Real *in, Real *out, const std::vector<int> &axes,
         const std::vector<r2r_kind> &kinds, const options &o, const extents &istrides,
         const extents &ostrides) {
    const char *where = "vrexpp::array::r2r";
    if (kinds.size() != axes.size())
        refuse(where, "kinds holds " + std::to_string(kinds.size()) + " kinds for " +
                          std::to_string(axes.size()) + " axes");
    std::vector<int> k(kinds.size());
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        k[i] = static_cast<int>(kinds[i]);
        if (k[i] < VREX_DCT1 || k[i] > VREX_DHT)
            refuse(where, "kinds[" + std::to_string(i) + "] is not a real-to-real kind");
    }
    const std::ptrdiff_t *is = strides_of(where, "istrides", istrides, shape.size());
    const std::ptrdiff_t *os = strides_of(where, "ostrides", ostrides, shape.size());
    const bool work = check(where, shape, axes, o, in, out);
    for (std::size_t i = 0; i < kinds.size(); ++i)
        if (kinds[i] == r2r_kind::dct1 && shape[axes[i]] < 2)
            refuse(where,
                   "shape[" + std::to_string(axes[i]) + "]: a DCT-I needs at least 2 points");
    if (!work) return;
    result(where, precision<Real>::r2r(static_cast<int>(shape.size()), shape.data(), in, is, out,
                                       os, static_cast<int>(axes.size()), axes.data(), k.data(),
                                       o.scale, o.flags, o.threads));
}

template <class Real>
void r2r_dense(const extents &shape, const std::vector<Real> &in, std::vector<Real> &out,
               const std::vector<int> &axes, const std::vector<r2r_kind> &kinds, const options &o) {
    const std::size_t n = dense_count(shape, -1);
    check_size("vrexpp::array::r2r", "in", in.size(), n);
    check_size("vrexpp::array::r2r", "out", out.size(), n);
    detail::r2r<Real>(shape, in.data(), out.data(), axes, kinds, o, {}, {});
}

}  // namespace detail
/// @endcond

/** Real-to-real transform along `axes`, `kinds[i]` along `axes[i]` (see
 *  vrex_array_r2r).
 *  @param shape    extents of both arrays
 *  @param in       input array
 *  @param out      output array (may be `in`, with equal strides)
 *  @param axes     distinct axes to transform
 *  @param kinds    the transform along each listed axis
 *  @param o        scale, flags and threads
 *  @param istrides input strides in elements; empty for NULL
 *  @param ostrides output strides in elements; empty for NULL */
inline void r2r(const extents &shape, const double *in, double *out, const std::vector<int> &axes,
                const std::vector<r2r_kind> &kinds, const options &o = {},
                const extents &istrides = {}, const extents &ostrides = {}) {
    detail::r2r(shape, in, out, axes, kinds, o, istrides, ostrides);
}

/** r2r of dense row-major vectors (their sizes are checked; `out` may be `in`).
 *  @param shape extents of both arrays
 *  @param in    input vector
 *  @param out   output vector
 *  @param axes  distinct axes to transform
 *  @param kinds the transform along each listed axis
 *  @param o     scale, flags and threads */
inline void r2r(const extents &shape, const std::vector<double> &in, std::vector<double> &out,
                const std::vector<int> &axes, const std::vector<r2r_kind> &kinds,
                const options &o = {}) {
    detail::r2r_dense(shape, in, out, axes, kinds, o);
}

/** c2c of dense row-major vectors (their sizes are checked).
 *  @param shape extents (the real array's for r2c and c2r)
 *  @param in    input vector
 *  @param out   output vector
 *  @param axes  distinct axes to transform
 *  @param dir   forward or backward
 *  @param o     scale, flags and threads */
inline void c2c(const extents &shape, const std::vector<complex> &in, std::vector<complex> &out,
                const std::vector<int> &axes, direction dir, const options &o = {}) {
    detail::c2c_dense(shape, in, out, axes, dir, o);
}

/** r2c of dense row-major vectors: `out` holds n/2+1 along the last listed axis.
 *  @param shape extents (the real array's for r2c and c2r)
 *  @param in    input vector
 *  @param out   output vector
 *  @param axes  distinct axes to transform
 *  @param o     scale, flags and threads */
inline void r2c(const extents &shape, const std::vector<double> &in, std::vector<complex> &out,
                const std::vector<int> &axes, const options &o = {}) {
    detail::r2c_dense(shape, in, out, axes, o);
}

/** c2r of dense row-major vectors: `in` holds n/2+1 along the last listed axis.
 *  @param shape extents (the real array's for r2c and c2r)
 *  @param in    input vector
 *  @param out   output vector
 *  @param axes  distinct axes to transform
 *  @param o     scale, flags and threads */
inline void c2r(const extents &shape, const std::vector<complex> &in, std::vector<double> &out,
                const std::vector<int> &axes, const options &o = {}) {
    detail::c2r_dense(shape, in, out, axes, o);
}

/** The wisdom text of the one store.
 *  @return the text */
inline std::string export_wisdom() { return detail::export_wisdom<double>(); }
/** Reads wisdom text; std::invalid_argument when it is malformed.
 *  @param text the wisdom text */
inline void import_wisdom(const std::string &text) {
    detail::import_wisdom<double>("vrexpp::array::import_wisdom", text);
}
/** Discards all remembered planner decisions. */
inline void forget_wisdom() { vrex_array_forget_wisdom(); }
/** Empties the plan cache. */
inline void forget_plans() { vrex_array_forget_plans(); }

}  // namespace array
}  // namespace vrexpp
#endif /* __cplusplus */

#endif /* VREX_ARRAY_H */

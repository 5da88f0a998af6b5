/**
 * @file vrexf_array.h
 * @brief vrexf arrays: complex, real and real-to-real transforms of
 *        single-precision data along any axes of strided N-dimensional
 *        arrays, with threads.
 *
 * The single-precision twin of vrex_array.h, in its own library
 * (libvrexf_array, on libvrexf): the same functions, conventions, flags,
 * refusals and behaviour with `float` for real data, vrexf_complex for
 * complex data and every name prefixed vrexf_ (VREXF_ for the macros; the
 * flags, errors and kinds have the values of their double names). Strides
 * count elements of the array's own type (floats, or vrexf_complex). The
 * scale stays a double; it is rounded to float once, where it multiplies the
 * data. Every plan this layer makes is a vrexf plan, and the wisdom store is
 * libvrexf's. Both array libraries may be used in one process: each has its
 * own plan cache, worker threads and wisdom store.
 *
 * In C++ this header also declares the single-precision overloads of the
 * C++ interface of vrex_array.h (which it includes): vrexpp::array::c2c,
 * r2c, c2r and r2r on float and std::complex<float>, and
 * vrexpp::array::single::export_wisdom, import_wisdom, forget_wisdom and
 * forget_plans.
 */
#ifndef VREXF_ARRAY_H
#define VREXF_ARRAY_H

#include <stddef.h>

#include "vrexf.h"

#ifdef __cplusplus
extern "C" {
#endif

/** Planning flag: time a few candidate plans per line size (milliseconds)
 *  instead of the cost model's choice. */
#define VREXF_ARRAY_QUICK (2)
/** Planning flag: plan line sizes by the core's estimate instead of the
 *  layer's cost model. */
#define VREXF_ARRAY_CORE_ESTIMATE (32)

/** vrexf_array_last_error(): the call was refused for its arguments. */
#define VREXF_ARRAY_ERROR_ARGUMENTS 1
/** vrexf_array_last_error(): memory (or a thread) was refused by the system. */
#define VREXF_ARRAY_ERROR_MEMORY 2

/** Complex transform along `axes` of a strided array (see vrex_array_c2c).
 *  @param rank     number of dimensions, at least 1
 *  @param shape    rank extents
 *  @param in       input array (element with all indices 0)
 *  @param istrides rank input strides in elements, or NULL for dense row-major
 *  @param out      output array
 *  @param ostrides rank output strides in elements, or NULL
 *  @param naxes    number of transformed axes, 1 ... rank
 *  @param axes     naxes distinct axes in 0 ... rank-1
 *  @param dir      VREXF_DIR_FORWARD or VREXF_DIR_BACKWARD
 *  @param scale    factor applied to every output element
 *  @param flags    planning flags
 *  @param nthreads at most this many threads; 0 for all hardware threads
 *  @return 0 on success, -1 on a refused call */
VREXF_API int vrexf_array_c2c(int rank, const ptrdiff_t *shape, const vrexf_complex *in,
                              const ptrdiff_t *istrides, vrexf_complex *out,
                              const ptrdiff_t *ostrides, int naxes, const int *axes, int dir,
                              double scale, int flags, int nthreads);
/** Forward transform of real data along `axes`: n/2+1 complex outputs along
 *  the last listed axis (see vrex_array_r2c).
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
VREXF_API int vrexf_array_r2c(int rank, const ptrdiff_t *shape, const float *in,
                              const ptrdiff_t *istrides, vrexf_complex *out,
                              const ptrdiff_t *ostrides, int naxes, const int *axes, double scale,
                              int flags, int nthreads);
/** Backward transform to real data along `axes` from the n/2+1 complex values
 *  along the last listed axis (see vrex_array_c2r).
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
VREXF_API int vrexf_array_c2r(int rank, const ptrdiff_t *shape, const vrexf_complex *in,
                              const ptrdiff_t *istrides, float *out, const ptrdiff_t *ostrides,
                              int naxes, const int *axes, double scale, int flags, int nthreads);
/** The kinds of real-to-real transform (vrexf_array_r2r): the sums of
 *  VREX_DCT1 ... VREX_DHT in vrex_array.h, with the same values. */
enum {
    VREXF_DCT1 = 1,
    VREXF_DCT2,
    VREXF_DCT3,
    VREXF_DCT4,
    VREXF_DST1,
    VREXF_DST2,
    VREXF_DST3,
    VREXF_DST4,
    VREXF_DHT
};
/** Real-to-real transform along `axes` of a strided real array:
 *  `kinds[i]` is the transform along `axes[i]` (see vrex_array_r2r).
 *  @param rank     number of dimensions, at least 1
 *  @param shape    rank extents
 *  @param in       input array (element with all indices 0)
 *  @param istrides rank input strides in elements, or NULL for dense row-major
 *  @param out      output array
 *  @param ostrides rank output strides in elements, or NULL
 *  @param naxes    number of transformed axes, 1 ... rank
 *  @param axes     naxes distinct axes in 0 ... rank-1
 *  @param kinds    naxes kinds, VREXF_DCT1 ... VREXF_DHT; an axis of VREXF_DCT1
 *                  needs an extent of at least 2
 *  @param scale    factor applied to every output element
 *  @param flags    planning flags
 *  @param nthreads at most this many threads; 0 for all hardware threads
 *  @return 0 on success, -1 on a refused call */
VREXF_API int vrexf_array_r2r(int rank, const ptrdiff_t *shape, const float *in,
                              const ptrdiff_t *istrides, float *out, const ptrdiff_t *ostrides,
                              int naxes, const int *axes, const int *kinds, double scale, int flags,
                              int nthreads);
/** Why the calling thread's latest vrexf_array_c2c, vrexf_array_r2c,
 *  vrexf_array_c2r or vrexf_array_r2r call was refused.
 *  @return 0 when it succeeded, VREXF_ARRAY_ERROR_ARGUMENTS or
 *          VREXF_ARRAY_ERROR_MEMORY */
VREXF_API int vrexf_array_last_error(void);
/** The wisdom text of libvrexf's store; free it with vrexf_free.
 *  @return the text, or NULL when memory is refused */
VREXF_API char *vrexf_array_export_wisdom(void);
/** Reads wisdom text into libvrexf's store (the double library's text is
 *  refused as malformed).
 *  @param s a NUL-terminated string
 *  @return 0, or -1 for NULL or malformed text */
VREXF_API int vrexf_array_import_wisdom(const char *s);
/** Discards all remembered planner decisions of libvrexf. */
VREXF_API void vrexf_array_forget_wisdom(void);
/** Empties this library's plan cache (calls in flight keep what they use
 *  alive). */
VREXF_API void vrexf_array_forget_plans(void);

#ifdef __cplusplus
}
#endif

#if defined(__cplusplus) && !defined(VREX_SINGLE)
/* ---- C++ interface ---------------------------------------------------- */
/* (VREX_SINGLE marks the library's own single-precision build, which reads
 * this header through src/single/vrex_array.h and needs only its C part.) */

#include <complex>

#include "vrex_array.h"

/** The single-precision overloads of the C++ interface of vrex_array.h
 *  (vrexpp::array): the same functions, options, checks and messages on
 *  `float` and `std::complex<float>` data, executed by libvrexf_array.
 *  The functions without data (wisdom, plans) are in vrexpp::array::single.
 *
 *  @code
 *  std::vector<float> image(480 * 640);
 *  std::vector<std::complex<float>> spectrum(480 * 321);
 *  vrexpp::array::r2c({480, 640}, image, spectrum, {0, 1});
 *  @endcode */
namespace vrexpp {
namespace array {

/// @cond internal
namespace detail {

// The C functions of libvrexf_array, for the templates of vrex_array.h.
template <>
struct precision<float> {
    using c_complex = vrexf_complex;
    static constexpr auto c2c = &vrexf_array_c2c;
    static constexpr auto r2c = &vrexf_array_r2c;
    static constexpr auto c2r = &vrexf_array_c2r;
    static constexpr auto r2r = &vrexf_array_r2r;
    static constexpr auto export_wisdom = &vrexf_array_export_wisdom;
    static constexpr auto import_wisdom = &vrexf_array_import_wisdom;
    static constexpr auto release = &vrexf_free;
};

}  // namespace detail
/// @endcond

/** A single-precision complex element, layout-compatible with vrexf_complex. */
using complexf = std::complex<float>;

/** Complex transform of float data along `axes` (see vrexf_array_c2c).
 *  @param shape    extents
 *  @param in       input array
 *  @param out      output array
 *  @param axes     distinct axes to transform
 *  @param dir      forward or backward
 *  @param o        scale, flags and threads
 *  @param istrides input strides in elements; empty for NULL
 *  @param ostrides output strides in elements; empty for NULL */
inline void c2c(const extents &shape, const complexf *in, complexf *out,
                const std::vector<int> &axes, direction dir, const options &o = {},
                const extents &istrides = {}, const extents &ostrides = {}) {
    detail::c2c(shape, in, out, axes, dir, o, istrides, ostrides);
}

/** Forward transform of float data along `axes` (see vrexf_array_r2c).
 *  @param shape    extents of the real array
 *  @param in       input array
 *  @param out      output array
 *  @param axes     distinct axes to transform
 *  @param o        scale, flags and threads
 *  @param istrides input strides in elements; empty for NULL
 *  @param ostrides output strides in elements; empty for NULL */
inline void r2c(const extents &shape, const float *in, complexf *out, const std::vector<int> &axes,
                const options &o = {}, const extents &istrides = {}, const extents &ostrides = {}) {
    detail::r2c(shape, in, out, axes, o, istrides, ostrides);
}

/** Backward transform to float data along `axes` (see vrexf_array_c2r).
 *  @param shape    extents of the real output
 *  @param in       input array
 *  @param out      output array
 *  @param axes     distinct axes to transform
 *  @param o        scale, flags and threads
 *  @param istrides input strides in elements; empty for NULL
 *  @param ostrides output strides in elements; empty for NULL */
inline void c2r(const extents &shape, const complexf *in, float *out, const std::vector<int> &axes,
                const options &o = {}, const extents &istrides = {}, const extents &ostrides = {}) {
    detail::c2r(shape, in, out, axes, o, istrides, ostrides);
}

/** Real-to-real transform of float data along `axes` (see vrexf_array_r2r).
 *  @param shape    extents of both arrays
 *  @param in       input array
 *  @param out      output array (may be `in`, with equal strides)
 *  @param axes     distinct axes to transform
 *  @param kinds    the transform along each listed axis
 *  @param o        scale, flags and threads
 *  @param istrides input strides in elements; empty for NULL
 *  @param ostrides output strides in elements; empty for NULL */
inline void r2r(const extents &shape, const float *in, float *out, const std::vector<int> &axes,
                const std::vector<r2r_kind> &kinds, const options &o = {},
                const extents &istrides = {}, const extents &ostrides = {}) {
    detail::r2r(shape, in, out, axes, kinds, o, istrides, ostrides);
}

/** r2r of dense row-major float vectors (their sizes are checked).
 *  @param shape extents of both arrays
 *  @param in    input vector
 *  @param out   output vector
 *  @param axes  distinct axes to transform
 *  @param kinds the transform along each listed axis
 *  @param o     scale, flags and threads */
inline void r2r(const extents &shape, const std::vector<float> &in, std::vector<float> &out,
                const std::vector<int> &axes, const std::vector<r2r_kind> &kinds,
                const options &o = {}) {
    detail::r2r_dense(shape, in, out, axes, kinds, o);
}

/** c2c of dense row-major complexf vectors (their sizes are checked).
 *  @param shape extents
 *  @param in    input vector
 *  @param out   output vector
 *  @param axes  distinct axes to transform
 *  @param dir   forward or backward
 *  @param o     scale, flags and threads */
inline void c2c(const extents &shape, const std::vector<complexf> &in, std::vector<complexf> &out,
                const std::vector<int> &axes, direction dir, const options &o = {}) {
    detail::c2c_dense(shape, in, out, axes, dir, o);
}

/** r2c of dense row-major float vectors: `out` holds n/2+1 along the last
 *  listed axis.
 *  @param shape extents of the real array
 *  @param in    input vector
 *  @param out   output vector
 *  @param axes  distinct axes to transform
 *  @param o     scale, flags and threads */
inline void r2c(const extents &shape, const std::vector<float> &in, std::vector<complexf> &out,
                const std::vector<int> &axes, const options &o = {}) {
    detail::r2c_dense(shape, in, out, axes, o);
}

/** c2r of dense row-major vectors to float: `in` holds n/2+1 along the last
 *  listed axis.
 *  @param shape extents of the real output
 *  @param in    input vector
 *  @param out   output vector
 *  @param axes  distinct axes to transform
 *  @param o     scale, flags and threads */
inline void c2r(const extents &shape, const std::vector<complexf> &in, std::vector<float> &out,
                const std::vector<int> &axes, const options &o = {}) {
    detail::c2r_dense(shape, in, out, axes, o);
}

/** The wisdom, plans and store of libvrexf_array. */
namespace single {

/** The wisdom text of libvrexf's store.
 *  @return the text */
inline std::string export_wisdom() { return detail::export_wisdom<float>(); }
/** Reads single-precision wisdom text; std::invalid_argument when it is
 *  malformed (the double library's text is).
 *  @param text the wisdom text */
inline void import_wisdom(const std::string &text) {
    detail::import_wisdom<float>("vrexpp::array::single::import_wisdom", text);
}
/** Discards all remembered planner decisions of libvrexf. */
inline void forget_wisdom() { vrexf_array_forget_wisdom(); }
/** Empties libvrexf_array's plan cache. */
inline void forget_plans() { vrexf_array_forget_plans(); }

}  // namespace single
}  // namespace array
}  // namespace vrexpp
#endif /* __cplusplus && !VREX_SINGLE */

#endif /* VREXF_ARRAY_H */

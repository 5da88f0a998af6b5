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

#endif /* VREXF_ARRAY_H */

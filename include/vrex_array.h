/**
 * @file vrex_array.h
 * @brief vrex arrays: complex and real transforms along any axes of strided
 *        N-dimensional arrays, with threads.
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
 * - An extent 0 on an unlisted axis: nothing to do, 0 is returned (NULL arrays
 *   are then accepted).
 * - `flags`: VREX_BY_ESTIMATE (0), VREX_BY_MEASUREMENT, VREX_CONSULT_WISDOM.
 * - `nthreads`: 0 means the machine's hardware threads, n >= 1 at most n. The
 *   output bits are the same for every nthreads.
 *
 * Every function returns 0 on success and -1 on a refused call (nothing is
 * then written and nothing printed). Any number of threads may call any
 * function at once: planning and wisdom run under one lock of this layer,
 * executions run concurrently.
 */
#ifndef VREX_ARRAY_H
#define VREX_ARRAY_H

#include <stddef.h>

#include "vrex.h"

#ifdef __cplusplus
extern "C" {
#endif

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
                            const ptrdiff_t *istrides, vrex_complex *out,
                            const ptrdiff_t *ostrides, int naxes, const int *axes, int dir,
                            double scale, int flags, int nthreads);
/** Forward transform of real data along `axes`: n/2+1 complex outputs along
 *  the last listed axis. Parameters as for vrex_array_c2c; `shape` is the
 *  real array's shape.
 *  @return 0 on success, -1 on a refused call */
VREX_API int vrex_array_r2c(int rank, const ptrdiff_t *shape, const double *in,
                            const ptrdiff_t *istrides, vrex_complex *out,
                            const ptrdiff_t *ostrides, int naxes, const int *axes, double scale,
                            int flags, int nthreads);
/** Backward transform to real data along `axes` from the n/2+1 complex values
 *  along the last listed axis. Parameters as for vrex_array_c2c; `shape` is
 *  the real (output) array's shape.
 *  @return 0 on success, -1 on a refused call */
VREX_API int vrex_array_c2r(int rank, const ptrdiff_t *shape, const vrex_complex *in,
                            const ptrdiff_t *istrides, double *out, const ptrdiff_t *ostrides,
                            int naxes, const int *axes, double scale, int flags, int nthreads);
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

#endif /* VREX_ARRAY_H */

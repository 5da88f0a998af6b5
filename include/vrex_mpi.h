/**
 * @file vrex_mpi.h
 * @brief vrex over MPI: transforms of arrays distributed in slabs over the
 *        processes of a communicator.
 *
 * Built on vrex_array.h: every local transform is an array-layer transform.
 *
 * Conventions:
 * - The global array is row-major with `rank` >= 2 extents `shape` (for r2c
 *   and c2r the real array's shape; the complex array has extent n/2+1 along
 *   the last axis). It is split in slabs of axis 0: of P processes, the one
 *   of rank q in `comm` holds `count` consecutive rows from row `start`, with
 *   b = n0 / P, r = n0 mod P, count = b + (q < r), start = q b + min(q, r).
 *   A slab is dense: count times the product of the other extents elements.
 * - The transform is over all axes: c2c in direction `dir`, r2c forward, c2r
 *   backward (the array layer's c2r: the imaginary parts of element 0 and,
 *   for even n, of element n/2 along the last axis are ignored once the other
 *   axes are transformed). Unnormalised; every output element is multiplied
 *   by `scale` once.
 * - Without VREX_MPI_TRANSPOSED the output is distributed like the input.
 *   With it, a forward transform (c2c forward, r2c) leaves axes 0 and 1
 *   exchanged: global shape (n1, n0, n2, ...), for r2c (n1, n0, ..., n/2+1)
 *   and in rank 2 (n1/2+1, n0), split in slabs of its own axis 0 by the same
 *   rule; a backward transform (c2c backward, c2r) with the flag takes its
 *   input in that distribution and returns the normal one. Each saves one
 *   global exchange.
 * - Out of place the input slab is never modified (c2r too). In place:
 *   `in == out`, a buffer large enough for the larger of the local input and
 *   output slabs.
 * - Collective: every process of `comm` calls the same function with the same
 *   rank, shape, direction and flags (`scale`, `nthreads` and in place or not
 *   may differ). Every process returns the same value: a bad argument on any
 *   process, or arguments that differ between processes, make every process
 *   return -1 with nothing written. MPI_COMM_NULL gives -1 at once.
 * - Only `comm` is used, and MPI is called from the calling thread only
 *   (MPI_THREAD_FUNNELED suffices). Any number of processes works, also more
 *   than n0 or n1 (some slabs are then empty; their `in` and `out` must still
 *   not be NULL).
 * - A call's scratch arrays (about two slabs) are kept for the next calls
 *   (at most four arrays, the largest), until the process ends.
 * - `flags`: VREX_BY_ESTIMATE (0), VREX_BY_MEASUREMENT, VREX_CONSULT_WISDOM,
 *   VREX_MPI_TRANSPOSED. `nthreads` as in the array layer: 0 for all hardware
 *   threads, n >= 1 at most n; the output bits are the same for every value.
 */
#ifndef VREX_MPI_H
#define VREX_MPI_H

/* C++ programs get MPI's C interface only: the C++ bindings of OpenMPI and
 * MPICH are deprecated and do not compile cleanly under -Wshadow or
 * -Wconversion. A program that includes mpi.h before this header defines
 * these itself for the same effect. */
#ifndef OMPI_SKIP_MPICXX
/** Leaves OpenMPI's C++ bindings out of mpi.h. */
#define OMPI_SKIP_MPICXX 1
#endif
#ifndef MPICH_SKIP_MPICXX
/** Leaves MPICH's C++ bindings out of mpi.h. */
#define MPICH_SKIP_MPICXX 1
#endif
#include <mpi.h>
#include <stddef.h>

#include "vrex_array.h"

#ifdef __cplusplus
extern "C" {
#endif

/** Flag: the forward output and the backward input have axes 0 and 1
 *  exchanged. */
#define VREX_MPI_TRANSPOSED 4096

/** The slab of this process: `count` rows from row `start` of `n0` rows split
 *  over the processes of `comm`. Local, no communication.
 *  @param n0    number of rows, at least 0
 *  @param comm  the communicator
 *  @param count receives the number of rows of this process
 *  @param start receives the first row of this process
 *  @return 0, or -1 for n0 < 0, a NULL pointer or MPI_COMM_NULL */
VREX_API int vrex_mpi_local_rows(ptrdiff_t n0, MPI_Comm comm, ptrdiff_t *count, ptrdiff_t *start);
/** Complex transform over all axes of a distributed array (collective).
 *  @param rank     number of dimensions, at least 2
 *  @param shape    rank extents, each 1 ... INT_MAX
 *  @param in       this process's input slab
 *  @param out      this process's output slab (in == out: in place)
 *  @param dir      VREX_DIR_FORWARD or VREX_DIR_BACKWARD
 *  @param scale    factor applied to every output element
 *  @param flags    planning flags and VREX_MPI_TRANSPOSED
 *  @param nthreads at most this many threads per process; 0 for all
 *  @param comm     the communicator the array is distributed over
 *  @return 0 on success, -1 on a refused call (on every process) */
VREX_API int vrex_mpi_c2c(int rank, const ptrdiff_t *shape, const vrex_complex *in,
                          vrex_complex *out, int dir, double scale, int flags, int nthreads,
                          MPI_Comm comm);
/** Forward transform of real data over all axes (collective); n/2+1 complex
 *  values along the last axis.
 *  @param rank     number of dimensions, at least 2
 *  @param shape    rank extents of the real array, each 1 ... INT_MAX
 *  @param in       this process's input slab
 *  @param out      this process's output slab (in == out: in place)
 *  @param scale    factor applied to every output element
 *  @param flags    planning flags and VREX_MPI_TRANSPOSED
 *  @param nthreads at most this many threads per process; 0 for all
 *  @param comm     the communicator the array is distributed over
 *  @return 0 on success, -1 on a refused call (on every process) */
VREX_API int vrex_mpi_r2c(int rank, const ptrdiff_t *shape, const double *in, vrex_complex *out,
                          double scale, int flags, int nthreads, MPI_Comm comm);
/** Backward transform to real data over all axes (collective) from n/2+1
 *  complex values along the last axis.
 *  @param rank     number of dimensions, at least 2
 *  @param shape    rank extents of the real array, each 1 ... INT_MAX
 *  @param in       this process's input slab
 *  @param out      this process's output slab (in == out: in place)
 *  @param scale    factor applied to every output element
 *  @param flags    planning flags and VREX_MPI_TRANSPOSED
 *  @param nthreads at most this many threads per process; 0 for all
 *  @param comm     the communicator the array is distributed over
 *  @return 0 on success, -1 on a refused call (on every process) */
VREX_API int vrex_mpi_c2r(int rank, const ptrdiff_t *shape, const vrex_complex *in, double *out,
                          double scale, int flags, int nthreads, MPI_Comm comm);

#ifdef __cplusplus
}
#endif

#endif /* VREX_MPI_H */

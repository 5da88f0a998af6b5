/**
 * @file vrexf_mpi.h
 * @brief vrexf over MPI: single-precision transforms of arrays distributed
 *        in slabs over the processes of a communicator.
 *
 * The single-precision twin of vrex_mpi.h, in its own library (libvrexf_mpi,
 * on libvrexf_array): the same functions, distributions, flags, refusals and
 * behaviour with `float` for real data, vrexf_complex for complex data and
 * every name prefixed vrexf_ (VREXF_ for the flag, of the same value). The
 * exchanges send MPI_FLOAT pairs. Every local transform is a vrexf_array
 * transform.
 */
#ifndef VREXF_MPI_H
#define VREXF_MPI_H

/* C++ programs get MPI's C interface only (see vrex_mpi.h). */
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

#include "vrexf_array.h"

#ifdef __cplusplus
extern "C" {
#endif

/** Flag: the forward output and the backward input have axes 0 and 1
 *  exchanged (VREX_MPI_TRANSPOSED). */
#define VREXF_MPI_TRANSPOSED 4096

/** The slab of this process: `count` rows from row `start` of `n0` rows split
 *  over the processes of `comm` (see vrex_mpi_local_rows). Local, no
 *  communication.
 *  @param n0    number of rows, at least 0
 *  @param comm  the communicator
 *  @param count receives the number of rows of this process
 *  @param start receives the first row of this process
 *  @return 0, or -1 for n0 < 0, a NULL pointer or MPI_COMM_NULL */
VREXF_API int vrexf_mpi_local_rows(ptrdiff_t n0, MPI_Comm comm, ptrdiff_t *count, ptrdiff_t *start);
/** Complex transform over all axes of a distributed array (collective; see
 *  vrex_mpi_c2c).
 *  @param rank     number of dimensions, at least 2
 *  @param shape    rank extents, each 1 ... INT_MAX
 *  @param in       this process's input slab
 *  @param out      this process's output slab (in == out: in place)
 *  @param dir      VREXF_DIR_FORWARD or VREXF_DIR_BACKWARD
 *  @param scale    factor applied to every output element
 *  @param flags    planning flags and VREXF_MPI_TRANSPOSED
 *  @param nthreads at most this many threads per process; 0 for all
 *  @param comm     the communicator the array is distributed over
 *  @return 0 on success, -1 on a refused call (on every process) */
VREXF_API int vrexf_mpi_c2c(int rank, const ptrdiff_t *shape, const vrexf_complex *in,
                            vrexf_complex *out, int dir, double scale, int flags, int nthreads,
                            MPI_Comm comm);
/** Forward transform of real data over all axes (collective; see
 *  vrex_mpi_r2c); n/2+1 complex values along the last axis.
 *  @param rank     number of dimensions, at least 2
 *  @param shape    rank extents of the real array, each 1 ... INT_MAX
 *  @param in       this process's input slab
 *  @param out      this process's output slab (in == out: in place)
 *  @param scale    factor applied to every output element
 *  @param flags    planning flags and VREXF_MPI_TRANSPOSED
 *  @param nthreads at most this many threads per process; 0 for all
 *  @param comm     the communicator the array is distributed over
 *  @return 0 on success, -1 on a refused call (on every process) */
VREXF_API int vrexf_mpi_r2c(int rank, const ptrdiff_t *shape, const float *in, vrexf_complex *out,
                            double scale, int flags, int nthreads, MPI_Comm comm);
/** Backward transform to real data over all axes (collective; see
 *  vrex_mpi_c2r) from n/2+1 complex values along the last axis.
 *  @param rank     number of dimensions, at least 2
 *  @param shape    rank extents of the real array, each 1 ... INT_MAX
 *  @param in       this process's input slab
 *  @param out      this process's output slab (in == out: in place)
 *  @param scale    factor applied to every output element
 *  @param flags    planning flags and VREXF_MPI_TRANSPOSED
 *  @param nthreads at most this many threads per process; 0 for all
 *  @param comm     the communicator the array is distributed over
 *  @return 0 on success, -1 on a refused call (on every process) */
VREXF_API int vrexf_mpi_c2r(int rank, const ptrdiff_t *shape, const vrexf_complex *in, float *out,
                            double scale, int flags, int nthreads, MPI_Comm comm);

#ifdef __cplusplus
}
#endif

#endif /* VREXF_MPI_H */

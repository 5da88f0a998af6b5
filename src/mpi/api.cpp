// The exported functions: argument checks, their agreement across the
// processes, then the transform.
#include <climits>
#include <cstdint>

#include "agreement.h"
#include "slab.h"
#include "transform.h"
#include "vrex_mpi.h"

namespace {

using vrex_mpi::Kind;

// Any bit outside this mask makes the call fail, so a new flag has to be added here before it can
// reach the transform.
constexpr int kAllowedFlags = VREX_BY_MEASUREMENT | VREX_CONSULT_WISDOM | VREX_MPI_TRANSPOSED;

// This process's own verdict: the global array (and so every slab and
// scratch array) must be addressable in bytes.
bool valid_here(Kind kind, int rank, const ptrdiff_t *shape, int dir, int flags, int nthreads,
                const void *in, const void *out) {
    // The null tests come before the loop below reads shape. An nthreads of 0 passes; only
    // negative counts are refused.
    if (rank < 2 || !shape || !in || !out || nthreads < 0 || (flags & ~kAllowedFlags)) return false;
    if (kind == Kind::c2c && dir != VREX_DIR_FORWARD && dir != VREX_DIR_BACKWARD) return false;
    // total counts bytes and is tested before each multiplication, so it cannot overflow; refusing
    // extents below 1 first also keeps that division away from zero. With 16-byte elements and
    // shape 1024 x 1024 it goes 16, 16384, 16777216.
    ptrdiff_t total = (ptrdiff_t)sizeof(vrex_complex);
    for (int k = 0; k < rank; ++k) {
        if (shape[k] < 1 || shape[k] > INT_MAX) return false;
        if (total > PTRDIFF_MAX / shape[k]) return false;
        total *= shape[k];
    }
    return true;
}

int run(Kind kind, int rank, const ptrdiff_t *shape, const void *in, void *out, int dir,
        double scale, int flags, int nthreads, MPI_Comm comm) {
    if (comm == MPI_COMM_NULL) return -1;
    // A process with bad arguments must not return here: the others would wait for it in the
    // reduction inside agree. Its verdict travels in the signature instead, and all return -1
    // together.
    const bool valid = valid_here(kind, rank, shape, dir, flags, nthreads, in, out);
    const vrex_mpi::Signature sig = {valid, (int)kind, rank, kind == Kind::c2c ? dir : 0,
                                     flags, shape};
    if (!vrex_mpi::agree(sig, comm)) return -1;
    // Agreement implies valid arguments on this process too, so rank entries of shape can be read.
    vrex_mpi::Request req = {
        kind, std::vector<ptrdiff_t>(shape, shape + rank), dir, scale, flags, nthreads, in, out};
    return vrex_mpi::transform(req, comm, vrex_mpi::Method::alltoallw, nullptr);
}

}  // namespace

extern "C" {

int vrex_mpi_local_rows(ptrdiff_t n0, MPI_Comm comm, ptrdiff_t *count, ptrdiff_t *start) {
    // No agreement step here: the size and rank queries are local, so one process may call this
    // alone.
    if (n0 < 0 || !count || !start || comm == MPI_COMM_NULL) return -1;
    int np = 1, me = 0;
    MPI_Comm_size(comm, &np);
    MPI_Comm_rank(comm, &me);
    const vrex_mpi::Rows r = vrex_mpi::rows_of(n0, np, me);
    *count = r.count;
    *start = r.start;
    return 0;
}

int vrex_mpi_c2c(int rank, const ptrdiff_t *shape, const vrex_complex *in, vrex_complex *out,
                 int dir, double scale, int flags, int nthreads, MPI_Comm comm) {
    return run(Kind::c2c, rank, shape, in, out, dir, scale, flags, nthreads, comm);
}

int vrex_mpi_r2c(int rank, const ptrdiff_t *shape, const vrex_real *in, vrex_complex *out,
                 double scale, int flags, int nthreads, MPI_Comm comm) {
    return run(Kind::r2c, rank, shape, in, out, VREX_DIR_FORWARD, scale, flags, nthreads, comm);
}

int vrex_mpi_c2r(int rank, const ptrdiff_t *shape, const vrex_complex *in, vrex_real *out,
                 double scale, int flags, int nthreads, MPI_Comm comm) {
    return run(Kind::c2r, rank, shape, in, out, VREX_DIR_BACKWARD, scale, flags, nthreads, comm);
}

}  // extern "C"

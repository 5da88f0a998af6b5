// Whether the processes of a communicator called with arguments that are
// valid everywhere and agree.
#ifndef VREX_MPI_AGREEMENT_H
#define VREX_MPI_AGREEMENT_H

#include <mpi.h>

#include <cstddef>

namespace vrex_mpi {

// What every process must call alike. `valid` is this process's verdict on
// its own arguments; `shape` is read only when it is.
struct Signature {
    bool valid;
    int kind;
    int rank;
    int dir;
    int flags;
    const std::ptrdiff_t *shape;
};

// Collective; the same answer on every process.
bool agree(const Signature &sig, MPI_Comm comm);

}  // namespace vrex_mpi

#endif

// The distributed transform: local transforms through the array layer
// between global exchanges.
#ifndef VREX_MPI_TRANSFORM_H
#define VREX_MPI_TRANSFORM_H

#include <mpi.h>

#include <cstddef>
#include <vector>

#include "exchange.h"
#include "vrex.h"

namespace vrex_mpi {

enum class Kind { c2c, r2c, c2r };

// One validated call, the same on every process but for the arrays, scale
// and nthreads.
struct Request {
    Kind kind;
    std::vector<std::ptrdiff_t> shape;  // the real shape for r2c and c2r
    int dir;                            // c2c only
    double scale;
    int flags;
    int nthreads;
    const void *in;
    void *out;
};

// Seconds spent in local transforms, waiting for the other processes
// before an exchange (given a timing, the exchanges start with a barrier)
// and in the exchanges, added to by transform().
struct Timing {
    double local = 0;
    double wait = 0;
    double exchange = 0;
    int exchanges = 0;
};

// Runs the transform. Collective over comm; returns 0, or -1 on every
// process when any process could not get its scratch arrays (nothing is then
// written) or the array layer refused a step somewhere.
int transform(const Request &req, MPI_Comm comm, Method method, Timing *timing);

}  // namespace vrex_mpi

#endif

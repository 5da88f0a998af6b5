// The element types of the distributed arrays. One source serves both
// precisions: libvrex_mpi compiles it with vrex.h (double), libvrexf_mpi
// with src/single/vrex.h (float).
#ifndef VREX_MPI_ELEMENT_H
#define VREX_MPI_ELEMENT_H

#include <mpi.h>

#include "vrex.h"

namespace vrex_mpi {

// A real array's element.
using real = vrex_real;

// The MPI datatype of one part (re or im) of a complex element.
inline MPI_Datatype part_type() {
#ifdef VREX_SINGLE
    return MPI_FLOAT;
#else
    return MPI_DOUBLE;
#endif
}

}  // namespace vrex_mpi

#endif

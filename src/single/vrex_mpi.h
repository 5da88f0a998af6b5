// The MPI library's sources compiled for single precision (libvrexf_mpi)
// find this header in place of include/vrex_mpi.h, as the core's find
// src/single/vrex.h: it declares vrexf_mpi.h and names every declaration of
// vrex_mpi.h after its single-precision twin.
#ifndef VREX_MPI_H
#define VREX_MPI_H

#include "vrex_array.h"
#include "vrexf_mpi.h"

#define VREX_MPI_TRANSPOSED VREXF_MPI_TRANSPOSED

#define vrex_mpi_local_rows vrexf_mpi_local_rows
#define vrex_mpi_c2c vrexf_mpi_c2c
#define vrex_mpi_r2c vrexf_mpi_r2c
#define vrex_mpi_c2r vrexf_mpi_c2r

#endif /* VREX_MPI_H */

// The global exchange: every process sends one block of its array to every
// process and receives one block from each into another array.
#ifndef VREX_MPI_EXCHANGE_H
#define VREX_MPI_EXCHANGE_H

#include <mpi.h>

#include <cstddef>
#include <vector>

#include "vrex.h"

namespace vrex_mpi {

// n_outer x n_inner chunks: chunk (i, j) starts at chunk offset
// offset + i s_outer + j s_inner of its array. A sent block and the block that
// receives it hold the same number of chunks, taken in the same order (i
// outer, j inner).
struct Block {
    std::ptrdiff_t offset, n_outer, s_outer, n_inner, s_inner;

    std::ptrdiff_t chunks() const { return n_outer * n_inner; }
    bool dense() const {
        return (n_inner == 1 || s_inner == 1) && (n_outer == 1 || s_outer == n_inner);
    }
};

enum class Method {
    // MPI_Alltoallw with a derived datatype per block: no copies of ours.
    alltoallw,
    // MPI_Alltoallv of packed blocks: blocks that are not dense are copied
    // into (out of) a contiguous buffer before (after) the exchange.
    alltoallv,
};

// A chunk: `chunk` complex values in a row; `extents` multiply to `chunk`, so
// that no datatype count exceeds INT_MAX.
struct Chunk {
    std::vector<std::ptrdiff_t> extents;
    std::ptrdiff_t size() const;
};

// Sends send[q] of src to process q and receives recv[p] from process p into
// dst, for every p and q of comm. src and dst do not overlap. alltoallv needs
// every block and every total below INT_MAX chunks (the caller checks).
void exchange(const vrex_complex *src, const std::vector<Block> &send, vrex_complex *dst,
              const std::vector<Block> &recv, const Chunk &chunk, MPI_Comm comm, Method method);

}  // namespace vrex_mpi

#endif

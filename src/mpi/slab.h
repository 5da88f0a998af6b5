// The split of n rows over P processes: the first n mod P processes hold one
// row more than the others, and every process's rows follow those of the
// process before it.
#ifndef VREX_MPI_SLAB_H
#define VREX_MPI_SLAB_H

#include <algorithm>
#include <cstddef>

namespace vrex_mpi {

struct Rows {
    std::ptrdiff_t count;
    std::ptrdiff_t start;
};

inline Rows rows_of(std::ptrdiff_t n, int nproc, int q) {
    const std::ptrdiff_t b = n / nproc, r = n % nproc;
    return {b + (q < r ? 1 : 0), q * b + std::min<std::ptrdiff_t>(q, r)};
}

}  // namespace vrex_mpi

#endif

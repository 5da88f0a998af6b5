#include "agreement.h"

#include <vector>

namespace vrex_mpi {

namespace {

// True on every process when every process holds the same values: the
// minima of v and of -v over the processes, in one reduction.
bool same_everywhere(std::vector<long long> v, MPI_Comm comm) {
    const size_t n = v.size();
    v.resize(2 * n);
    for (size_t k = 0; k < n; ++k) v[n + k] = -v[k];
    MPI_Allreduce(MPI_IN_PLACE, v.data(), (int)v.size(), MPI_LONG_LONG, MPI_MIN, comm);
    for (size_t k = 0; k < n; ++k)
        if (v[k] != -v[n + k]) return false;
    return true;
}

}  // namespace

bool agree(const Signature &sig, MPI_Comm comm) {
    // First what every process can state whatever its arguments (the same
    // length everywhere); the validity must then be 1 everywhere.
    const std::vector<long long> head = {sig.valid ? 1 : 0, sig.kind, sig.valid ? sig.rank : -1,
                                         sig.dir, sig.flags};
    if (!same_everywhere(head, comm) || !sig.valid) return false;
    // Valid everywhere with the same rank: the shapes have the same length.
    return same_everywhere(std::vector<long long>(sig.shape, sig.shape + sig.rank), comm);
}

}  // namespace vrex_mpi

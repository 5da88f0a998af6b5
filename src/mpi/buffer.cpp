/*
 * Recycles scratch arrays through one pool per process, guarded by a mutex. reserve keeps the
 * current array if it is large enough, and otherwise swaps it for a pooled or newly allocated one
 * without copying the contents. release gives the array to the pool, which evicts its smallest
 * beyond kKept.
 */
#include "buffer.h"

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

namespace vrex_mpi {

namespace {

// A forward transform in the normal distribution holds two scratch arrays,
// and the packed exchange two more.
constexpr size_t kKept = 4;

struct Pool {
    std::mutex lock;
    std::vector<std::pair<std::ptrdiff_t, vrex_complex *>> free;  // (size, array)

    ~Pool() {
        for (auto &f : free) vrex_free(f.second);
    }
};

Pool &pool() {
    static Pool p;
    return p;
}

}  // namespace

bool Buffer::reserve(std::ptrdiff_t n) {
    if (n <= size_) return true;
    release();
    {
        // The smallest kept array that is large enough.
        Pool &pl = pool();
        std::lock_guard<std::mutex> hold(pl.lock);
        auto best = pl.free.end();
        for (auto it = pl.free.begin(); it != pl.free.end(); ++it)
            if (it->first >= n && (best == pl.free.end() || it->first < best->first)) best = it;
        if (best != pl.free.end()) {
            // Record the array's full capacity, not n, so that release files it under its true
            // size.
            size_ = best->first;
            p_ = best->second;
            pl.free.erase(best);
            return true;
        }
    }
    p_ = static_cast<vrex_complex *>(vrex_malloc(static_cast<size_t>(n) * sizeof(vrex_complex)));
    if (!p_) return false;
    size_ = n;
    return true;
}

void Buffer::release() {
    if (!p_) return;
    vrex_complex *drop = nullptr;
    {
        Pool &pl = pool();
        std::lock_guard<std::mutex> hold(pl.lock);
        pl.free.emplace_back(size_, p_);
        if (pl.free.size() > kKept) {
            auto smallest = std::min_element(pl.free.begin(), pl.free.end());
            drop = smallest->second;
            pl.free.erase(smallest);
        }
    }
    // Freed outside the lock; drop is null when nothing was evicted, which vrex_free accepts.
    vrex_free(drop);
    p_ = nullptr;
    size_ = 0;
}

}  // namespace vrex_mpi

// Scratch arrays of complex values. Fresh memory costs a page fault per page
// when first written, as much as the exchange itself for large slabs, so
// released arrays are kept in a small pool for the next call (the largest
// few; the rest go back to vrex_free).
#ifndef VREX_MPI_BUFFER_H
#define VREX_MPI_BUFFER_H

#include <cstddef>

#include "vrex.h"

namespace vrex_mpi {

class Buffer {
public:
    Buffer() = default;
    Buffer(const Buffer &) = delete;
    Buffer &operator=(const Buffer &) = delete;
    ~Buffer() { release(); }

    // Holds at least n elements afterwards (n may be 0); false when the
    // allocator refuses.
    bool reserve(std::ptrdiff_t n);
    vrex_complex *get() const { return p_; }

private:
    void release();
    vrex_complex *p_ = nullptr;
    std::ptrdiff_t size_ = 0;
};

}  // namespace vrex_mpi

#endif

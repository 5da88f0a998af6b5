// A scratch array of complex values from vrex_malloc, released on scope exit.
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
    ~Buffer() { vrex_free(p_); }

    // Holds at least n elements afterwards (n may be 0); false when the
    // allocator refuses.
    bool reserve(std::ptrdiff_t n) {
        if (n <= size_) return true;
        vrex_free(p_);
        size_ = 0;
        p_ =
            static_cast<vrex_complex *>(vrex_malloc(static_cast<size_t>(n) * sizeof(vrex_complex)));
        if (!p_) return false;
        size_ = n;
        return true;
    }
    vrex_complex *get() const { return p_; }

private:
    vrex_complex *p_ = nullptr;
    std::ptrdiff_t size_ = 0;
};

}  // namespace vrex_mpi

#endif

// A fixed-size array of a few elements that lives inline, on the heap only
// for unusually many: the per-call descriptions of an array's dimensions.
#ifndef VREX_ARRAY_SMALL_ARRAY_H
#define VREX_ARRAY_SMALL_ARRAY_H

#include <cstddef>
#include <memory>
#include <new>

#include "failure.h"

namespace vrex_array {

template <class T, std::size_t Inline = 8>
class small_array {
public:
    small_array() = default;
    small_array(const small_array &) = delete;
    small_array &operator=(const small_array &) = delete;

    // Makes room for n elements (their values unspecified); false when the
    // memory is refused.
    bool resize(std::size_t n) {
        if (n > Inline) {
            heap_.reset(new (std::nothrow) T[n]);
            if (!heap_) {
                memory_refused();
                return false;
            }
            data_ = heap_.get();
        } else {
            heap_.reset();
            data_ = inline_;
        }
        size_ = n;
        return true;
    }
    std::size_t size() const { return size_; }
    T &operator[](std::size_t i) { return data_[i]; }
    const T &operator[](std::size_t i) const { return data_[i]; }
    T *data() { return data_; }
    const T *data() const { return data_; }

private:
    T inline_[Inline];  // left uninitialised: resize() says what is valid
    std::unique_ptr<T[]> heap_;
    T *data_ = inline_;
    std::size_t size_ = 0;
};

}  // namespace vrex_array

#endif

// Scratch memory of the layer's executions: 64-byte aligned blocks, each
// thread's own small scratch kept for its next call, and large working
// buffers kept between calls.
#ifndef VREX_ARRAY_SCRATCH_H
#define VREX_ARRAY_SCRATCH_H

#include <pthread.h>
#include <sys/mman.h>

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <new>

#include "failure.h"

namespace vrex_array {

// Scratch memory aligned to 64 bytes.
struct aligned_block {
    void operator()(char *p) const { std::free(p); }
};
using scratch_ptr = std::unique_ptr<char, aligned_block>;
inline char *allocate(std::size_t bytes) {
    bytes = (bytes + 63) & ~static_cast<std::size_t>(63);
    char *p = static_cast<char *>(std::aligned_alloc(64, bytes ? bytes : 64));
    if (!p) memory_refused();
    return p;
}

// Large blocks (a few MiB and more) aligned to 2 MiB and offered to the
// system for huge pages: passes that walk them across rows far apart then
// miss the address translation caches once per 2 MiB instead of once per
// 4 KiB page.
constexpr std::size_t huge_page = std::size_t{1} << 21;
inline char *allocate_large(std::size_t bytes) {
    if (bytes < 2 * huge_page) return allocate(bytes);
    bytes = (bytes + huge_page - 1) & ~(huge_page - 1);
    char *p = static_cast<char *>(std::aligned_alloc(huge_page, bytes));
    if (!p) {
        memory_refused();
        return nullptr;
    }
    madvise(p, bytes, MADV_HUGEPAGE);
    return p;
}

// Each thread keeps its scratch for the next call, up to this size.
constexpr std::size_t kept_scratch = std::size_t{1} << 20;

struct thread_scratch {
    scratch_ptr memory;
    std::size_t size = 0;
};

// Large working memory (the middle array of a split line, the copy that c2r
// transforms, the scratch of long lines): a few buffers are kept between
// calls (the largest recently used), so that a large transform repeated
// does not pay for fresh pages each time.
class kept_buffer {
public:
    explicit kept_buffer(std::size_t bytes) {
        {
            std::lock_guard<std::mutex> hold(lock());
            slot *best = nullptr;
            for (int i = 0; i < kept; ++i) {
                slot &k = spares()[i];
                if (k.size >= bytes && (!best || k.size < best->size)) best = &k;
            }
            if (best) {
                memory_ = std::move(best->memory);
                size_ = best->size;
                best->size = 0;
            }
        }
        if (!memory_) {
            memory_.reset(allocate_large(bytes));
            size_ = memory_ ? bytes : 0;
        }
    }
    kept_buffer(const kept_buffer &) = delete;
    kept_buffer &operator=(const kept_buffer &) = delete;
    ~kept_buffer() {
        if (!memory_) return;
        scratch_ptr dropped;  // released outside the lock
        std::lock_guard<std::mutex> hold(lock());
        slot *smallest = &spares()[0];
        for (int i = 1; i < kept; ++i)
            if (spares()[i].size < smallest->size) smallest = &spares()[i];
        if (smallest->size <= size_) {
            dropped = std::move(smallest->memory);
            smallest->memory = std::move(memory_);
            smallest->size = size_;
        }
    }
    char *get() const { return memory_.get(); }

    // Frees the buffers kept between calls.
    static void release() {
        scratch_ptr dropped[kept];
        std::lock_guard<std::mutex> hold(lock());
        for (int k = 0; k < kept; ++k) {
            dropped[k] = std::move(spares()[k].memory);
            spares()[k].size = 0;
        }
    }

private:
    static constexpr int kept = 3;
    struct slot {
        scratch_ptr memory;
        std::size_t size = 0;
    };
    static std::mutex &lock() { return *lock_instance; }
    static void lock_for_fork() { lock().lock(); }
    static void unlock_after_fork() { lock().unlock(); }
    // Made when the library is loaded; fork() waits for it, so that the child
    // does not inherit it held by a thread it does not have.
    static inline std::mutex *const lock_instance = new std::mutex;
    static inline const int fork_handlers =
        pthread_atfork(lock_for_fork, unlock_after_fork, unlock_after_fork);
    static slot *spares() {
        static slot *s = new slot[kept];
        return s;
    }
    scratch_ptr memory_;
    std::size_t size_ = 0;
};

// A kept buffer on the heap; null (or one without memory) when refused.
inline kept_buffer *new_kept_buffer(std::size_t bytes) {
    kept_buffer *b = new (std::nothrow) kept_buffer(bytes);
    if (!b) memory_refused();
    return b;
}

// The calling thread's scratch of at least `bytes`, or null.
inline char *caller_scratch(std::size_t bytes, std::unique_ptr<kept_buffer> &temporary) {
    thread_local thread_scratch kept;
    if (bytes <= kept.size) return kept.memory.get();
    if (bytes <= kept_scratch) {
        kept.memory.reset(allocate(kept_scratch));
        kept.size = kept.memory ? kept_scratch : 0;
        return kept.memory.get();
    }
    temporary.reset(new_kept_buffer(bytes));
    return temporary ? temporary->get() : nullptr;
}

}  // namespace vrex_array

#endif

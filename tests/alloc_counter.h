// A malloc hook for tests: counts the library's allocations and frees, records
// their sizes, and can fail (return null) on the k-th allocation.
#ifndef VREX_TESTS_ALLOC_COUNTER_H
#define VREX_TESTS_ALLOC_COUNTER_H

#include <cstdlib>
#include <vector>

#include "vrex.h"

#if defined(__SANITIZE_ADDRESS__)
#define VREX_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VREX_TEST_ASAN 1
#endif
#endif

#ifdef VREX_TEST_ASAN
#include <sanitizer/lsan_interface.h>
#endif

namespace alloc {

inline int calls = 0;    // allocations seen since the scope began
inline int frees = 0;    // frees seen since the scope began
inline int fail_at = 0;  // the allocation (1-based) that returns null; 0 for none
inline std::vector<size_t> sizes;

inline void *counting_malloc(size_t n) {
    ++calls;
    sizes.push_back(n);
    if (calls == fail_at) return nullptr;
    return std::malloc(n ? n : 1);
}

inline void counting_free(void *p) {
    ++frees;
    std::free(p);
}

// Installs both hooks for its lifetime, with fresh counts.
struct scope {
    explicit scope(int fail_on = 0) {
        calls = 0;
        frees = 0;
        fail_at = fail_on;
        sizes.clear();
        vrex_malloc_hook = counting_malloc;
        vrex_free_hook = counting_free;
    }
    ~scope() {
        vrex_malloc_hook = nullptr;
        vrex_free_hook = nullptr;
    }
    scope(const scope &) = delete;
    scope &operator=(const scope &) = delete;
};

// For the statement of a death test that ends the process with objects
// deliberately alive: what it allocates from here on is no leak to report.
inline void child_keeps_its_objects() {
#ifdef VREX_TEST_ASAN
    __lsan_disable();
#endif
}

}  // namespace alloc

#endif

// Internal side of allocation, fatal errors and the live-object counters.
#ifndef VREX_FRAME_MEMORY_H
#define VREX_FRAME_MEMORY_H

#include <cstddef>

#include "vrex.h"

// Live plan nodes, live plan records, and the summed transform sizes of the
// live twiddle tables. All three are back at 0 once every plan is destroyed.
extern int vrex_live_nodes;
extern int vrex_live_plans;
extern int vrex_twiddle_volume;

// The message of every out-of-memory stop.
extern const char *const vrex_out_of_memory_message;

// vrex_malloc for callers that cannot go on without their block. vrex_malloc
// itself returns whatever a malloc hook returns, null included; this ends the
// process through vrex_die with "vrex_malloc: out of memory\n" instead of
// handing the null pointer to a caller that would dereference it.
void *vrex_malloc_or_die(size_t n);

// vrex_malloc_or_die for an array of count elements of type T.
template <typename T>
T *vrex_new_array(size_t count) {
    return static_cast<T *>(vrex_malloc_or_die(count * sizeof(T)));
}

#endif

// One persistent pool of worker threads for the whole library: started on
// first use, grown to the largest number of threads ever asked for, never a
// thread per call; idle workers sleep on a condition variable.
#ifndef VREX_ARRAY_THREAD_POOL_H
#define VREX_ARRAY_THREAD_POOL_H

#include <cstddef>

namespace vrex_array {

// Runs task(context, i, slot) for every i in [0, count) on at most
// `threads` threads, the calling thread among them, and returns when all
// have finished. `slot` (0 ... threads-1) names the participant running the
// task, for per-participant scratch memory; the caller is slot 0. Which
// thread runs which i is left to chance: a task's result must depend on i
// only. False when the threads could not be started (nothing was run).
bool run_parallel(std::size_t count, int threads, void (*task)(void *, std::size_t, int),
                  void *context);

// The number of hardware threads (at least 1).
int hardware_threads();

}  // namespace vrex_array

#endif

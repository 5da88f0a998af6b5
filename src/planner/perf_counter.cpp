// The monotonic clock as a 10 MHz counter, and the millisecond fallback.
#include "planner/perf_counter.h"

#include <ctime>

namespace {

constexpr int64_t nanoseconds_per_tick = 1000000000 / perf_monotonic_rate;

}  // namespace

int perf_monotonic_frequency(int64_t *frequency) {
    // Report the counter only if the clock behind it can actually be read.
    timespec ts;
    if (clock_gettime(CLOCK_MONOTONIC, &ts) != 0) return 0;
    *frequency = perf_monotonic_rate;
    return 1;
}

int perf_monotonic_counter(int64_t *count) {
    timespec ts;
    if (clock_gettime(CLOCK_MONOTONIC, &ts) != 0) return 0;
    *count = static_cast<int64_t>(ts.tv_sec) * perf_monotonic_rate +
             static_cast<int64_t>(ts.tv_nsec) / nanoseconds_per_tick;
    return 1;
}

uint32_t perf_clock_milliseconds(void) {
    // The fallback ticks are milliseconds, whatever unit clock() counts in.
    const std::clock_t c = std::clock();
    if constexpr (CLOCKS_PER_SEC % 1000 == 0) {
        return static_cast<uint32_t>(static_cast<uint64_t>(c) / (CLOCKS_PER_SEC / 1000));
    } else {
        return static_cast<uint32_t>(static_cast<double>(c) * 1000.0 / CLOCKS_PER_SEC);
    }
}

int (*perf_query_frequency)(int64_t *frequency) = perf_monotonic_frequency;
int (*perf_query_counter)(int64_t *count) = perf_monotonic_counter;
uint32_t (*perf_read_clock)(void) = perf_clock_milliseconds;

perf_timer_state perf_timer = {1, 0, 0};

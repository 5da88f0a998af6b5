// The tick source behind GetPerfTime and the timer state it fills.
//
// The timer asks a platform layer two things: the frequency of a
// high-resolution counter (once, at its first reading) and the counter's
// current value. Here the counter is the monotonic clock, scaled to 10 MHz so
// that one tick is 100 ns and the low 32 bits of a reading wrap only every
// 2^32 ticks, about 429 s. When the frequency query fails the timer falls back
// to the C runtime's processor clock in milliseconds.
//
// The three sources are reached through function pointers so that the
// counter-less fallback and the 32-bit wrap can be exercised with a fake clock.
#ifndef VREX_PLANNER_PERF_COUNTER_H
#define VREX_PLANNER_PERF_COUNTER_H

#include <cstdint>

// Ticks per second of the monotonic counter.
constexpr int64_t perf_monotonic_rate = 10000000;

// Fills *frequency with perf_monotonic_rate and returns nonzero, or returns 0
// (leaving *frequency alone) when the monotonic clock cannot be read.
int perf_monotonic_frequency(int64_t *frequency);
// Fills *count with the monotonic clock in 100 ns ticks; returns nonzero on
// success and 0 (leaving *count alone) on failure.
int perf_monotonic_counter(int64_t *count);
// The C runtime's clock converted to milliseconds, truncated to 32 bits.
uint32_t perf_clock_milliseconds(void);

// The sources that GetPerfTime uses; they start at the three functions above.
extern int (*perf_query_frequency)(int64_t *frequency);
extern int (*perf_query_counter)(int64_t *count);
extern uint32_t (*perf_read_clock)(void);

// Process-wide timer state, fixed by the first GetPerfTime.
struct perf_timer_state {
    int32_t first_call;         // set until the first GetPerfTime
    int64_t frequency;          // counter ticks per second, as the platform reported it
    int32_t counter_available;  // set when the frequency query succeeded
};

extern perf_timer_state perf_timer;

#endif

// GetPerfTime and GetPerfSec: 32-bit tick readings and their conversion.
#include <cstdint>

#include "planner/perf_counter.h"
#include "vrex.h"

unsigned int GetPerfTime(void) {
    // The frequency is asked for once per process; if the platform refuses
    // then, every later reading comes from the millisecond clock.
    if (perf_timer.first_call) {
        perf_timer.first_call = 0;
        if (perf_query_frequency(&perf_timer.frequency)) perf_timer.counter_available = 1;
    }
    if (perf_timer.counter_available) {
        int64_t count = 0;
        perf_query_counter(&count);
        return static_cast<uint32_t>(static_cast<uint64_t>(count));
    }
    return perf_read_clock();
}

double GetPerfSec(double ticks) {
    if (perf_timer.counter_available) {
        const uint32_t frequency =
            static_cast<uint32_t>(static_cast<uint64_t>(perf_timer.frequency));
        return ticks / static_cast<double>(frequency);
    }
    return ticks * 0.001;
}

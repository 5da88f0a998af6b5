// The timing loop: doubling batches, best of four attempts, a 2 s pass budget.
#include "planner/measure.h"

#include <cstddef>
#include <cstdint>

double measure_runtime(vrex_complex *in, int istride, int count, measure_action action,
                       void *context) {
    // 64 bits: the batch doubles for as long as the clock says a batch is short.
    int64_t batch = 1;
    for (;;) {
        for (int i = 0; i < count; ++i) {
            vrex_complex &z = in[static_cast<ptrdiff_t>(i) * istride];
            z.re = 0.0;
            z.im = 0.0;
        }

        double best = measure_start_best;
        const unsigned int pass_start = GetPerfTime();
        for (int attempt = 0; attempt < measure_attempts; ++attempt) {
            const unsigned int begin = GetPerfTime();
            for (int64_t run = 0; run < batch; ++run) action(context);
            const unsigned int end = GetPerfTime();
            // Unsigned 32-bit differences survive one wrap of the tick count.
            const double t = GetPerfSec(static_cast<double>(end - begin));
            if (t < best) best = t;
            if (GetPerfSec(static_cast<double>(end - pass_start)) > measure_pass_budget) break;
        }

        if (best < measure_min_batch_time) {
            batch *= 2;
            continue;
        }
        return best / static_cast<double>(batch);
    }
}

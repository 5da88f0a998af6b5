// measure_runtime over a fake 10 MHz clock that only the timed action advances.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "planner/measure.h"
#include "planner/perf_counter.h"
#include "vrex.h"

namespace {

constexpr int64_t ticks_per_second = 10000000;

int64_t fake_now = 0;

int fake_frequency(int64_t *frequency) {
    *frequency = ticks_per_second;
    return 1;
}

int fake_counter(int64_t *count) {
    *count = fake_now;
    return 1;
}

// One timed run: notes whether it found the input cleared, dirties the input
// and lets the fake clock advance by the run's duration.
struct FakeRun {
    std::vector<int64_t> durations;  // ticks per run; the last one repeats
    vrex_complex *in = nullptr;
    int stride = 1;
    int count = 0;
    int64_t calls = 0;
    int cleared_inputs = 0;
};

void fake_run(void *context) {
    auto *run = static_cast<FakeRun *>(context);
    bool cleared = true;
    for (int i = 0; i < run->count; ++i) {
        vrex_complex &z = run->in[i * run->stride];
        if (z.re != 0.0 || z.im != 0.0) cleared = false;
        z = {1.5, -2.5};
    }
    if (cleared) ++run->cleared_inputs;
    const size_t k = std::min(static_cast<size_t>(run->calls), run->durations.size() - 1);
    fake_now += run->durations[k];
    ++run->calls;
}

class MeasureTest : public testing::Test {
protected:
    void SetUp() override {
        saved_state_ = perf_timer;
        saved_frequency_ = perf_query_frequency;
        saved_counter_ = perf_query_counter;
        perf_query_frequency = fake_frequency;
        perf_query_counter = fake_counter;
        perf_timer = {1, 0, 0};
    }
    void TearDown() override {
        perf_timer = saved_state_;
        perf_query_frequency = saved_frequency_;
        perf_query_counter = saved_counter_;
    }

private:
    perf_timer_state saved_state_;
    int (*saved_frequency_)(int64_t *);
    int (*saved_counter_)(int64_t *);
};

TEST_F(MeasureTest, BatchesAttemptsAndBudget) {
    struct Case {
        const char *name;
        int64_t start;  // fake clock at the first reading
        std::vector<int64_t> durations;
        double seconds;
        int64_t calls;
        int passes;
    };
    const Case cases[] = {
        // Longer than the budget: one attempt, batch 1.
        {"slow run timed once", 0, {25000000}, 2.5, 1, 1},
        // Exactly 2.0 s elapsed does not end the pass; 3.0 s does.
        {"budget is exceeded strictly", 0, {10000000}, 1.0, 3, 1},
        // The budget counts from the pass start, not from the attempt.
        {"budget counts from pass start", 0, {15000000, 8000000}, 0.8, 2, 1},
        {"best of four attempts", 0, {3000000, 1000000, 2000000, 4000000}, 0.1, 4, 1},
        {"short run doubles the batch", 0, {300000}, 0.03, 12, 2},
        // Pass 1 lasts 1.52 s with a best of 0.04 s; pass 2 gets its own 2 s
        // and makes all four attempts of 0.2 s.
        {"best decides and pass clock restarts",
         0,
         {14000000, 400000, 400000, 400000, 1000000},
         0.1,
         12,
         2},
        // 1 us runs: batches 1 ... 65536, four attempts each.
        {"microsecond run", 0, {10}, 1.0e-6, 4 * ((int64_t{1} << 17) - 1), 17},
        // The first attempt of the only pass straddles a wrap of the readings.
        {"readings wrap past 2^32", (int64_t{1} << 32) - 500000, {1000000}, 0.1, 4, 1},
        {"budget across a wrap", (int64_t{1} << 32) - 5000000, {25000000}, 2.5, 1, 1},
    };

    constexpr int count = 5;
    constexpr int stride = 3;
    const vrex_complex sentinel = {7.0, -7.0};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        perf_timer = {1, 0, 0};
        fake_now = c.start;
        std::vector<vrex_complex> in(count * stride + 2, sentinel);
        FakeRun run;
        run.durations = c.durations;
        run.in = in.data();
        run.stride = stride;
        run.count = count;

        EXPECT_DOUBLE_EQ(measure_runtime(in.data(), stride, count, fake_run, &run), c.seconds);
        EXPECT_EQ(run.calls, c.calls);
        // Every pass, and only a pass, starts on a cleared input.
        EXPECT_EQ(run.cleared_inputs, c.passes);
        // Elements between and after the strided ones are left alone.
        for (size_t i = 0; i < in.size(); ++i) {
            if (i % stride == 0 && i < count * stride) continue;
            EXPECT_EQ(in[i].re, sentinel.re) << i;
            EXPECT_EQ(in[i].im, sentinel.im) << i;
        }
    }
}

}  // namespace

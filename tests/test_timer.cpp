// GetPerfTime and GetPerfSec over a fake tick source, and the real one.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>

#include "planner/perf_counter.h"
#include "vrex.h"

namespace {

// A freshly started process converts as milliseconds until its first reading
// and then uses the monotonic counter. Run in a re-executed child so that the
// timer state is the one the library starts with.
TEST(TimerStartup, MillisecondsBeforeFirstReadingThenCounter) {
    // The flag is global to the test binary, so the old style is kept here and put back after the
    // check for the death tests that follow.
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The two conversions tell the modes apart: 1000 ticks make one second before any reading,
    // perf_monotonic_rate ticks make one after it. The verdict leaves the child as its exit code,
    // and the printed values show which half failed.
    auto child = [] {
        const double before = GetPerfSec(1000.0);
        GetPerfTime();
        const double after = GetPerfSec(static_cast<double>(perf_monotonic_rate));
        std::fprintf(stderr, "before=%.17g after=%.17g\n", before, after);
        std::exit(before == 1.0 && after == 1.0 ? 0 : 2);
    };
    EXPECT_EXIT(child(), testing::ExitedWithCode(0), "");
    GTEST_FLAG_SET(death_test_style, style);
}

struct FakeSource {
    int frequency_ok = 1;
    int64_t frequency = 0;
    int64_t counter = 0;
    uint32_t clock = 0;
    int frequency_queries = 0;
    int counter_reads = 0;
};

// Global because the query hooks are plain function pointers with no argument through which a test
// could pass its own source.
FakeSource fake;

// The query is counted before the failure check, so a refused one counts too. On failure
// *frequency stays unwritten and only the 0 tells the caller.
int fake_frequency(int64_t *frequency) {
    ++fake.frequency_queries;
    if (!fake.frequency_ok) return 0;
    *frequency = fake.frequency;
    return 1;
}

int fake_counter(int64_t *count) {
    ++fake.counter_reads;
    *count = fake.counter;
    return 1;
}

uint32_t fake_clock(void) { return fake.clock; }

// Installs the fake source and a timer state as at process start.
class TimerTest : public testing::Test {
protected:
    // The real hooks and state must be saved before they are overwritten, since TearDown gives
    // them back to the tests that read the platform clocks. A new FakeSource also clears the call
    // counts of the previous test.
    void SetUp() override {
        saved_state_ = perf_timer;
        saved_frequency_ = perf_query_frequency;
        saved_counter_ = perf_query_counter;
        saved_clock_ = perf_read_clock;
        fake = FakeSource();
        perf_query_frequency = fake_frequency;
        perf_query_counter = fake_counter;
        perf_read_clock = fake_clock;
        perf_timer = {1, 0, 0};
    }
    void TearDown() override {
        perf_timer = saved_state_;
        perf_query_frequency = saved_frequency_;
        perf_query_counter = saved_counter_;
        perf_read_clock = saved_clock_;
    }

private:
    perf_timer_state saved_state_;
    int (*saved_frequency_)(int64_t *);
    int (*saved_counter_)(int64_t *);
    uint32_t (*saved_clock_)(void);
};

// The last two cases separate the readings of the frequency: 2^31 would turn negative as a signed
// 32-bit value, and 2^32 + 1000 keeps just 1000 in its low half, so 1000 ticks are one second.
TEST_F(TimerTest, CounterModeConversions) {
    // The stored frequency is read as its low 32 bits, unsigned.
    struct Case {
        int64_t frequency;
        double ticks;
        double seconds;
    };
    const Case cases[] = {
        {10000000, 1.0e7, 1.0},
        {3000000, 1.5e6, 0.5},
        {int64_t{1} << 31, 2147483648.0, 1.0},
        {(int64_t{1} << 32) + 1000, 1000.0, 1.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.frequency);
        fake.frequency = c.frequency;
        // The frequency is taken at the first reading alone, so without this reset each later case
        // would convert with the first case's 10 MHz.
        perf_timer = {1, 0, 0};
        GetPerfTime();
        EXPECT_DOUBLE_EQ(GetPerfSec(c.ticks), c.seconds);
    }
}

TEST_F(TimerTest, ReadingIsLowHalfOfCounter) {
    fake.frequency = 10000000;
    fake.counter = int64_t{0x123456789};
    EXPECT_EQ(GetPerfTime(), 0x23456789u);
    EXPECT_EQ(fake.counter_reads, 1);
}

// The later change to 4000 must go unnoticed: 500 ticks give 0.5 s at the first frequency and
// would give 0.125 s at the second.
TEST_F(TimerTest, FrequencyAskedOnlyAtFirstReading) {
    fake.frequency = 1000;
    GetPerfTime();
    fake.frequency = 4000;
    GetPerfTime();
    GetPerfTime();
    EXPECT_EQ(fake.frequency_queries, 1);
    EXPECT_DOUBLE_EQ(GetPerfSec(500.0), 0.5);
}

// The source recovers after the first reading, yet the second still returns the clock and neither
// asks the frequency again nor touches the counter. Switching over would mix two units in one time
// difference.
TEST_F(TimerTest, FailedFrequencyQueryFallsBackToClockForGood) {
    fake.frequency_ok = 0;
    fake.clock = 123456;
    EXPECT_EQ(GetPerfTime(), 123456u);
    fake.frequency_ok = 1;
    fake.frequency = 10000000;
    fake.clock = 123999;
    EXPECT_EQ(GetPerfTime(), 123999u);
    EXPECT_EQ(fake.frequency_queries, 1);
    EXPECT_EQ(fake.counter_reads, 0);
    EXPECT_DOUBLE_EQ(GetPerfSec(1000.0), 1.0);
    EXPECT_DOUBLE_EQ(GetPerfSec(250.0), 0.25);
}

TEST_F(TimerTest, DifferenceSurvivesWrapOfReading) {
    // Counter mode at 10 MHz, then the millisecond clock.
    fake.frequency = 10000000;
    // The low half starts at 2^32 - 100 and, 250 ticks later, stands at 150. Unsigned subtraction
    // wraps back to 250, which is 25 microseconds at 10 MHz.
    fake.counter = (int64_t{7} << 32) - 100;
    const unsigned int t0 = GetPerfTime();
    fake.counter += 250;
    const unsigned int t1 = GetPerfTime();
    ASSERT_LT(t1, t0);
    EXPECT_EQ(t1 - t0, 250u);
    EXPECT_DOUBLE_EQ(GetPerfSec(static_cast<double>(t1 - t0)), 25.0e-6);

    // A fresh state is needed to enter clock mode. From 0xFFFFFF00 to 0x200 is 0x100 + 0x200 =
    // 0x300, or 768 ms.
    perf_timer = {1, 0, 0};
    fake.frequency_ok = 0;
    fake.clock = 0xFFFFFF00u;
    const unsigned int c0 = GetPerfTime();
    fake.clock = 0x00000200u;
    const unsigned int c1 = GetPerfTime();
    EXPECT_EQ(c1 - c0, 0x300u);
    EXPECT_DOUBLE_EQ(GetPerfSec(static_cast<double>(c1 - c0)), 0.768);
}

TEST(PerfPlatform, MonotonicCounterRunsAtTenMegahertz) {
    int64_t frequency = 0;
    ASSERT_NE(perf_monotonic_frequency(&frequency), 0);
    EXPECT_EQ(frequency, 10000000);

    // Both readings lie between two readings of the same monotonic clock.
    using clock = std::chrono::steady_clock;
    int64_t c0 = 0;
    int64_t c1 = 0;
    const auto s0 = clock::now();
    ASSERT_NE(perf_monotonic_counter(&c0), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_NE(perf_monotonic_counter(&c1), 0);
    const auto s1 = clock::now();
    const int64_t outer = std::chrono::duration_cast<std::chrono::nanoseconds>(s1 - s0).count();
    // A tick is 100 ns, so 20 ms of sleep give at least 200000 ticks. The upper bound divides the
    // outer nanoseconds by 100 and allows one tick for rounding down.
    EXPECT_GE(c1 - c0, 200000);
    EXPECT_LE(c1 - c0, outer / 100 + 1);
}

TEST(PerfPlatform, ClockFallbackCountsMilliseconds) {
    const auto to_ms = [](std::clock_t c) {
        return static_cast<uint32_t>(static_cast<double>(c) * 1000.0 / CLOCKS_PER_SEC);
    };
    const std::clock_t c0 = std::clock();
    const uint32_t ms = perf_clock_milliseconds();
    const std::clock_t c1 = std::clock();
    EXPECT_GE(ms, to_ms(c0));
    EXPECT_LE(ms, to_ms(c1));
}

}  // namespace

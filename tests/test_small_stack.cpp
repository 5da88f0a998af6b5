// Transforms run from threads with small stacks: a transform of every plan
// kind executes in a thread whose stack is 64 KiB, uses less than 16 KiB of
// it (measured by painting the stack first), and gives the right result.
#include <gtest/gtest.h>
#include <pthread.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "chain.h"
#include "reference.h"
#include "vrex.h"

namespace {

using cvec = std::vector<vrex_complex>;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VREX_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define VREX_TEST_SANITIZED 1
#endif
#endif

#ifdef VREX_TEST_SANITIZED
// Sanitizers enlarge every frame; their runs only check the results.
constexpr size_t kStack = 1 << 20;
#else
constexpr size_t kStack = 64 << 10;
#endif
constexpr size_t kBudget = 16 << 10;
constexpr unsigned char kPaint = 0xA5;

struct job {
    std::function<void()> work;
    const unsigned char *entry = nullptr;  // an address near the top of the thread's frames
};

void *run_job(void *arg) {
    job *j = static_cast<job *>(arg);
    volatile unsigned char here = 0;
    j->entry = const_cast<const unsigned char *>(&here);
    j->work();
    return nullptr;
}

// Runs work in a thread with a painted stack of kStack bytes; returns how
// many bytes below the thread function's frame the work wrote.
size_t stack_used(const std::function<void()> &work) {
    void *stack = std::aligned_alloc(4096, kStack);
    EXPECT_NE(stack, nullptr);
    if (!stack) return 0;
    std::memset(stack, kPaint, kStack);
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstack(&attr, stack, kStack);
    job j{work};
    pthread_t thread;
    const int rc = pthread_create(&thread, &attr, run_job, &j);
    EXPECT_EQ(rc, 0);
    if (rc == 0) pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
    const unsigned char *base = static_cast<const unsigned char *>(stack);
    const unsigned char *low = base;
    while (low < j.entry && *low == kPaint) ++low;
    std::free(stack);
    return j.entry ? static_cast<size_t>(j.entry - low) : 0;
}

// One-dimensional plans: out of place, in place without scratch, and batches.
TEST(SmallStack, EveryOneDimensionalPlanKind) {
    struct Case {
        const char *what;
        int n;
        const char *chain;  // null: the planner's plan by estimate
        int howmany;
        bool in_place;
    } cases[] = {
        {"leaf", 16, "leaf 16", 1, false},
        {"leaves side by side", 64, "leaf 64", 8, true},
        {"twiddle chain, packed sub-transforms", 1024, "radix 4, radix 4, radix 8, leaf 8", 1,
         false},
        {"twiddle chain in place", 1024, "radix 4, radix 4, radix 8, leaf 8", 1, true},
        {"batch of small transforms", 64, "radix 8, leaf 8", 16, false},
        {"batch of large transforms", 1024, "radix 4, radix 4, radix 8, leaf 8", 5, true},
        {"generic step", 210, "radix 10, generic 3, leaf 7", 2, false},
        {"Rader step", 17, nullptr, 1, false},
        {"Rader step, padded convolution", 1439, nullptr, 2, true},
        {"gathered large transform", 1 << 18, nullptr, 1, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const int flags = c.in_place ? VREX_SAME_ARRAY : 0;
        vrex_plan plan = c.chain ? chain::build(c.chain, VREX_DIR_FORWARD, flags)
                                 : vrex_create_plan(c.n, VREX_DIR_FORWARD, flags);
        ASSERT_NE(plan, nullptr);
        ASSERT_EQ(plan->n, c.n);
        const size_t total = static_cast<size_t>(c.n) * c.howmany;
        const cvec x = ref::random_signal(static_cast<int>(total), 7u + c.n);
        cvec data = x, out(total);
        const size_t used = stack_used([&] {
            if (c.in_place)
                vrex(plan, c.howmany, data.data(), 1, c.n, nullptr, 1, c.n);
            else
                vrex(plan, c.howmany, data.data(), 1, c.n, out.data(), 1, c.n);
        });
#ifndef VREX_TEST_SANITIZED
        EXPECT_LT(used, kBudget);
#endif
        EXPECT_GT(used, 0u);
        const cvec &y = c.in_place ? data : out;
        for (int s = 0; s < c.howmany; ++s) {
            const size_t at = static_cast<size_t>(s) * c.n;
            EXPECT_LE(
                ref::rms_rel_error(y.data() + at, 1, ref::fft(ref::to_ld(x.data() + at, c.n), -1)),
                2e-15)
                << "transform " << s;
        }
        vrex_destroy_plan(plan);
    }
}

TEST(SmallStack, MultiDimensionalPlans) {
    const std::vector<int> shape = {64, 48};
    const int total = 64 * 48;
    for (int flags : {VREX_SAME_ARRAY, VREX_SAME_ARRAY | VREX_ND_BUFFERED, 0}) {
        SCOPED_TRACE("flags " + std::to_string(flags));
        vrexnd_plan plan = vrex2d_create_plan(shape[0], shape[1], VREX_DIR_BACKWARD, flags);
        ASSERT_NE(plan, nullptr);
        const cvec x = ref::random_signal(total, 11);
        cvec data = x, out(total);
        const size_t used = stack_used([&] { vrexnd_one(plan, data.data(), out.data()); });
#ifndef VREX_TEST_SANITIZED
        EXPECT_LT(used, kBudget);
#endif
        EXPECT_GT(used, 0u);
        const cvec &y = (flags & VREX_SAME_ARRAY) ? data : out;
        EXPECT_LE(
            ref::rms_rel_error(
                y.data(), 1, ref::separable(ref::to_ld(x.data(), total), shape, VREX_DIR_BACKWARD)),
            2e-15);
        vrexnd_destroy_plan(plan);
    }
}

}  // namespace

// The kernel bodies run on a counting value type: their real operation counts
// must stay within each codelet's budget, and their loads and stores must
// follow the order that makes the codelets safe in place.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <set>
#include <utility>

#include "codelets/generated/bodies.h"
#include "op_count.h"

namespace {

struct Budget {
    int size, adds, muls;
};

const Budget kNoTwiddle[] = {
    {1, 0, 0},     {2, 4, 0},     {3, 12, 4},    {4, 16, 0},    {5, 32, 12},    {6, 36, 8},
    {7, 60, 36},   {8, 52, 4},    {9, 80, 40},   {10, 84, 24},  {11, 140, 100}, {12, 96, 16},
    {13, 176, 68}, {14, 148, 72}, {15, 156, 56}, {16, 144, 24}, {32, 372, 84},  {64, 912, 248}};

const Budget kTwiddle[] = {{2, 6, 4},     {3, 16, 12},   {4, 22, 12},    {5, 40, 28},
                           {6, 46, 28},   {7, 72, 60},   {8, 66, 32},    {9, 96, 72},
                           {10, 102, 60}, {16, 174, 84}, {32, 434, 208}, {64, 1038, 500}};

struct BodyRun {
    OpTally ops;
    std::vector<Access> log;
};

template <class F>
BodyRun run(F body) {
    BodyRun r;
    op_tally() = {};
    body(RecordingIo{&r.log});
    r.ops = op_tally();
    return r;
}

// Every data real of elements 0..n-1 is loaded exactly once and stored exactly
// once; twiddle reals 1..n-1 are loaded once each when expected.
void expect_each_once(const BodyRun &r, int n, bool twiddles) {
    std::map<std::pair<char, std::pair<int, bool>>, int> seen;
    for (const Access &a : r.log) ++seen[{a.what, {a.index, a.re}}];
    for (int k = 0; k < n; ++k)
        for (bool re : {true, false}) {
            EXPECT_EQ((seen[{'L', {k, re}}]), 1) << "load " << k << " n=" << n;
            EXPECT_EQ((seen[{'S', {k, re}}]), 1) << "store " << k << " n=" << n;
            if (twiddles && k >= 1) {
                EXPECT_EQ((seen[{'W', {k, re}}]), 1) << "w " << k;
            }
        }
    EXPECT_EQ(r.log.size(), (size_t)(4 * n + (twiddles ? 2 * (n - 1) : 0)));
}

TEST(CodeletCounts, NoTwiddleBodiesWithinBudget) {
    std::printf("%6s %10s %10s %10s %10s\n", "size", "additions", "budget", "multiplies", "budget");
    for (const Budget &b : kNoTwiddle) {
        BodyRun r = run([&](RecordingIo io) { ASSERT_TRUE(run_dft_body<OpCount>(b.size, io)); });
        std::printf("%6d %10ld %10d %10ld %10d\n", b.size, r.ops.adds, b.adds, r.ops.muls, b.muls);
        EXPECT_LE(r.ops.adds, b.adds) << "size " << b.size;
        EXPECT_LE(r.ops.muls, b.muls) << "size " << b.size;
        expect_each_once(r, b.size, false);
    }
}

TEST(CodeletCounts, TwiddleBodiesWithinBudget) {
    std::printf("%6s %10s %10s %10s %10s\n", "radix", "additions", "budget", "multiplies",
                "budget");
    for (const Budget &b : kTwiddle) {
        BodyRun r =
            run([&](RecordingIo io) { ASSERT_TRUE(run_twiddle_body<OpCount>(b.size, io)); });
        std::printf("%6d %10ld %10d %10ld %10d\n", b.size, r.ops.adds, b.adds, r.ops.muls, b.muls);
        EXPECT_LE(r.ops.adds, b.adds) << "radix " << b.size;
        EXPECT_LE(r.ops.muls, b.muls) << "radix " << b.size;
        expect_each_once(r, b.size, true);
        // The whole group is loaded before any of it is stored.
        bool stored = false;
        for (const Access &a : r.log) {
            if (a.what == 'S') stored = true;
            if (a.what != 'S') {
                EXPECT_FALSE(stored) << "load after store, radix " << b.size;
            }
        }
    }
}

TEST(CodeletCounts, LoadStoreOrderMakesInPlaceSafe) {
    for (const Budget &b : kNoTwiddle) {
        BodyRun r = run([&](RecordingIo io) { run_dft_body<OpCount>(b.size, io); });
        if (b.size >= 3) {
            bool stored = false;  // everything is loaded before anything is stored
            for (const Access &a : r.log) {
                if (a.what == 'S') stored = true;
                if (a.what == 'L') {
                    EXPECT_FALSE(stored) << "size " << b.size;
                }
            }
        } else {
            // Real parts: all loads, all stores; then imaginary parts likewise.
            std::vector<Access> want;
            for (bool re : {true, false}) {
                for (int k = 0; k < b.size; ++k) want.push_back({'L', k, re});
                for (int k = 0; k < b.size; ++k) want.push_back({'S', k, re});
            }
            ASSERT_EQ(r.log.size(), want.size());
            for (size_t i = 0; i < want.size(); ++i) {
                EXPECT_EQ(r.log[i].what, want[i].what) << "size " << b.size << " step " << i;
                EXPECT_EQ(r.log[i].re, want[i].re) << "size " << b.size << " step " << i;
            }
        }
    }
}

}  // namespace

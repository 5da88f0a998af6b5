// The planner: estimated choices and their costs, the candidates it builds,
// the plan table, wisdom, and the correctness of the plans it returns.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "frame/memory.h"
#include "plan_text.h"
#include "planner/planner.h"
#include "plans/plan.h"
#include "reference.h"
#include "wisdom/store.h"

namespace {

// The values are copied out of the plan, because a candidate may be destroyed before the records
// are read. Kind, signature and child size together tell apart the candidates of one size; a leaf
// has child size 0.
struct Seen {
    int n, kind, signature, child_size;
    double cost;
};
// The hook is a plain function pointer with no argument for context, so the list it writes to has
// to be reachable from a global. It is set only while watch runs.
std::vector<Seen> *g_seen = nullptr;

void record_hook(vrex_plan p) {
    const plan_node *child = node_child(p->root);
    g_seen->push_back(
        {p->n, p->root_kind, p->root_signature, child ? node_size(child) : 0, p->cost});
}

// Runs f with a plan hook that records every plan shown to it.
template <class F>
std::vector<Seen> watch(F f) {
    // The hook is installed after the list is in place and removed before the pointer is cleared,
    // so a call to it cannot meet a null list. Calls to watch must not be nested, as the inner one
    // would leave the outer one without a hook.
    std::vector<Seen> seen;
    g_seen = &seen;
    vrex_plan_hook = record_hook;
    f();
    vrex_plan_hook = nullptr;
    g_seen = nullptr;
    return seen;
}

class Planner : public ::testing::Test {
protected:
    // Wisdom is global to the process, so it is dropped before each test as well as after.
    // Left-over entries would turn estimated or measured costs into 0.
    void SetUp() override { vrex_forget_wisdom(); }
    void TearDown() override {
        vrex_forget_wisdom();
        // These are absolute counts, so a test has to destroy each plan it creates and cannot rely
        // on a plan that outlives it.
        EXPECT_EQ(vrex_live_plans, 0);
        EXPECT_EQ(vrex_live_nodes, 0);
        EXPECT_EQ(vrex_twiddle_volume, 0);
    }
};

TEST_F(Planner, EstimatedChoicesAndCosts) {
    // The printed text runs from the root down to the leaf, and the radices and the leaf multiply
    // to the size: 8 * 4 * 32 = 1024. The costs are exact to the digits printed, so a change to
    // the cost estimate or to the order of candidates shows up here.
    struct Case {
        int n;
        const char *text;
    } cases[] = {
        {1, "plan: (cost = 9.710000e+01)\nVREX_NOTW 1\n"},
        {32, "plan: (cost = 3.200000e+01)\nVREX_NOTW 32\n"},
        {64, "plan: (cost = 7.680000e+02)\nVREX_TWIDDLE 2\nVREX_NOTW 32\n"},
        {13, "plan: (cost = 4.823000e+02)\nVREX_NOTW 13\n"},
        {17,
         "plan: (cost = 4.710700e+03)\nVREX_RADER 17\n    plan for size 16 convolution:\n"
         "      VREX_NOTW 16\nVREX_NOTW 1\n"},
        {1000, "plan: (cost = 5.220000e+04)\nVREX_TWIDDLE 10\nVREX_TWIDDLE 10\nVREX_NOTW 10\n"},
        // A tie at 11264: the later candidate, radix 8 at the root, is kept.
        {1024, "plan: (cost = 1.126400e+04)\nVREX_TWIDDLE 8\nVREX_TWIDDLE 4\nVREX_NOTW 32\n"},
    };
    // The estimate does not depend on the direction, so both must print the same text.
    for (const Case &c : cases)
        for (int dir : {VREX_DIR_FORWARD, VREX_DIR_BACKWARD}) {
            vrex_plan p = vrex_create_plan(c.n, dir, VREX_BY_ESTIMATE);
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(plan_text(p), c.text) << "n=" << c.n << " dir=" << dir;
            // The plan records this flag although the request did not name it. Wisdom lookups
            // further down add it to their key for the same reason.
            EXPECT_EQ(p->flags, VREX_NO_VECTOR_RECURSION);
            EXPECT_EQ(p->ref_count, 1);
            vrex_destroy_plan(p);
        }
}

TEST_F(Planner, CandidatesOfPrimeSizes) {
    struct Case {
        int n;
        std::vector<int> kinds;  // root kinds of the candidates, in order
    } cases[] = {
        {11, {VREX_NOTW, VREX_RADER, VREX_GENERIC}},
        {97, {VREX_RADER, VREX_GENERIC}},
        {101, {VREX_RADER}},
    };
    for (const Case &c : cases) {
        vrex_plan p = nullptr;
        auto seen = watch([&] { p = vrex_create_plan(c.n, VREX_DIR_FORWARD, 0); });
        std::vector<int> kinds;
        // The hook also sees plans for sub-problems, such as the size 16 convolution inside Rader
        // for 17. Filtering by size leaves the candidates of the prime itself, in the order they
        // were shown.
        for (const Seen &s : seen)
            if (s.n == c.n) kinds.push_back(s.kind);
        EXPECT_EQ(kinds, c.kinds) << "n=" << c.n;
        vrex_destroy_plan(p);
    }
    // 17: Rader costs 17 * 277.1, generic 17 * 396.1.
    auto seen = watch([] { vrex_destroy_plan(vrex_create_plan(17, VREX_DIR_FORWARD, 0)); });
    std::map<int, double> cost;
    for (const Seen &s : seen)
        if (s.n == 17) cost[s.kind] = s.cost;
    // 17 * 277.1 = 4710.7, the cost printed for 17 in the estimate test; the generic candidate
    // costs 17 * 396.1 = 6733.7 and loses. A kind that was not shown would read as 0 from the map
    // and fail.
    EXPECT_DOUBLE_EQ(cost[VREX_RADER], 17 * 277.1);
    EXPECT_DOUBLE_EQ(cost[VREX_GENERIC], 17 * 396.1);
}

// Size 16 can be reached from 64 through radix 4 and again from 32 through radix 2. Without the
// plan table its candidates would be shown once for each route, and the insertion into the set
// would fail.
TEST_F(Planner, EverySubProblemIsSearchedOnce) {
    auto seen = watch([] { vrex_destroy_plan(vrex_create_plan(64, VREX_DIR_FORWARD, 0)); });
    std::set<std::tuple<int, int, int, int>> distinct;
    int of16 = 0;
    for (const Seen &s : seen) {
        EXPECT_TRUE(distinct.insert({s.n, s.kind, s.signature, s.child_size}).second)
            << "candidate shown twice: n=" << s.n << " kind=" << s.kind << " sig=" << s.signature;
        of16 += s.n == 16;
    }
    // 16: no-twiddle 16, then radix 2, 4 and 8; radix 16 is not tried once a
    // candidate exists.
    EXPECT_EQ(of16, 4);
    // A cost of 0 marks a plan taken from wisdom, so this shows that the search really ran.
    for (const Seen &s : seen) EXPECT_GT(s.cost, 0.0);
}

TEST_F(Planner, RefusesBadArguments) {
    int allocations = 0;
    static int *counter;
    // The hook must be a plain function pointer, so its lambda cannot capture the local counter. A
    // static pointer can be named without capturing; the hook is removed before the local it
    // points to goes away.
    counter = &allocations;
    vrex_malloc_hook = [](size_t n) -> void * {
        ++*counter;
        // malloc may return null for 0 bytes, which would look like a failed allocation, so at
        // least one byte is asked for.
        return std::malloc(n ? n : 1);
    };
    for (int n : {0, -3})
        for (int flags : {0, VREX_BY_MEASUREMENT}) {
            EXPECT_EQ(vrex_create_plan(n, VREX_DIR_FORWARD, flags), nullptr);
            EXPECT_EQ(vrex_create_plan_specific(n, VREX_DIR_FORWARD, flags, nullptr, 1, nullptr, 1),
                      nullptr);
        }
    for (int dir : {0, 2, -2}) {
        EXPECT_EQ(vrex_create_plan(8, dir, VREX_BY_MEASUREMENT), nullptr);
        EXPECT_EQ(vrex_create_plan_specific(8, dir, 0, nullptr, 1, nullptr, 1), nullptr);
    }
    vrex_malloc_hook = nullptr;
    EXPECT_EQ(allocations, 0);
}

// Measuring needs memory to run candidates on. When the hook yields none, the request must come
// back with a null plan, and the fixture then checks that no node or twiddle table stayed behind.
TEST_F(Planner, NullScratchFromHookGivesNullPlan) {
    vrex_malloc_hook = [](size_t) -> void * { return nullptr; };
    vrex_plan p = vrex_create_plan(16, VREX_DIR_FORWARD, VREX_BY_MEASUREMENT);
    vrex_malloc_hook = nullptr;
    EXPECT_EQ(p, nullptr);
}

// Every plan returned has its tables complete and computes the transform.
void expect_transforms(int n, int dir, int flags, double tol) {
    vrex_plan p = vrex_create_plan(n, dir, flags);
    // A fatal assertion here leaves this helper alone, so the calling loop goes on to the next
    // size. The size in the message tells which one failed.
    ASSERT_NE(p, nullptr) << n;
    auto x = ref::random_signal(n, 1000u + n);
    // The reference is computed before the plan runs, because an in-place run overwrites x. Up to
    // 1024 it uses the direct sum; above that the quadratic work would be too slow, so a
    // long-double fast transform takes over.
    auto want =
        n <= 1024 ? ref::dft(ref::to_ld(x.data(), n), dir) : ref::fft(ref::to_ld(x.data(), n), dir);
    std::vector<vrex_complex> y(n);
    if (flags & VREX_SAME_ARRAY) {
        vrex_one(p, x.data(), nullptr);
        // Copying the in-place result to y lets one comparison serve both placements.
        y = x;
    } else {
        vrex_one(p, x.data(), y.data());
    }
    EXPECT_LE(ref::rms_rel_error(y.data(), 1, want), tol)
        << "n=" << n << " dir=" << dir << " flags=" << flags << "\n"
        << plan_text(p);
    vrex_destroy_plan(p);
}

TEST_F(Planner, EstimatedPlansOfEverySizeUpTo1000) {
    for (int n = 1; n <= 1000; ++n) {
        // The bound grows with the logarithm of the size: 2e-15 for n = 1 and about 2.2e-14 for n
        // = 1000.
        const double tol = 1e-15 * (1 + std::log2((double)n)) * 2;
        expect_transforms(n, VREX_DIR_FORWARD, 0, tol);
        // Backward runs go in place for multiples of 7 and out of place otherwise, so both
        // placements are covered without doubling the work.
        expect_transforms(n, VREX_DIR_BACKWARD, n % 7 ? 0 : VREX_SAME_ARRAY, tol);
    }
}

TEST_F(Planner, EstimatedPlansOfLargeAndPrimeSizes) {
    // 1009, 10007 and 65537 are prime, 2 * 5003 has a large prime factor, and the others are pure
    // powers of 2 and 3. For 2^20 the bound comes to 2e-15 * 20 = 4e-14.
    for (int n : {1009, 10007, 65537, 1 << 20, 531441, 2 * 5003})
        for (int dir : {VREX_DIR_FORWARD, VREX_DIR_BACKWARD})
            expect_transforms(n, dir, dir > 0 ? VREX_SAME_ARRAY : 0, 2e-15 * std::log2((double)n));
}

TEST_F(Planner, MeasuredPlansTransformCorrectly) {
    // Each measured candidate is timed for a while, so the sizes are kept very small.
    for (int n : {4, 6}) {
        expect_transforms(n, VREX_DIR_FORWARD, VREX_BY_MEASUREMENT, 1e-15);
        expect_transforms(n, VREX_DIR_BACKWARD, VREX_BY_MEASUREMENT | VREX_SAME_ARRAY, 1e-15);
    }
}

TEST_F(Planner, MeasuringOnTheCallersArraysOverwritesThem) {
    const int n = 4, is = 2, os = 3;
    std::vector<vrex_complex> in(n * is, vrex_complex{7, 7}), out(n * os, vrex_complex{9, 9});
    vrex_plan p =
        vrex_create_plan_specific(n, VREX_DIR_FORWARD, VREX_BY_MEASUREMENT | VREX_CONSULT_WISDOM,
                                  in.data(), is, out.data(), os);
    ASSERT_NE(p, nullptr);
    for (int k = 0; k < n; ++k) {
        EXPECT_EQ(in[k * is].re, 0.0);
        EXPECT_EQ(in[k * is].im, 0.0);
        EXPECT_EQ(out[k * os].re, 0.0);  // the transform of zeros
    }
    EXPECT_EQ(in[1].re, 7.0);  // between the strided elements: untouched
    int type, sig, rk;
    // The entry is stored under the strides it was measured with, 2 and 3, and the same request at
    // strides 1 and 1 finds nothing. The lookup succeeds without the measuring flag, although the
    // entry came from a measuring request.
    EXPECT_EQ(wisdom_lookup(n, VREX_CONSULT_WISDOM | VREX_NO_VECTOR_RECURSION, -1, 0, is, os, &type,
                            &sig, &rk, 0),
              1);
    EXPECT_EQ(wisdom_lookup(n, VREX_CONSULT_WISDOM | VREX_NO_VECTOR_RECURSION, -1, 0, 1, 1, &type,
                            &sig, &rk, 0),
              0);
    // The plan keeps no array: it runs anywhere.
    auto x = ref::random_signal(n, 3);
    std::vector<vrex_complex> y(n);
    vrex_one(p, x.data(), y.data());
    EXPECT_LE(ref::rms_rel_error(y.data(), 1, ref::dft(ref::to_ld(x.data(), n), -1)), 1e-15);
    vrex_destroy_plan(p);
}

int count_entries() {
    int k = 0;
    for (wisdom_entry *e = wisdom_list; e; e = e->next) ++k;
    return k;
}

TEST_F(Planner, WisdomRecordedOnlyWithBothFlags) {
    // Each flag alone must leave the list empty: an estimate is not worth recording, and a
    // measurement made without consulting wisdom is not shared.
    vrex_destroy_plan(vrex_create_plan(4, VREX_DIR_FORWARD, VREX_CONSULT_WISDOM));
    vrex_destroy_plan(vrex_create_plan(4, VREX_DIR_FORWARD, VREX_BY_MEASUREMENT));
    EXPECT_EQ(count_entries(), 0);
    vrex_destroy_plan(
        vrex_create_plan(4, VREX_DIR_FORWARD, VREX_BY_MEASUREMENT | VREX_CONSULT_WISDOM));
    // 4 and its sub-problems 2 and 1, all with flags 529.
    EXPECT_GE(count_entries(), 2);
    for (wisdom_entry *e = wisdom_list; e; e = e->next) EXPECT_EQ(e->flags, 529);

    // An estimating request consults it: the plans come from wisdom, cost 0.
    vrex_plan p = nullptr;
    auto seen = watch([&] { p = vrex_create_plan(4, VREX_DIR_FORWARD, VREX_CONSULT_WISDOM); });
    ASSERT_FALSE(seen.empty());
    for (const Seen &s : seen) EXPECT_EQ(s.cost, 0.0);
    EXPECT_EQ(p->cost, 0.0);
    vrex_destroy_plan(p);

    // Keys differ by VREX_SAME_ARRAY, by direction and by uninterpreted bits.
    for (auto req : {std::pair<int, int>{VREX_CONSULT_WISDOM | VREX_SAME_ARRAY, -1},
                     {VREX_CONSULT_WISDOM | 4, -1},
                     {VREX_CONSULT_WISDOM, +1}}) {
        seen = watch([&] { vrex_destroy_plan(vrex_create_plan(4, req.second, req.first)); });
        ASSERT_FALSE(seen.empty());
        // A positive cost means that the candidate was estimated. Had the request matched one of
        // the measured entries, the cost would be 0.
        EXPECT_GT(seen.back().cost, 0.0) << "flags " << req.first << " found foreign wisdom";
    }
}

TEST_F(Planner, GenericAndRaderAnswersAreSearchedAgain) {
    for (int kind : {VREX_GENERIC, VREX_RADER}) {
        vrex_forget_wisdom();
        // Plants an answer of a kind that is not rebuilt from wisdom, under the same key that the
        // request below uses.
        wisdom_add(2, 529, -1, 0, 1, 1, kind, 0, 0);
        auto seen = watch([] {
            vrex_destroy_plan(
                vrex_create_plan(2, VREX_DIR_FORWARD, VREX_BY_MEASUREMENT | VREX_CONSULT_WISDOM));
        });
        // This is fatal because the next line reads the first record. A positive cost there shows
        // that the candidate was measured and not taken from the planted entry.
        ASSERT_EQ(seen.size(), 1u);  // the one candidate of size 2, measured
        EXPECT_GT(seen[0].cost, 0.0);
        int type = -1, sig = -1, rk = -1;
        ASSERT_EQ(wisdom_lookup(2, 529, -1, 0, 1, 1, &type, &sig, &rk, 0), 1);
        EXPECT_EQ(type, VREX_NOTW);
        EXPECT_EQ(sig, 45);
        // The new answer replaces the planted one under the same key; a second entry would make
        // this 2.
        EXPECT_EQ(count_entries(), 1);
    }
}

TEST_F(Planner, SmallestFactor) {
    // A prime comes back as itself. The squares 9, 25, 49 and 121 catch a search that stops just
    // short of the root. The last case is prime and equals INT_MAX, where squaring a trial divisor
    // of 46341 no longer fits in an int.
    struct Case {
        int m, f;
    } cases[] = {{2, 2},
                 {3, 3},
                 {4, 2},
                 {7, 7},
                 {9, 3},
                 {15, 3},
                 {25, 5},
                 {49, 7},
                 {97, 97},
                 {121, 11},
                 {1001, 7},
                 {65537, 65537},
                 {2147483647, 2147483647}};
    for (const Case &c : cases) EXPECT_EQ(smallest_factor(c.m), c.f) << c.m;
}

}  // namespace

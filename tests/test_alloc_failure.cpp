// With a malloc hook that fails on the k-th allocation, each k in turn in a
// child process, every operation either completes or ends the process with
// "vrex: vrex_malloc: out of memory" and status 1: it never dereferences the
// null block.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "alloc_counter.h"
#include "chain.h"
#include "codelets/generic.h"
#include "codelets/twiddle.h"
#include "frame/memory.h"
#include "plans/plan.h"
#include "reference.h"
#include "vrex.h"

namespace {

// Each table is destroyed once per compute_twiddle call, d included although it shares, because
// the test below demands as many frees as allocations.
void twiddle_tables() {
    const codelet_info *r4 = chain::find_codelet(VREX_TWIDDLE, 4, VREX_DIR_FORWARD);
    const codelet_info rader{nullptr, nullptr, 7, -1, VREX_RADER, 3, 0, nullptr};
    twiddle_table *a = compute_twiddle(12, nullptr);
    twiddle_table *b = compute_twiddle(12, r4);
    twiddle_table *c = compute_twiddle(14, &rader);
    twiddle_table *d = compute_twiddle(12, r4);  // shared: no allocation
    for (twiddle_table *t : {a, b, c, d}) vrex_destroy_twiddle(t);
}

void plan_building() {
    // This plan stays alive while the second one is built, so a failure in the later build happens
    // with finished blocks still held.
    vrex_plan measured =
        chain::build("radix 4, radix 4, leaf 16", VREX_DIR_FORWARD, VREX_BY_MEASUREMENT);
    vrex_plan estimated = chain::build("radix 10, generic 3, leaf 7", VREX_DIR_BACKWARD);
    vrex_destroy_plan(measured);
    vrex_destroy_plan(estimated);
}

void in_place_execution() {
    vrex_plan p = chain::build("radix 8, generic 5, leaf 3", VREX_DIR_FORWARD, VREX_SAME_ARRAY);
    // Room for two transforms of p->n points back to back: the batch call steps by p->n between
    // them, and vrex_one then runs again over the first.
    std::vector<vrex_complex> data = ref::random_signal(2 * p->n, 1);
    vrex(p, 2, data.data(), 1, p->n, nullptr, 1, p->n);
    vrex_one(p, data.data(), nullptr);
    vrex_destroy_plan(p);
}

void generic_codelet() {
    // 21 = 3 * 7, the two factors passed to the codelets; both directions read the same table.
    twiddle_table *t = compute_twiddle(21, nullptr);
    std::vector<vrex_complex> a = ref::random_signal(21, 2);
    generic_codelet_forward(a.data(), t->factors, 3, 7, 21, 1);
    generic_codelet_backward(a.data(), t->factors, 3, 7, 21, 1);
    vrex_destroy_twiddle(t);
}

void rader_chain() {
    vrex_plan p = chain::build("radix 2, rader 11 over leaf 3", VREX_DIR_BACKWARD, VREX_SAME_ARRAY);
    std::vector<vrex_complex> data = ref::random_signal(p->n, 3);
    vrex_one(p, data.data(), nullptr);
    vrex_destroy_plan(p);
}

// Each operation must be repeatable: it takes no arguments, uses fixed seeds and frees what it
// allocates, so a child meets the same sequence of allocations that the parent counted.
struct operation {
    const char *name;
    void (*run)();
};

const operation kOperations[] = {
    {"twiddle_tables", twiddle_tables},
    {"plan_building", plan_building},
    {"in_place_execution", in_place_execution},
    {"generic_codelet", generic_codelet},
    {"rader_chain", rader_chain},
};

// GoogleTest runs suites whose names end in DeathTest ahead of the others.
class AllocationFailureDeathTest : public testing::TestWithParam<operation> {};

TEST_P(AllocationFailureDeathTest, EndsCleanlyOrCompletes) {
    const operation &op = GetParam();
    int total;
    {
        alloc::scope counting;
        // A first run in the parent, with nothing failing, measures how many allocations there are
        // to fail.
        op.run();
        total = alloc::calls;
        EXPECT_EQ(alloc::frees, total) << "the operation keeps blocks";
    }
    // With a total of zero the loop below would try nothing and the test would pass without
    // proving anything.
    ASSERT_GT(total, 0);
    // A child that survives its failed allocation reaches exit(0) and so misses the expected
    // status 1. The pattern is anchored at both ends, so extra output on stderr fails too.
    for (int k = 1; k <= total; ++k) {
        EXPECT_EXIT(
            {
                alloc::child_keeps_its_objects();
                alloc::scope failing(k);
                op.run();
                std::exit(0);
            },
            testing::ExitedWithCode(1), "^vrex: vrex_malloc: out of memory\n$")
            << op.name << ": allocation " << k << " of " << total;
    }
    // One past the last allocation nothing fails and the operation completes.
    EXPECT_EXIT(
        {
            alloc::scope failing(total + 1);
            op.run();
            std::exit(0);
        },
        testing::ExitedWithCode(0), "")
        << op.name;
}

INSTANTIATE_TEST_SUITE_P(Operations, AllocationFailureDeathTest, testing::ValuesIn(kOperations),
                         [](const testing::TestParamInfo<operation> &info) {
                             // GoogleTest accepts only letters, digits and underscores here, so
                             // the names in kOperations must stay identifier-like.
                             return std::string(info.param.name);
                         });

}  // namespace

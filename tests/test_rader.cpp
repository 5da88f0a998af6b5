// Rader nodes: generators, shared setups, the convolution plan's lifetime and
// the transforms they compute.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "codelets/rader_codelet.h"
#include "codelets/twiddle.h"
#include "frame/memory.h"
#include "plans/executor.h"
#include "plans/plan.h"
#include "reference.h"

namespace {

const codelet_info *leaf(int size, int dir) {
    for (int i = 0; codelet_registry[i]; ++i) {
        const codelet_info *d = codelet_registry[i];
        if (d->kind == VREX_NOTW && d->size == size && d->dir == dir) return d;
    }
    return nullptr;
}

// A plan of one Rader node of p over a leaf of size m.
vrex_plan rader_plan(int p, int m, int dir, int flags) {
    plan_node *node = node_new_rader(p * m, p, dir, node_new_notw(m, leaf(m, dir)), flags);
    vrex_plan plan = plan_new(p * m, dir, node, flags, VREX_RADER, 0, 0, 1);
    plan_hold(plan);
    plan_fill_twiddles(plan->root, p * m);
    return plan;
}

void expect_clean() {
    EXPECT_EQ(vrex_live_plans, 0);
    EXPECT_EQ(vrex_live_nodes, 0);
    EXPECT_EQ(vrex_twiddle_volume, 0);
    EXPECT_EQ(rader_list, nullptr);
}

TEST(Rader, GeneratorsAndInverses) {
    struct Case {
        int p, g, ginv;
    } cases[] = {{11, 2, 6}, {13, 2, 7},   {17, 3, 6},    {23, 5, 14},
                 {41, 6, 7}, {101, 2, 51}, {191, 19, 181}};
    for (const Case &c : cases) {
        vrex_plan plan = rader_plan(c.p, 1, VREX_DIR_FORWARD, VREX_NO_VECTOR_RECURSION);
        const rader_setup *s = plan->root->u.rader.rader;
        EXPECT_EQ(s->generator, c.g) << c.p;
        EXPECT_EQ(s->generator_inverse, c.ginv) << c.p;
        EXPECT_EQ(s->desc->size, c.p);
        EXPECT_EQ(s->desc->kind, VREX_RADER);
        EXPECT_EQ(s->desc->signature, c.g);
        EXPECT_EQ(s->conv_plan->n, c.p - 1);
        EXPECT_EQ(s->conv_plan->dir, VREX_DIR_FORWARD);
        vrex_destroy_plan(plan);
    }
    expect_clean();
}

TEST(Rader, PowerMod) {
    EXPECT_EQ(power_mod(2, 0, 11), 1);
    EXPECT_EQ(power_mod(2, 9, 11), 6);
    EXPECT_EQ(power_mod(19, 189, 191), 181);
    EXPECT_EQ(power_mod(3, 65535, 65537), power_mod(3, 65535, 65537));
    EXPECT_EQ(mul_mod(power_mod(3, 65535, 65537), 3, 65537), 1);  // 3^(p-1) = 1
}

TEST(Rader, TransformsMatchTheDirectOnes) {
    struct Case {
        int p, m;
    } cases[] = {{17, 1},
                 {11, 3},
                 {13, 4},
                 {101, 1},
                 {23, 2},
                 // p - 1 with a large prime factor: a padded convolution
                 {47, 1},
                 {59, 3},
                 {167, 2},
                 {1439, 1}};
    for (const Case &c : cases)
        for (int dir : {VREX_DIR_FORWARD, VREX_DIR_BACKWARD}) {
            vrex_plan plan = rader_plan(c.p, c.m, dir, VREX_NO_VECTOR_RECURSION);
            const int n = c.p * c.m;
            auto x = ref::random_signal(n, 40u + n);
            std::vector<vrex_complex> y(n);
            vrex_one(plan, x.data(), y.data());
            EXPECT_LE(ref::rms_rel_error(y.data(), 1, ref::dft(ref::to_ld(x.data(), n), dir)),
                      2e-15)
                << "p=" << c.p << " m=" << c.m << " dir=" << dir;
            vrex_destroy_plan(plan);
        }
    expect_clean();
}

// A plan of the prime size alone reads its input and writes its output
// straight through the permutations: at strides, out of place and in place.
// p = 2 and 3 convolve at lengths 1 and 2 (odd, and a single vector).
TEST(Rader, PrimeSizesAtStridesMatchTheDirectOnes) {
    for (int p : {2, 3, 17, 47, 1009})
        for (int dir : {VREX_DIR_FORWARD, VREX_DIR_BACKWARD}) {
            SCOPED_TRACE("p=" + std::to_string(p) + " dir=" + std::to_string(dir));
            vrex_plan plan = rader_plan(p, 1, dir, VREX_NO_VECTOR_RECURSION);
            vrex_plan in_place = rader_plan(p, 1, dir, VREX_NO_VECTOR_RECURSION | VREX_SAME_ARRAY);
            const auto x = ref::random_signal(p, 70u + p);
            const auto want = ref::dft(ref::to_ld(x.data(), p), dir);
            std::vector<vrex_complex> in(3 * static_cast<size_t>(p)),
                out(2 * static_cast<size_t>(p));
            for (int k = 0; k < p; ++k) in[3 * static_cast<size_t>(k)] = x[k];
            vrex(plan, 1, in.data(), 3, 0, out.data(), 2, 0);
            EXPECT_LE(ref::rms_rel_error(out.data(), 2, want), 2e-15) << "out of place";
            vrex(in_place, 1, in.data(), 3, 0, nullptr, 1, 0);
            EXPECT_LE(ref::rms_rel_error(in.data(), 3, want), 2e-15) << "in place";
            vrex_destroy_plan(plan);
            vrex_destroy_plan(in_place);
        }
    expect_clean();
}

TEST(Rader, LargePrimeFactorsConvolveAtAPaddedSmoothLength) {
    // p - 1 = 46 = 2 * 23, 166 = 2 * 83, 10006 = 2 * 5003 and 1438 = 2 * 719
    // pad to a length of at least 2p - 3 with no prime factor above 5;
    // 16, 100, 1008 and 65536 have codelets for all their factors.
    for (int p : {47, 167, 1439, 10007, 17, 101, 1009, 65537}) {
        vrex_plan plan = rader_plan(p, 1, VREX_DIR_FORWARD, VREX_NO_VECTOR_RECURSION);
        const rader_setup *s = plan->root->u.rader.rader;
        const bool padded = p == 47 || p == 167 || p == 1439 || p == 10007;
        EXPECT_EQ(s->padded_conv != nullptr, padded) << p;
        if (padded) {
            EXPECT_GE(s->conv_length, 2 * p - 3) << p;
            int q = s->conv_length;
            for (int f : {2, 3, 5})
                while (q % f == 0) q /= f;
            EXPECT_EQ(q, 1) << p << ": " << s->conv_length;
            EXPECT_LT(s->conv_length, 4 * p) << p;
        } else {
            EXPECT_EQ(s->conv_length, p - 1) << p;
        }
        EXPECT_EQ(s->conv_plan->n, p - 1) << "the planner's convolution plan stays";
        vrex_destroy_plan(plan);
    }
    expect_clean();
}

TEST(Rader, SetupsAreSharedByPrimeAndFlagsWithoutSameArray) {
    vrex_plan a = rader_plan(11, 1, VREX_DIR_FORWARD, 512);
    vrex_plan b = rader_plan(11, 1, VREX_DIR_BACKWARD, 520);
    const rader_setup *s = a->root->u.rader.rader;
    EXPECT_EQ(b->root->u.rader.rader, s);
    EXPECT_EQ(s->ref_count, 2);
    EXPECT_EQ(s->flags, 512);
    EXPECT_EQ(s->conv_plan->flags, 512);
    const int plans_with_both = vrex_live_plans;
    vrex_destroy_plan(a);  // the setup and its convolution plan stay for b
    EXPECT_EQ(vrex_live_plans, plans_with_both - 1);
    EXPECT_EQ(s->ref_count, 1);
    vrex_plan c = rader_plan(11, 1, VREX_DIR_FORWARD, 513);  // measured: a setup of its own
    EXPECT_NE(c->root->u.rader.rader, s);
    vrex_destroy_plan(c);
    vrex_destroy_plan(b);  // now the convolution plan goes too
    expect_clean();
}

// Setups of other flags share one twiddle table; the table outlives the
// setup it was first made for, and later lookups must not read that setup's
// released descriptor (AddressSanitizer reports it if they do).
TEST(Rader, TwiddleTableOutlivesTheSetupItWasMadeFor) {
    vrex_plan a = rader_plan(17, 2, VREX_DIR_FORWARD, 0);
    vrex_plan b = rader_plan(17, 2, VREX_DIR_BACKWARD, VREX_NO_VECTOR_RECURSION);
    ASSERT_NE(a->root->u.rader.rader, b->root->u.rader.rader);
    EXPECT_EQ(a->root->u.rader.twiddles, b->root->u.rader.twiddles);
    vrex_destroy_plan(a);  // its setup and descriptor go; the table stays for b
    vrex_plan c = rader_plan(17, 2, VREX_DIR_FORWARD, 0);
    EXPECT_EQ(c->root->u.rader.twiddles, b->root->u.rader.twiddles);
    std::vector<vrex_complex> x = ref::random_signal(34, 5);
    std::vector<vrex_complex> y(34);
    vrex_one(c, x.data(), y.data());
    EXPECT_LT(ref::rms_rel_error(y.data(), 1, ref::dft(ref::to_ld(x.data(), 34), -1)), 1e-15);
    vrex_destroy_plan(c);
    vrex_destroy_plan(b);
    expect_clean();
}

TEST(Rader, EmptyGroupCountAllocatesAndTouchesNothing) {
    vrex_plan plan = rader_plan(11, 1, VREX_DIR_FORWARD, 512);
    static int allocs, frees;
    allocs = frees = 0;
    vrex_malloc_hook = [](size_t n) -> void * {
        ++allocs;
        return std::malloc(n ? n : 1);
    };
    vrex_free_hook = [](void *p) {
        ++frees;
        std::free(p);
    };
    vrex_complex A[3] = {{1, 2}, {3, 4}, {5, 6}};
    rader_codelet_forward(A, nullptr, 0, 11, 1, plan->root->u.rader.rader);
    vrex_malloc_hook = nullptr;
    vrex_free_hook = nullptr;
    EXPECT_EQ(allocs, 1);
    EXPECT_EQ(frees, 1);
    EXPECT_EQ(A[0].re, 1);
    EXPECT_EQ(A[2].im, 6);
    vrex_destroy_plan(plan);
    expect_clean();
}

}  // namespace

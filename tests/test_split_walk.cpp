// The two-pass walk of large twiddle chains: the results against the
// reference, bit for bit those of the ordinary walk of the same chain, and
// the same whichever way the transform is called.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "chain.h"
#include "plans/executor.h"
#include "plans/split_walk.h"
#include "reference.h"
#include "vrex.h"

namespace {

using cvec = std::vector<vrex_complex>;

bool same_bits(const vrex_complex *a, const vrex_complex *b, int n, int stride_b = 1) {
    for (int k = 0; k < n; ++k)
        if (std::memcmp(&a[k], &b[static_cast<ptrdiff_t>(k) * stride_b], sizeof(vrex_complex)))
            return false;
    return true;
}

TEST(SplitWalk, LargeChainsMatchTheReferenceAndTheOrdinaryWalk) {
    const char *chains[] = {
        "radix 16, radix 16, radix 8, radix 4, leaf 32",         // two steps above the split
        "radix 2, radix 8, radix 16, radix 16, leaf 64",         // three, the root of radix 2
        "radix 8, radix 8, radix 8, radix 4, radix 4, leaf 64",  // 2^19
        // 1200 = 16 x 75 points below the split, no multiple of 32: the top steps
        // run on the narrower blocks
        "radix 16, radix 16, radix 3, radix 5, radix 5, leaf 16",
        // 2^20, split at 4096 points (two steps above the split, not four)
        "radix 16, radix 16, radix 16, radix 8, leaf 32",
    };
    for (const char *text : chains)
        for (int dir : {VREX_DIR_FORWARD, VREX_DIR_BACKWARD}) {
            SCOPED_TRACE(std::string(text) + " dir " + std::to_string(dir));
            vrex_plan plan = chain::build(text, dir);
            vrex_plan in_place = chain::build(text, dir, VREX_SAME_ARRAY);
            ASSERT_NE(plan, nullptr);
            ASSERT_NE(in_place, nullptr);
            const int n = plan->n;
            ASSERT_TRUE(walks_split(n, plan->root));
            const cvec x = ref::random_signal(n, 3u + n);

            cvec y(n);
            vrex_one(plan, const_cast<vrex_complex *>(x.data()), y.data());
            EXPECT_LE(ref::rms_rel_error(y.data(), 1, ref::fft(ref::to_ld(x.data(), n), dir)),
                      2e-15);

            cvec ordinary(n);
            execute_node(n, x.data(), ordinary.data(), plan->root, 1, 1);
            EXPECT_TRUE(same_bits(y.data(), ordinary.data(), n)) << "ordinary walk";

            // Second of a batch, at strides, out of place and in place.
            cvec batch_in(4 * static_cast<size_t>(n)), batch_out(4 * static_cast<size_t>(n));
            for (int k = 0; k < n; ++k) batch_in[2 * static_cast<size_t>(n) + 2 * k] = x[k];
            vrex(plan, 2, batch_in.data(), 2, 2 * n, batch_out.data(), 2, 2 * n);
            EXPECT_TRUE(same_bits(y.data(), batch_out.data() + 2 * n, n, 2)) << "batch";
            vrex(in_place, 2, batch_in.data(), 2, 2 * n, nullptr, 1, 0);
            EXPECT_TRUE(same_bits(y.data(), batch_in.data() + 2 * n, n, 2)) << "in place";

            // A dense output off 16-byte boundaries, and in place on one line.
            std::vector<vrex_real> shifted(2 * static_cast<size_t>(n) + 2);
            vrex_complex *odd = reinterpret_cast<vrex_complex *>(shifted.data() + 1);
            vrex_one(plan, const_cast<vrex_complex *>(x.data()), odd);
            EXPECT_TRUE(same_bits(y.data(), odd, n)) << "output off 16 bytes";
            cvec line = x;
            vrex_one(in_place, line.data(), nullptr);
            EXPECT_TRUE(same_bits(y.data(), line.data(), n)) << "one line in place";

            vrex_destroy_plan(plan);
            vrex_destroy_plan(in_place);
        }
}

TEST(SplitWalk, TakesOnlyLargeTwiddleChains) {
    struct Case {
        const char *chain;
        bool split;
    } cases[] = {
        {"radix 16, radix 8, radix 8, leaf 32", false},              // 2^15: the ordinary walk
        {"radix 16, radix 16, radix 8, radix 4, leaf 32", true},     // 2^18
        {"generic 3, radix 16, radix 16, radix 8, leaf 64", false},  // a generic root
    };
    for (const Case &c : cases) {
        vrex_plan plan = chain::build(c.chain, VREX_DIR_FORWARD);
        ASSERT_NE(plan, nullptr) << c.chain;
        EXPECT_EQ(walks_split(plan->n, plan->root), c.split) << c.chain;
        vrex_destroy_plan(plan);
    }
}

}  // namespace

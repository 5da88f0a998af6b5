// Batches of transforms interleaved element by element at a large stride
// (the columns of a row-major array, as the N-D passes run them), in place
// and out of place:
// results against the reference, bit for bit equal to the same column
// transformed alone, and nothing outside the columns touched.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "chain.h"
#include "reference.h"
#include "vrex.h"

namespace {

using cvec = std::vector<vrex_complex>;

struct Case {
    const char *chain;
    int howmany, dist, stride;  // stride in elements; rows of `stride` elements
};
const Case cases[] = {
    {"radix 8, leaf 8", 37, 1, 300},           // a block of 32 and a short rest
    {"radix 4, radix 8, leaf 8", 64, 1, 256},  // whole blocks, stride of 4 KiB
    {"radix 2, radix 4, radix 8, leaf 8", 6, 2, 4096},
    {"radix 4, radix 4, radix 8, leaf 16", 9, 1, 2048},  // 2048 points: no packed path
    {"radix 10, generic 3, leaf 7", 5, 3, 1000},
    {"radix 4, leaf 16", 70, 3, 256},          // three blocks, two columns past the lanes
    {"radix 3, radix 5, leaf 3", 45, 1, 333},  // odd length, a block and 13 more
    {"radix 16, leaf 64", 33, 1, 256},         // 1024 points: the largest block kept in rows
};

TEST(Columns, StridedInPlaceBatchesMatchTheReferenceAndTheSingleTransform) {
    for (const Case &c : cases) {
        for (int dir : {VREX_DIR_FORWARD, VREX_DIR_BACKWARD}) {
            SCOPED_TRACE(std::string(c.chain) + " dir " + std::to_string(dir));
            vrex_plan plan = chain::build(c.chain, dir, VREX_SAME_ARRAY);
            ASSERT_NE(plan, nullptr);
            const int n = plan->n;
            const size_t size = static_cast<size_t>(n) * c.stride;
            const cvec x = ref::random_signal(static_cast<int>(size), 5u + n);
            cvec data = x;
            vrex(plan, c.howmany, data.data(), c.stride, c.dist, nullptr, 1, 0);
            std::vector<bool> used(size, false);
            for (int s = 0; s < c.howmany; ++s) {
                cvec line(n), alone(n);
                for (int k = 0; k < n; ++k) {
                    const size_t at =
                        static_cast<size_t>(s) * c.dist + static_cast<size_t>(k) * c.stride;
                    line[k] = x[at];
                    used[at] = true;
                }
                EXPECT_LE(ref::rms_rel_error(data.data() + s * c.dist, c.stride,
                                             ref::fft(ref::to_ld(line.data(), n), dir)),
                          2e-15)
                    << "column " << s;
                vrex_one(plan, line.data(), alone.data());
                bool same = true;
                for (int k = 0; k < n; ++k)
                    same = same && std::memcmp(&line[k],
                                               &data[static_cast<size_t>(s) * c.dist +
                                                     static_cast<size_t>(k) * c.stride],
                                               sizeof(vrex_complex)) == 0;
                EXPECT_TRUE(same) << "column " << s << " differs from the transform alone";
            }
            int changed = 0;
            for (size_t e = 0; e < size; ++e)
                if (!used[e]) changed += std::memcmp(&x[e], &data[e], sizeof(vrex_complex)) != 0;
            EXPECT_EQ(changed, 0);
            vrex_destroy_plan(plan);
        }
    }
}

// The same columns out of place, into an output whose rows are longer than
// the input's: against the reference, bit for bit the transform alone, and
// nothing of the output outside the columns written.
TEST(Columns, StridedOutOfPlaceBatchesMatchTheReferenceAndTheSingleTransform) {
    for (const Case &c : cases) {
        for (int dir : {VREX_DIR_FORWARD, VREX_DIR_BACKWARD}) {
            SCOPED_TRACE(std::string(c.chain) + " dir " + std::to_string(dir));
            vrex_plan plan = chain::build(c.chain, dir, 0);
            ASSERT_NE(plan, nullptr);
            const int n = plan->n, ostride = c.stride + 40;
            const size_t size = static_cast<size_t>(n) * c.stride;
            const size_t osize = static_cast<size_t>(n) * ostride;
            cvec x = ref::random_signal(static_cast<int>(size), 7u + n);
            const cvec filler = ref::random_signal(static_cast<int>(osize), 11u + n);
            cvec out = filler;
            vrex(plan, c.howmany, x.data(), c.stride, c.dist, out.data(), ostride, c.dist);
            std::vector<bool> used(osize, false);
            for (int s = 0; s < c.howmany; ++s) {
                cvec line(n), alone(n);
                for (int k = 0; k < n; ++k) {
                    line[k] =
                        x[static_cast<size_t>(s) * c.dist + static_cast<size_t>(k) * c.stride];
                    used[static_cast<size_t>(s) * c.dist + static_cast<size_t>(k) * ostride] = true;
                }
                EXPECT_LE(ref::rms_rel_error(out.data() + s * c.dist, ostride,
                                             ref::fft(ref::to_ld(line.data(), n), dir)),
                          2e-15)
                    << "column " << s;
                vrex_one(plan, line.data(), alone.data());
                bool same = true;
                for (int k = 0; k < n; ++k)
                    same = same && std::memcmp(&alone[k],
                                               &out[static_cast<size_t>(s) * c.dist +
                                                    static_cast<size_t>(k) * ostride],
                                               sizeof(vrex_complex)) == 0;
                EXPECT_TRUE(same) << "column " << s << " differs from the transform alone";
            }
            int changed = 0;
            for (size_t e = 0; e < osize; ++e)
                if (!used[e])
                    changed += std::memcmp(&filler[e], &out[e], sizeof(vrex_complex)) != 0;
            EXPECT_EQ(changed, 0);
            vrex_destroy_plan(plan);
        }
    }
}

}  // namespace

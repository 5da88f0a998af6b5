// The executor on hand-built chains: results against the long-double direct
// DFT, the strides, distances and in-place cases of vrex and vrex_one, the
// order of work, the scratch allocation and the fatal kinds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "alloc_counter.h"
#include "chain.h"
#include "codelets/rader.h"
#include "codelets/twiddle.h"
#include "frame/memory.h"
#include "plans/executor.h"
#include "plans/plan.h"
#include "reference.h"
#include "vrex.h"

namespace {

using cvec = std::vector<vrex_complex>;

// The reference transform, computed once per (signal, direction).
const std::vector<ref::cld> &reference(int n, unsigned seed, int dir) {
    // Keyed by ((n, seed), dir). The reference handed out stays valid while later calls add
    // entries, because inserting into a std::map never moves existing elements.
    static std::map<std::pair<std::pair<int, unsigned>, int>, std::vector<ref::cld>> cache;
    auto key = std::make_pair(std::make_pair(n, seed), dir);
    auto it = cache.find(key);
    if (it == cache.end()) {
        // Reached only on a miss. A caller that builds its input with ref::random_signal and the
        // same n and seed is therefore compared against the transform of exactly that input.
        const cvec x = ref::random_signal(n, seed);
        it = cache.emplace(key, ref::dft(ref::to_ld(x.data(), n), dir)).first;
    }
    return it->second;
}

// The bound grows with log2(n), the depth of a fast transform: 1.2e-14 for n = 4096. The max keeps
// it at 1e-15 for n = 1, where log2 is 0 and only an exact result would pass.
double tolerance(int n) { return 1e-15 * std::max(1.0, std::log2(static_cast<double>(n))); }

// A value no transform produces in these tests, to find stray writes.
const vrex_complex kSentinel{-12345.5, 6789.25};
// Exact comparison is sound here because -12345.5 and 6789.25 both have exact binary
// representations.
bool is_sentinel(const vrex_complex &c) { return c.re == kSentinel.re && c.im == kSentinel.im; }

// Stricter than comparing values: memcmp tells 0.0 from -0.0, and it treats two NaNs with the same
// bits as equal. The size test runs first, so memcmp never reads past the shorter vector.
bool bitwise_equal(const cvec &a, const cvec &b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof a[0]) == 0;
}

// ---- Accuracy over chains of every node kind ------------------------------

struct chain_case {
    // The chain from the root down to the leaf, in the notation chain::build takes; n is the
    // product of its numbers, so "radix 4, leaf 3" has n = 12.
    std::string text;
    int dir;
};

// Crosses the 24 listed chains and the 12 x 5 generated ones with both directions, 168 cases in
// all. The texts must stay distinct: case_name derives the test names from them, and googletest
// rejects duplicate names in a suite.
std::vector<chain_case> chain_cases() {
    std::vector<std::string> texts = {
        "leaf 1",
        "leaf 13",
        "leaf 64",
        "radix 4, leaf 3",
        "radix 2, leaf 32",
        "radix 64, leaf 64",
        "radix 10, leaf 64",
        "radix 7, radix 7, leaf 7",
        "generic 7 over leaf 15",
        "generic 7 over leaf 1",
        "radix 4, radix 4, leaf 16",
        "radix 2, radix 2, leaf 2",
        "radix 32, radix 32, leaf 4",
        "radix 5, radix 5, radix 5, leaf 5",
        "radix 9, radix 6, leaf 11",
        "radix 16, radix 3, generic 5, leaf 2",
        "generic 13 over generic 3 over leaf 4",
        "generic 11 over radix 8, leaf 9",
        "radix 3, generic 17 over leaf 1",
        "generic 1 over leaf 6",
        "rader 17 over leaf 1",
        "rader 11 over leaf 3",
        "radix 4, rader 13, leaf 2",
        "rader 7 over generic 5 over leaf 3",
    };
    // Every twiddle radix over several leaves.
    for (int r : {2, 3, 4, 5, 6, 7, 8, 9, 10, 16, 32, 64})
        for (int leaf : {1, 2, 7, 12, 16})
            texts.push_back("radix " + std::to_string(r) + ", leaf " + std::to_string(leaf));
    std::vector<chain_case> cases;
    for (const std::string &t : texts)
        for (int dir : {VREX_DIR_FORWARD, VREX_DIR_BACKWARD}) cases.push_back({t, dir});
    return cases;
}

// Turns a chain into a valid googletest name, which may hold only letters, digits and underscores:
// "radix 4, leaf 3" forward becomes radix_4_leaf_3_fwd.
std::string case_name(const testing::TestParamInfo<chain_case> &info) {
    std::string name;
    for (char c : info.param.text) {
        if (std::isalnum(static_cast<unsigned char>(c))) name += c;
        if (c == ',' || c == ' ') {
            // A comma followed by a space gives one underscore, not two: the comma appends it and
            // the space then finds it at the end of the name.
            if (!name.empty() && name.back() != '_') name += '_';
        }
    }
    // The direction is the sign of the exponent, negative for forward. Without the suffix the two
    // cases of a chain would share a name.
    return name + (info.param.dir < 0 ? "_fwd" : "_bwd");
}

// Adds nothing to the base class; it only ties the chain_case parameter to the suite name.
class ChainAccuracy : public testing::TestWithParam<chain_case> {};

// Runs each chain out of place and in place on the same signal and holds both results to the same
// error bound.
TEST_P(ChainAccuracy, MatchesTheDirectTransform) {
    const chain_case &c = GetParam();
    // Taken as a baseline rather than assumed to be 0, so nodes that were alive before this test
    // do not matter; after both plans are destroyed the count must be back here.
    const int live_nodes = vrex_live_nodes;
    for (int flags : {VREX_BY_ESTIMATE, VREX_SAME_ARRAY}) {
        vrex_plan plan = chain::build(c.text, c.dir, flags);
        ASSERT_NE(plan, nullptr);
        const int n = plan->n;
        const cvec x = ref::random_signal(n, 11);
        const std::vector<ref::cld> &want = reference(n, 11, c.dir);
        // The input is a copy because the in-place pass overwrites it. In that pass out serves as
        // the scratch array.
        cvec in = x, out(n, kSentinel);
        vrex_one(plan, in.data(), out.data());
        // An in-place plan leaves its result in the input array, so that is the one to compare.
        const cvec &result = (flags & VREX_SAME_ARRAY) ? in : out;
        const double err = ref::rms_rel_error(result.data(), 1, want);
        EXPECT_LE(err, tolerance(n)) << c.text << " n=" << n << " flags=" << flags;
        vrex_destroy_plan(plan);
    }
    EXPECT_EQ(vrex_live_nodes, live_nodes);
}

INSTANTIATE_TEST_SUITE_P(Chains, ChainAccuracy, testing::ValuesIn(chain_cases()), case_name);

// Neither direction is normalised, so the round trip multiplies by n: 64 for the first chain and 7
// * 3 * 5 = 105 for the second. This also catches a sign or twiddle mismatch between the two
// directions.
TEST(Executor, ForwardThenBackwardGivesTheInputTimesN) {
    for (const char *text : {"radix 8, radix 4, leaf 2", "generic 7 over radix 3, leaf 5"}) {
        vrex_plan fwd = chain::build(text, VREX_DIR_FORWARD);
        vrex_plan bwd = chain::build(text, VREX_DIR_BACKWARD);
        ASSERT_NE(fwd, nullptr);
        ASSERT_NE(bwd, nullptr);
        const int n = fwd->n;
        const cvec x = ref::random_signal(n, 3);
        cvec y(n), z(n);
        // The cast is needed because vrex_one takes a non-const input pointer; x is compared with
        // the result below, so the call must leave it unchanged.
        vrex_one(fwd, const_cast<vrex_complex *>(x.data()), y.data());
        vrex_one(bwd, y.data(), z.data());
        for (int k = 0; k < n; ++k) {
            // An absolute bound scaled by n, since the values compared have themselves grown by
            // that factor.
            EXPECT_NEAR(z[k].re, n * x[k].re, 1e-13 * n) << text << " k=" << k;
            EXPECT_NEAR(z[k].im, n * x[k].im, 1e-13 * n) << text << " k=" << k;
        }
        vrex_destroy_plan(fwd);
        vrex_destroy_plan(bwd);
    }
}

// ---- vrex: how many, strides, distances ------------------------------------

class Vrex : public testing::Test {
protected:
    // Runs even when an ASSERT has left the test body early, so plans are released on failure too.
    void TearDown() override {
        for (vrex_plan p : plans_) vrex_destroy_plan(p);
    }
    // Builds a plan that the fixture owns; tests must not destroy it themselves. A failed build is
    // recorded but still returns null, since ASSERT macros work only in functions returning void.
    // Callers therefore repeat the check with ASSERT_NE before using the plan.
    vrex_plan plan(const char *text, int dir, int flags = 0) {
        vrex_plan p = chain::build(text, dir, flags);
        EXPECT_NE(p, nullptr);
        if (p) plans_.push_back(p);
        return p;
    }
    // Checks transform s of a batch against the reference of its own input.
    static void expect_transform(const cvec &input, int istride, int idist, const cvec &output,
                                 int ostride, int odist, int s, int n, int dir) {
        // Gathers the n strided inputs of transform s into a contiguous array. The reference is
        // computed afresh, because a slice of a batch is not one of the signals the cache is keyed
        // by.
        const std::vector<ref::cld> x = ref::to_ld(input.data() + s * idist, n, istride);
        const double err = ref::rms_rel_error(output.data() + s * odist, ostride, ref::dft(x, dir));
        EXPECT_LE(err, tolerance(n)) << "transform " << s;
    }
    // Holds only non-null plans, each once; TearDown destroys them.
    std::vector<vrex_plan> plans_;
};

// Both chains have n = 12, so the arrays have room for two transforms and a stray pass of the
// batch loop would show up as a changed sentinel.
TEST_F(Vrex, HowmanyZeroWritesNothing) {
    for (int flags : {0, VREX_SAME_ARRAY}) {
        for (const char *text : {"radix 4, leaf 3", "leaf 12"}) {
            vrex_plan p = plan(text, VREX_DIR_FORWARD, flags);
            ASSERT_NE(p, nullptr);
            cvec in(24, kSentinel), out(24, kSentinel);
            vrex(p, 0, in.data(), 1, 12, out.data(), 1, 12);
            for (const vrex_complex &c : in) EXPECT_TRUE(is_sentinel(c));
            for (const vrex_complex &c : out) EXPECT_TRUE(is_sentinel(c));
        }
    }
}

// With a single transform the distances must have no effect, and the result must agree to the last
// bit with vrex_one, not just within rounding.
TEST_F(Vrex, HowmanyOneWithUnitStridesIsVrexOne) {
    for (const char *text : {"radix 4, leaf 3", "generic 5 over radix 2, leaf 3", "leaf 9"}) {
        vrex_plan p = plan(text, VREX_DIR_BACKWARD);
        ASSERT_NE(p, nullptr);
        const int n = p->n;
        cvec x = ref::random_signal(n, 5), a(n), b(n);
        vrex_one(p, x.data(), a.data());
        // The distances are deliberately unusable: advancing by -3 or 1000 would leave these
        // arrays, which hold at most 30 elements.
        for (int idist : {0, 7, -3}) {
            for (int odist : {0, 1000}) {
                // Refilled before each call, so a call that wrote nothing could not pass on the
                // previous result.
                std::fill(b.begin(), b.end(), kSentinel);
                vrex(p, 1, x.data(), 1, idist, b.data(), 1, odist);
                EXPECT_TRUE(bitwise_equal(a, b)) << text << " idist " << idist;
            }
        }
    }
}

TEST_F(Vrex, FiveTransformsWithStridesAndDistances) {
    for (const char *text : {"radix 4, leaf 3", "generic 5 over radix 2, leaf 3", "leaf 12"}) {
        for (int dir : {VREX_DIR_FORWARD, VREX_DIR_BACKWARD}) {
            vrex_plan p = plan(text, dir);
            ASSERT_NE(p, nullptr);
            const int n = p->n, howmany = 5;
            // Each distance exceeds the extent of one transform and leaves a gap. For n = 12 a
            // transform's outputs end at offset 33 while the next one starts at 38, so offsets 34
            // to 37 must stay untouched, as must those between the strides.
            const int istride = 2, idist = 2 * n + 1, ostride = 3, odist = 3 * n + 2;
            const cvec in = ref::random_signal(howmany * idist, 9);
            // The call gets a copy, which leaves the original both as the source of the references
            // and as the yardstick for an unchanged input.
            cvec in_copy = in;
            cvec out(howmany * odist, kSentinel);
            vrex(p, howmany, in_copy.data(), istride, idist, out.data(), ostride, odist);
            EXPECT_TRUE(bitwise_equal(in, in_copy)) << "input changed";
            for (int s = 0; s < howmany; ++s)
                expect_transform(in, istride, idist, out, ostride, odist, s, n, dir);
            // Every element that is no output stays as it was.
            std::vector<bool> written(out.size(), false);
            // Marks the positions s * odist + k * ostride, the only ones vrex may write.
            for (int s = 0; s < howmany; ++s)
                for (int k = 0; k < n; ++k) written[s * odist + k * ostride] = true;
            for (size_t e = 0; e < out.size(); ++e)
                if (!written[e]) {
                    EXPECT_TRUE(is_sentinel(out[e])) << text << " element " << e;
                }
        }
    }
}

TEST_F(Vrex, InterleavedTransforms) {
    // Three transforms interleaved element by element: istride 3, idist 1.
    for (const char *text : {"radix 8, leaf 4", "generic 3 over leaf 10", "leaf 16"}) {
        // Transform s reads elements s, s + 3, s + 6 and so on, so the three inputs together fill
        // the array without gaps.
        vrex_plan p = plan(text, VREX_DIR_FORWARD);
        ASSERT_NE(p, nullptr);
        const int n = p->n, howmany = 3;
        const cvec in = ref::random_signal(howmany * n, 21);
        cvec in_copy = in;
        cvec out(howmany * n, kSentinel);
        vrex(p, howmany, in_copy.data(), howmany, 1, out.data(), 1, n);
        for (int s = 0; s < howmany; ++s)
            expect_transform(in, howmany, 1, out, 1, n, s, n, VREX_DIR_FORWARD);
        // And interleaved on output too.
        cvec out2(howmany * n, kSentinel);
        // The output now uses the same interleaving as the input. The layout has no gaps, so
        // writing one transform with the wrong stride or distance would overwrite another's
        // results and fail its check.
        vrex(p, howmany, in_copy.data(), howmany, 1, out2.data(), howmany, 1);
        for (int s = 0; s < howmany; ++s)
            expect_transform(in, howmany, 1, out2, howmany, 1, s, n, VREX_DIR_FORWARD);
        EXPECT_TRUE(bitwise_equal(in, in_copy));
    }
}

TEST_F(Vrex, BatchesOfDeepChainsInEveryLayout) {
    // Several transforms may run side by side; whatever the grouping, every
    // transform must come out right, in and out of place, with the rest of
    // the batch (howmany not a multiple of any group) done one by one.
    // Transform s always carries signal s, whose reference is computed once.
    struct layout {
        // Used only in the failure trace.
        const char *name;
        int istride, idist, ostride, odist;
    };
    const char *texts[] = {"radix 4, radix 2, leaf 3", "radix 8, radix 4, leaf 16",
                           "radix 3, radix 5, radix 2, leaf 7", "radix 64, leaf 16",
                           "radix 2, leaf 1"};
    // Looks up the reference by seed s. Since every transform of a batch has its own signal,
    // results delivered to the wrong slot fail here.
    auto check = [](const cvec &y, int stride, int dist, int s, int n, int dir) {
        const double err = ref::rms_rel_error(y.data() + s * dist, stride, reference(n, s, dir));
        EXPECT_LE(err, tolerance(n)) << "transform " << s;
    };
    for (const char *text : texts) {
        for (int dir : {VREX_DIR_FORWARD, VREX_DIR_BACKWARD}) {
            vrex_plan p = plan(text, dir);
            // The same chain as p, built for in-place use; both plans run on the same input in
            // each layout.
            vrex_plan q = plan(text, dir, VREX_SAME_ARRAY);
            ASSERT_NE(p, nullptr);
            ASSERT_NE(q, nullptr);
            const int n = p->n;
            for (int howmany : {4, 7, 9}) {
                // The interleaved layouts depend on howmany, which is their stride, so the table
                // is rebuilt for each batch size.
                const layout layouts[] = {{"contiguous", 1, n, 1, n},
                                          {"padded", 2, 2 * n + 1, 3, 3 * n + 2},
                                          {"interleaved in", howmany, 1, 1, n},
                                          {"interleaved out", 1, n, howmany, 1}};
                for (const layout &l : layouts) {
                    SCOPED_TRACE(std::string(text) + ", " + l.name + ", howmany " +
                                 std::to_string(howmany) + ", dir " + std::to_string(dir));
                    // Three times the packed strided size, so the batch fits and a sentinel tail
                    // follows it. For n = 24, howmany = 4 and the padded layout, the last input
                    // index is 3 * 49 + 23 * 2 = 193 out of 576 elements.
                    cvec in(static_cast<size_t>(howmany) * n * l.istride * 3, kSentinel);
                    for (int s = 0; s < howmany; ++s) {
                        const cvec x = ref::random_signal(n, s);
                        // Scatters signal s into its slot; everything else keeps the sentinel,
                        // which later marks the elements an in-place call must not change.
                        for (int k = 0; k < n; ++k) in[s * l.idist + k * l.istride] = x[k];
                    }
                    cvec in_copy = in;
                    cvec out(static_cast<size_t>(howmany) * n * l.ostride * 4, kSentinel);
                    vrex(p, howmany, in_copy.data(), l.istride, l.idist, out.data(), l.ostride,
                         l.odist);
                    EXPECT_TRUE(bitwise_equal(in, in_copy)) << "input changed";
                    std::vector<bool> written(out.size(), false);
                    for (int s = 0; s < howmany; ++s) {
                        check(out, l.ostride, l.odist, s, n, dir);
                        for (int k = 0; k < n; ++k) written[s * l.odist + k * l.ostride] = true;
                    }
                    for (size_t e = 0; e < out.size(); ++e)
                        if (!written[e]) {
                            EXPECT_TRUE(is_sentinel(out[e])) << "element " << e;
                        }

                    // In place over the input's own layout, with and without scratch;
                    // only the transforms' own elements change.
                    for (bool with_scratch : {false, true}) {
                        // Starts again from the untouched input, because the previous pass
                        // transformed its data in place.
                        cvec data = in;
                        cvec scratch(n, kSentinel);
                        // For an in-place plan the output argument is a scratch array of n
                        // elements or null, and the results go back with the input's stride and
                        // distance.
                        vrex(q, howmany, data.data(), l.istride, l.idist,
                             with_scratch ? scratch.data() : nullptr, 1, 0);
                        for (int s = 0; s < howmany; ++s)
                            check(data, l.istride, l.idist, s, n, dir);
                        // The input itself is the mask here: an element holding the sentinel
                        // before the call belongs to no transform and must still hold it
                        // afterwards.
                        for (size_t e = 0; e < data.size(); ++e)
                            if (is_sentinel(in[e])) {
                                EXPECT_TRUE(is_sentinel(data[e])) << "element " << e;
                            }
                    }
                }
            }
        }
    }
}

// Two forward transforms give n times the input with its indices reversed modulo n; two more undo
// the reversal and bring the factor to n^2. Running the four side by side would feed them all the
// original data and give a different result.
TEST_F(Vrex, RepeatedInPlaceTransformsStaySequential) {
    // Distance 0 in place transforms the same elements howmany times in a
    // row: four forward transforms give n^2 times the input.
    for (const char *text : {"radix 4, radix 2, leaf 3", "radix 8, leaf 8"}) {
        vrex_plan q = plan(text, VREX_DIR_FORWARD, VREX_SAME_ARRAY);
        ASSERT_NE(q, nullptr);
        const int n = q->n;
        const cvec x = ref::random_signal(n, 8);
        cvec data = x;
        vrex(q, 4, data.data(), 1, 0, nullptr, 1, 0);
        // For n = 24 the expected factor is 576.
        const double scale = static_cast<double>(n) * n;
        double err = 0, norm = 0;
        // Sums the squared error and the squared size of the expected values, which makes the
        // result a relative root-mean-square error. The bound below is four times the usual one,
        // as the rounding of four transforms adds up.
        for (int k = 0; k < n; ++k) {
            err += std::pow(data[k].re - scale * x[k].re, 2) +
                   std::pow(data[k].im - scale * x[k].im, 2);
            norm += std::pow(scale * x[k].re, 2) + std::pow(scale * x[k].im, 2);
        }
        EXPECT_LE(std::sqrt(err / norm), 4 * tolerance(n)) << text;
    }
}

// The first entry is n = 2^18 through the planner and the second a hand-built chain of n = 2^19.
// At these sizes a direct transform would need n^2 terms, about 6.9e10 for the smaller one, so the
// references come from ref::fft.
TEST(LargeTransforms, StridedBatchesAndVrexOneMatchTheReference) {
    // Sizes beyond the caches gather the root's sub-transforms first, and
    // sub-transforms still that large gather theirs (the second plan, whose
    // root has radix 2): the strides, the distance and both directions must
    // survive that.
    for (const char *text :
         {"estimate 262144", "radix 2, radix 4, radix 16, radix 16, radix 8, leaf 32"}) {
        for (int dir : {VREX_DIR_FORWARD, VREX_DIR_BACKWARD}) {
            SCOPED_TRACE(std::string(text) + ", dir " + std::to_string(dir));
            // A text starting with 'e' is not a chain: it stands for a plan from vrex_create_plan,
            // while any other text goes to chain::build.
            vrex_plan p =
                text[0] == 'e'
                    ? vrex_create_plan(1 << 18, static_cast<vrex_direction>(dir), VREX_BY_ESTIMATE)
                    : chain::build(text, dir);
            ASSERT_NE(p, nullptr);
            const int n = p->n;
            // Strides and distances leave gaps on both sides: the inputs of a transform span
            // offsets 0 to 2n - 2 of a slot of 2n + 3 elements.
            const int howmany = 2, istride = 2, idist = 2 * n + 3, ostride = 3, odist = 3 * n + 1;
            cvec x = ref::random_signal(howmany * idist, 41);
            cvec out(static_cast<size_t>(howmany) * odist, kSentinel);
            vrex(p, howmany, x.data(), istride, idist, out.data(), ostride, odist);
            std::vector<std::vector<ref::cld>> wants;
            for (int s = 0; s < howmany; ++s) {
                // Kept for the in-place run below, which transforms the same slots and must give
                // the same results.
                wants.push_back(ref::fft(ref::to_ld(x.data() + s * idist, n, istride), dir));
                EXPECT_LE(ref::rms_rel_error(out.data() + s * odist, ostride, wants[s]), 1e-15)
                    << "transform " << s;
            }
            cvec y(n);
            vrex_one(p, x.data(), y.data());
            // vrex_one reads the first n elements with stride 1, a different signal from the
            // strided transform 0, so it needs a reference of its own.
            const auto want = ref::fft(ref::to_ld(x.data(), n), dir);
            EXPECT_LE(ref::rms_rel_error(y.data(), 1, want), 1e-15) << "vrex_one";
            vrex_destroy_plan(p);

            // In place, with the scratch array given and not.
            vrex_plan q =
                text[0] == 'e'
                    ? vrex_create_plan(1 << 18, static_cast<vrex_direction>(dir), VREX_SAME_ARRAY)
                    : chain::build(text, dir, VREX_SAME_ARRAY);
            ASSERT_NE(q, nullptr);
            cvec data = x, scratch(n);
            vrex(q, howmany, data.data(), istride, idist, scratch.data(), 1, 0);
            for (int s = 0; s < howmany; ++s)
                EXPECT_LE(ref::rms_rel_error(data.data() + s * idist, istride, wants[s]), 1e-15)
                    << "in place, transform " << s;
            // The offset inside a slot is e % idist. It belongs to the transform only if it is
            // even and below 2n; the second test is needed because offsets 2n and 2n + 2 are even
            // too but lie in the gap.
            for (size_t e = 0; e < data.size(); ++e)
                if (e % idist % istride != 0 || e % idist >= static_cast<size_t>(n) * istride) {
                    EXPECT_EQ(data[e].re, x[e].re) << "element " << e;
                }
            cvec one = x;
            // In place without scratch, on the contiguous first n elements, so the result is
            // compared with the same reference as the out-of-place vrex_one call.
            vrex_one(q, one.data(), nullptr);
            EXPECT_LE(ref::rms_rel_error(one.data(), 1, want), 1e-15) << "vrex_one in place";
            vrex_destroy_plan(q);
        }
    }
}

// Poisons the odd input elements with NaN. If one entered the arithmetic, the error would become
// NaN, and EXPECT_LE fails on NaN because every ordered comparison with it is false.
TEST_F(Vrex, InputStrideTwoReadsOnlyEvenElements) {
    for (const char *text : {"radix 2, radix 2, leaf 2", "leaf 8"}) {
        vrex_plan p = plan(text, VREX_DIR_FORWARD);
        ASSERT_NE(p, nullptr);
        const double nan = std::numeric_limits<double>::quiet_NaN();
        cvec in(16, vrex_complex{nan, nan});
        const cvec x = ref::random_signal(8, 4);
        for (int k = 0; k < 8; ++k) in[2 * k] = x[k];
        cvec out(24, kSentinel);
        // Both distances are 0, which is harmless with a single transform. The eight outputs go to
        // elements 0, 3, ..., 21.
        vrex(p, 1, in.data(), 2, 0, out.data(), 3, 0);
        EXPECT_LE(ref::rms_rel_error(out.data(), 3, reference(8, 4, VREX_DIR_FORWARD)),
                  tolerance(8));
        for (int e = 0; e < 24; ++e)
            if (e % 3 != 0) {
                EXPECT_TRUE(is_sentinel(out[e])) << text << " element " << e;
            }
    }
}

// Checks vrex_one first and then a batch of two on the same array, so the second call also starts
// from the original signal.
TEST_F(Vrex, OutOfPlaceLeavesTheInputBitForBit) {
    for (const char *text : {"radix 4, radix 4, leaf 16", "generic 7 over leaf 15",
                             "radix 10, generic 3, leaf 2", "leaf 7"}) {
        for (int dir : {VREX_DIR_FORWARD, VREX_DIR_BACKWARD}) {
            vrex_plan p = plan(text, dir);
            ASSERT_NE(p, nullptr);
            const int n = p->n;
            const cvec x = ref::random_signal(2 * n, 8);
            cvec in = x, out(2 * n, kSentinel);
            vrex_one(p, in.data(), out.data());
            EXPECT_TRUE(bitwise_equal(in, x)) << text;
            vrex(p, 2, in.data(), 1, n, out.data(), 1, n);
            EXPECT_TRUE(bitwise_equal(in, x)) << text;
        }
    }
}

// The scratch array must be allocated once for the whole batch, not once per transform. Here n =
// 60, so the block to look for has 16 * 60 = 960 bytes.
TEST_F(Vrex, InPlaceWithoutScratchAllocatesOneBlockPerCall) {
    vrex_plan p = plan("radix 4, generic 3, leaf 5", VREX_DIR_BACKWARD, VREX_SAME_ARRAY);
    ASSERT_NE(p, nullptr);
    const int n = p->n, howmany = 5, istride = 2, idist = 2 * n + 3;
    const cvec x = ref::random_signal(howmany * idist, 13);
    // Only the elements of the transforms carry data; the gaps are sentinels.
    cvec data(howmany * idist, kSentinel);
    std::vector<bool> used(data.size(), false);
    for (int s = 0; s < howmany; ++s)
        for (int k = 0; k < n; ++k) {
            data[s * idist + k * istride] = x[s * idist + k * istride];
            used[s * idist + k * istride] = true;
        }
    // Saved because the call overwrites the data the references are computed from.
    const cvec original = data;
    {
        // The inner block limits the hooks to this single call of vrex, with all test arrays set
        // up before it.
        alloc::scope hooks;
        // The output stride and distance of 99 have no meaning for an in-place plan and must be
        // ignored.
        vrex(p, howmany, data.data(), istride, idist, nullptr, 99, 99);
        // The generic codelet takes one scratch row per call of its own.
        int blocks_of_n = 0;
        // Counts blocks by size rather than in total, as the generic codelet's own, smaller
        // allocations are recorded as well.
        for (size_t size : alloc::sizes) blocks_of_n += size == 16u * n;
        EXPECT_EQ(blocks_of_n, 1);
        EXPECT_EQ(alloc::calls, alloc::frees);
    }
    for (int s = 0; s < howmany; ++s)
        expect_transform(original, istride, idist, data, istride, idist, s, n, VREX_DIR_BACKWARD);
    for (size_t e = 0; e < data.size(); ++e)
        if (!used[e]) {
            EXPECT_TRUE(is_sentinel(data[e])) << "element " << e;
        }
}

TEST_F(Vrex, InPlaceScratchCounts) {
    // A twiddle chain allocates nothing but the scratch array: exactly one
    // block of 16 n bytes per call of vrex, also when howmany is 0.
    vrex_plan p = plan("radix 4, radix 2, leaf 3", VREX_DIR_FORWARD, VREX_SAME_ARRAY);
    ASSERT_NE(p, nullptr);
    const int n = p->n;
    // The scope is opened anew in each round, so the counts below are per call. For n = 24 the
    // expected block is 384 bytes.
    for (int howmany : {0, 1, 4}) {
        // At least one signal is generated, so the data pointer stays valid for howmany = 0.
        cvec data = ref::random_signal(std::max(1, howmany) * n, 2);
        alloc::scope hooks;
        vrex(p, howmany, data.data(), 1, n, nullptr, 1, n);
        // Fatal on a mismatch, because the next line indexes the first recorded size.
        ASSERT_EQ(alloc::calls, 1) << "howmany " << howmany;
        EXPECT_EQ(alloc::sizes[0], 16u * n);
        EXPECT_EQ(alloc::frees, 1);
    }
    cvec data = ref::random_signal(n, 2);
    alloc::scope hooks;
    // vrex_one must follow the same rule: one scratch block, freed before it returns.
    vrex_one(p, data.data(), nullptr);
    EXPECT_EQ(alloc::calls, 1);
    EXPECT_EQ(alloc::frees, 1);
}

// The scratch array has ten spare elements behind the n it needs. All n must be written, which
// shows that the caller's array is really used, and the ten must keep the sentinel.
TEST_F(Vrex, InPlaceWithScratchOverwritesOnlyItsFirstNElements) {
    for (const char *text : {"radix 4, radix 2, leaf 3", "generic 3 over leaf 8"}) {
        vrex_plan p = plan(text, VREX_DIR_FORWARD, VREX_SAME_ARRAY);
        ASSERT_NE(p, nullptr);
        const int n = p->n, howmany = 3;
        const cvec x = ref::random_signal(howmany * n, 17);
        cvec data = x;
        cvec scratch(n + 10, kSentinel);
        {
            alloc::scope hooks;
            // If the stride of 5 were applied to the scratch array, writes would land beyond
            // element n - 1 and be caught below.
            vrex(p, howmany, data.data(), 1, n, scratch.data(), 5, 5);
            // Only the generic codelet's own rows, never a block of n.
            for (size_t size : alloc::sizes) EXPECT_NE(size, 16u * n) << text;
        }
        for (int s = 0; s < howmany; ++s)
            expect_transform(x, 1, n, data, 1, n, s, n, VREX_DIR_FORWARD);
        for (int e = n; e < n + 10; ++e) EXPECT_TRUE(is_sentinel(scratch[e])) << e;
        int changed = 0;
        for (int e = 0; e < n; ++e) changed += !is_sentinel(scratch[e]);
        EXPECT_EQ(changed, n);

        cvec one = x;
        // Reset so that the check after vrex_one does not rest on what vrex left there.
        std::fill(scratch.begin(), scratch.end(), kSentinel);
        vrex_one(p, one.data(), scratch.data());
        expect_transform(x, 1, n, one, 1, n, 0, n, VREX_DIR_FORWARD);
        for (int e = n; e < n + 10; ++e) EXPECT_TRUE(is_sentinel(scratch[e])) << e;
    }
}

// A leaf as root works directly on the data, so even a scratch array that is supplied must stay
// untouched and no memory may be allocated.
TEST_F(Vrex, InPlaceLeafRootNeverTouchesOut) {
    for (int size : {1, 5, 16, 64}) {
        vrex_plan p =
            plan(("leaf " + std::to_string(size)).c_str(), VREX_DIR_BACKWARD, VREX_SAME_ARRAY);
        ASSERT_NE(p, nullptr);
        const int howmany = 4, istride = 4, idist = 1;  // interleaved
        // Larger than the interleaved batch needs: the four transforms occupy the first 4 * size
        // elements.
        const cvec x = ref::random_signal(howmany * size * istride, 31);
        cvec data = x;
        cvec out(4 * size, kSentinel);
        alloc::scope hooks;
        vrex(p, howmany, data.data(), istride, idist, out.data(), 1, size);
        EXPECT_EQ(alloc::calls, 0);
        for (const vrex_complex &c : out) EXPECT_TRUE(is_sentinel(c));
        for (int s = 0; s < howmany; ++s)
            expect_transform(x, istride, idist, data, istride, idist, s, size, VREX_DIR_BACKWARD);
        cvec one = x;
        // Runs inside the same hook scope, so the zero below covers both calls together.
        vrex_one(p, one.data(), out.data());
        EXPECT_EQ(alloc::calls, 0);
        for (const vrex_complex &c : out) EXPECT_TRUE(is_sentinel(c));
        expect_transform(x, 1, size, one, 1, size, 0, size, VREX_DIR_BACKWARD);
    }
}

// The transform of one element is the element itself, so the results are compared exactly, in out
// for the plan p and in the input array for q.
TEST_F(Vrex, SizeOne) {
    vrex_plan p = plan("leaf 1", VREX_DIR_FORWARD);
    vrex_plan q = plan("leaf 1", VREX_DIR_FORWARD, VREX_SAME_ARRAY);
    ASSERT_NE(p, nullptr);
    ASSERT_NE(q, nullptr);
    cvec in = {{0.25, -3.5}}, out = {kSentinel};
    vrex_one(p, in.data(), out.data());
    EXPECT_EQ(out[0].re, 0.25);
    EXPECT_EQ(out[0].im, -3.5);
    vrex_one(q, in.data(), out.data());
    EXPECT_EQ(in[0].re, 0.25);
    EXPECT_EQ(in[0].im, -3.5);
}

// ---- Order of work and the arguments of the combining codelets -------------

cvec snapshot;  // the output as the spied-on codelet found it
// The real codelet that spy_twiddle forwards to; it must be set before a plan containing the spy
// is executed.
const codelet_info *spied = nullptr;

// Copies the eight outputs before the real codelet combines them, then passes the call on so that
// the transform still completes. The fixed 8 ties it to the n = 8 plan below with its contiguous
// output.
void spy_twiddle(vrex_complex *A, const vrex_complex *W, int iostride, int m, int dist) {
    snapshot.assign(A, A + 8);
    spied->entry.twiddle(A, W, iostride, m, dist);
}

TEST(ExecutorOrder, SubTransformsLandInConsecutiveBlocksBeforeTheRootCombines) {
    // radix 2 -> radix 2 -> leaf 2 for n = 8; the root's codelet is spied on.
    spied = chain::find_codelet(VREX_TWIDDLE, 2, VREX_DIR_FORWARD);
    ASSERT_NE(spied, nullptr);
    // A copy of the real codelet's description with only the entry point exchanged. It is a local
    // variable, so the plan is destroyed before the test returns.
    codelet_info spy = *spied;
    spy.entry = codelet_entry(&spy_twiddle);
    // The child is built with the ordinary codelets, so only the root calls the spy and the
    // snapshot is not overwritten by a lower level.
    plan_node *child = chain::build_nodes("radix 2, leaf 2", VREX_DIR_FORWARD, 0);
    ASSERT_NE(child, nullptr);
    plan_node *root = node_new_twiddle(8, &spy, child, 0);
    plan_record *plan = plan_new(8, -1, root, 512, VREX_TWIDDLE, spy.signature, 0, 1);
    plan_hold(plan);
    // The factors must be filled in before the plan runs, because the root's codelet multiplies by
    // them.
    plan_fill_twiddles(root, 8);

    const cvec x = ref::random_signal(8, 6);
    cvec even, odd, out(8, kSentinel);
    // A radix-2 root splits the input by index parity: x[0], x[2], x[4], x[6] must end up
    // transformed in outputs 0 to 3, and the odd elements in 4 to 7.
    for (int k = 0; k < 4; ++k) {
        even.push_back(x[2 * k]);
        odd.push_back(x[2 * k + 1]);
    }
    vrex_one(plan, const_cast<vrex_complex *>(x.data()), out.data());
    ASSERT_EQ(snapshot.size(), 8u);
    const auto even_dft = ref::dft(ref::to_ld(even.data(), 4), VREX_DIR_FORWARD);
    const auto odd_dft = ref::dft(ref::to_ld(odd.data(), 4), VREX_DIR_FORWARD);
    EXPECT_LE(ref::rms_rel_error(snapshot.data(), 1, even_dft), tolerance(4));
    EXPECT_LE(ref::rms_rel_error(snapshot.data() + 4, 1, odd_dft), tolerance(4));
    // The forwarded call has to give the complete transform as well, so the intermediate state
    // seen above is the one the root really works from.
    EXPECT_LE(ref::rms_rel_error(out.data(), 1, reference(8, 6, VREX_DIR_FORWARD)), tolerance(8));
    vrex_destroy_plan(plan);
}

// One recorded call: the arguments as received, plus the contents of the output at that moment.
struct rader_call {
    vrex_complex *A;
    const vrex_complex *W;
    int m, r, dist;
    const rader_setup *setup;
    cvec blocks;
};
// Filled by recording_rader; a test clears it before executing.
std::vector<rader_call> rader_calls;

// Stands in for a Rader codelet but does no combining. It gathers the m * r elements at stride
// dist into a contiguous copy, so block i starts at index m * i there.
void recording_rader(vrex_complex *A, const vrex_complex *W, int m, int r, int dist,
                     const rader_setup *setup) {
    cvec blocks;
    for (int e = 0; e < m * r; ++e) blocks.push_back(A[e * dist]);
    rader_calls.push_back({A, W, m, r, dist, setup, blocks});
}

TEST(ExecutorOrder, RaderNodesCallTheirCodeletWithTheirSetup) {
    // A Rader node of radix 5 over leaves of size 3 (n = 15), executed with
    // output stride 2 inside an outer radix-2 node: the codelet receives the
    // output, the node's factors, m, r, the stride and the setup, after the
    // five sub-transforms are in place.
    rader_setup setup{};
    // Only the prime is set: the recording codelet never reads the setup, and the test compares
    // just its address.
    setup.prime = 5;
    plan_node *leaf = chain::build_nodes("leaf 3", VREX_DIR_FORWARD, 0);
    ASSERT_NE(leaf, nullptr);
    plan_node *rader = node_new();
    rader->kind = VREX_RADER;
    rader->u.rader.size = 5;
    rader->u.rader.codelet = recording_rader;
    rader->u.rader.rader = &setup;
    rader->u.rader.child = leaf;
    // The node is put together by hand, so the hold on its child has to be taken explicitly.
    node_hold(leaf);
    rader->u.rader.twiddles = compute_twiddle(15, nullptr);

    const cvec x = ref::random_signal(15 * 2, 1);
    cvec out(15 * 2, kSentinel);
    rader_calls.clear();
    // Runs the node directly without a plan: input stride 1, output stride 2, so the 15 results go
    // to the even elements of out.
    execute_node(15, x.data(), out.data(), rader, 1, 2);
    ASSERT_EQ(rader_calls.size(), 1u);
    const rader_call &call = rader_calls[0];
    EXPECT_EQ(call.A, out.data());
    EXPECT_EQ(call.W, rader->u.rader.twiddles->factors);
    EXPECT_EQ(call.m, 3);
    EXPECT_EQ(call.r, 5);
    EXPECT_EQ(call.dist, 2);
    EXPECT_EQ(call.setup, &setup);
    // Block i holds the transform of x[i], x[i + 5], x[i + 10].
    for (int i = 0; i < 5; ++i) {
        const cvec sub = {x[i], x[i + 5], x[i + 10]};
        const auto want = ref::dft(ref::to_ld(sub.data(), 3), VREX_DIR_FORWARD);
        EXPECT_LE(ref::rms_rel_error(call.blocks.data() + 3 * i, 1, want), tolerance(3));
    }
    // The odd elements lie between the strided outputs and belong to the other half of the assumed
    // outer node.
    for (int e = 1; e < 30; e += 2) EXPECT_TRUE(is_sentinel(out[e]));

    rader->u.rader.rader = nullptr;  // not a listed setup: nothing to release
    node_hold(rader);
    node_drop(rader);
}

// ---- Fatal kinds -----------------------------------------------------------

TEST(ExecutorDeathTest, UnknownKindsAreFatalAtTheRootAndBelow) {
    // Each value is tried twice: as the node given to execute_node directly, and below a valid
    // radix-2 root run through vrex.
    for (int kind : {4, 5, 6, 7, 8, -1, 100}) {
        SCOPED_TRACE(kind);
        cvec in(8), out(8);
        // The statement runs in a child process, so the exit ends only that process. The pattern
        // is anchored at both ends: the child's error output must be this one message, and its
        // exit code 1.
        EXPECT_EXIT(
            {
                alloc::child_keeps_its_objects();
                plan_node *bad = node_new();
                bad->kind = kind;
                execute_node(8, in.data(), out.data(), bad, 1, 1);
            },
            testing::ExitedWithCode(1), "^vrex: BUG in executor: invalid plan\n$");
        // Here the root is valid, so the bad kind is met only when the executor descends to the
        // child, on the in-place path with no scratch array given.
        EXPECT_EXIT(
            {
                alloc::child_keeps_its_objects();
                plan_node *bad = node_new();
                bad->kind = kind;
                bad->u.notw.size = 4;
                const codelet_info *r2 = chain::find_codelet(VREX_TWIDDLE, 2, -1);
                plan_node *root = node_new_twiddle(8, r2, bad, VREX_BY_MEASUREMENT);
                plan_record *plan = plan_new(8, -1, root, 520, VREX_TWIDDLE, 0, 0, 1);
                vrex(plan, 1, in.data(), 1, 8, nullptr, 1, 8);
            },
            testing::ExitedWithCode(1), "^vrex: BUG in executor: invalid plan\n$");
    }
}

// ---- copy_to_strided -------------------------------------------------------

TEST(CopyToStrided, EveryRemainderAndStride) {
    // The lengths 0 to 11 cover the empty copy and every remainder of a small unrolling factor.
    for (int n = 0; n <= 11; ++n) {
        for (int stride : {1, 2, 3, -2}) {
            const cvec src = ref::random_signal(std::max(n, 1), n + 100);
            const int span = std::max(1, n * std::abs(stride));
            cvec dst(span + 4, kSentinel);
            // Two guard elements lie before the span and at least two after it. A negative stride
            // starts at the far end: for n = 3 and stride -2 the span is 6, the base is element 7,
            // and elements 7, 5 and 3 are written.
            vrex_complex *base = dst.data() + 2 + (stride < 0 ? span - 1 : 0);
            copy_to_strided(n, src.data(), stride, base);
            std::vector<bool> written(dst.size(), false);
            for (int k = 0; k < n; ++k) {
                const vrex_complex &d = base[k * stride];
                EXPECT_EQ(d.re, src[k].re);
                EXPECT_EQ(d.im, src[k].im);
                // Recovers the index in dst from the element's address, which works for either
                // sign of the stride.
                written[&d - dst.data()] = true;
            }
            for (size_t e = 0; e < dst.size(); ++e)
                if (!written[e]) {
                    EXPECT_TRUE(is_sentinel(dst[e])) << "n " << n << " e " << e;
                }
        }
    }
}

}  // namespace

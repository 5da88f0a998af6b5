// Multi-dimensional plans and their execution: results against a separable
// long-double reference for every layout and scheme, the plans held and
// shared, work lengths, printouts, refused shapes, allocation failures, and
// planning by measurement on the caller's arrays.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "alloc_counter.h"
#include "frame/memory.h"
#include "nd/nd_plan.h"
#include "observe.h"
#include "plans/plan.h"
#include "reference.h"
#include "vrex.h"

namespace {

using cvec = std::vector<vrex_complex>;
using ldvec = std::vector<ref::cld>;

// The product is taken in int with no overflow check, so it serves only the small shapes of the
// transform and measurement tests. The overflowing shapes of the refused requests go straight to
// the creator instead. An empty list gives 1.
int product(const std::vector<int> &sizes) {
    int n = 1;
    for (int s : sizes) n *= s;
    return n;
}

// Bound on the relative rms error of a double result against the long-double reference. One value
// covers shapes from 12 to 512 elements, so it does not grow with the transform length.
constexpr double kTolerance = 1e-13;

// The sizes are compared first, so memcmp reads the same number of bytes from both arrays.
// Comparing bytes is stricter than comparing values: 0.0 and -0.0 count as different, which is
// what a check that nothing was written needs.
bool bitwise_equal(const cvec &a, const cvec &b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof a[0]) == 0;
}

// Joins the sizes with x between them and none in front, so {4, 8, 16} gives 4x8x16. The text also
// becomes part of generated test names, so it has to stay within letters and digits.
std::string shape_text(const std::vector<int> &sizes) {
    std::string s;
    for (size_t i = 0; i < sizes.size(); ++i) s += (i ? "x" : "") + std::to_string(sizes[i]);
    return s;
}

// Every test gives back every plan, node and twiddle table it made.
class NdTest : public testing::Test {
protected:
    // The counts are compared with a snapshot instead of zero, so objects that were already alive
    // when the test began do not fail it.
    void SetUp() override { before_ = now(); }
    // This also runs after a fatal assertion has left the test body early. A plan whose destroy
    // call was skipped that way is reported here as well, so read the first failure before looking
    // for a leak.
    void TearDown() override { EXPECT_EQ(now(), before_) << "objects left alive"; }
    counters before_{};
};

// The rank is taken from the vector, so it cannot disagree with the sizes. Tests that need a wrong
// rank call the creator directly.
vrexnd_plan make_plan(const std::vector<int> &sizes, int dir, int flags) {
    return vrexnd_create_plan(static_cast<int>(sizes.size()), sizes.data(), dir, flags);
}

// ---- Results against the reference -----------------------------------------

struct transform_case {
    std::vector<int> sizes;
    int dir;
    int flags;
};

// Crosses ten shapes with two placements, two buffering choices and two kinds of work array, 10 *
// 2 * 2 * 2 = 80 cases. A 0 in a flag list means that the flag is left out.
std::vector<transform_case> transform_cases() {
    // The list mixes ranks 1 to 4, equal and unequal sizes, dimensions of size 1 at the front and
    // in the middle, and the prime sizes 7 and 17. Inserting a shape shifts the directions of
    // those after it.
    const std::vector<std::vector<int>> shapes = {
        {16, 12},  {7, 10},      {5, 20},      {4, 6, 5}, {3, 17, 8},
        {8, 8, 8}, {2, 3, 4, 5}, {3, 2, 5, 4}, {12},      {1, 9, 1, 3},
    };
    std::vector<transform_case> cases;
    for (size_t i = 0; i < shapes.size(); ++i) {
        // The direction depends on the position in the list: 16x12 at index 0 runs forward, 7x10
        // at index 1 backward. A shape is therefore tested in one direction, which keeps the
        // number of cases at half of the full product.
        const int dir = i % 2 ? VREX_DIR_BACKWARD : VREX_DIR_FORWARD;
        for (int place : {0, VREX_SAME_ARRAY})
            for (int buffering : {0, VREX_ND_BUFFERED})
                for (int work : {0, VREX_WORK_PER_CALL})
                    cases.push_back({shapes[i], dir, place | buffering | work});
    }
    return cases;
}

// The name must differ for each case, since gtest refuses duplicates within a suite. Shape,
// direction and the three flags together ensure that; the second 16x12 case, for example, is
// 16x12_forward_work_per_call.
std::string case_name(const testing::TestParamInfo<transform_case> &info) {
    const transform_case &c = info.param;
    std::string s = shape_text(c.sizes) + (c.dir < 0 ? "_forward" : "_backward");
    if (c.flags & VREX_SAME_ARRAY) s += "_in_place";
    if (c.flags & VREX_ND_BUFFERED) s += "_buffered";
    if (c.flags & VREX_WORK_PER_CALL) s += "_work_per_call";
    return s;
}

class NdTransform : public NdTest, public testing::WithParamInterface<transform_case> {};

// Where element e of transform t lies: t * dist + e * stride.
struct layout {
    const char *name;
    int istride, idist, ostride, odist;  // a distance of 0 stands for the element count
};

// One plan runs the single transform and then each layout that applies to it. State wrongly
// carried over in the plan or its work array from one execution to the next would therefore show
// up as a numerical error.
TEST_P(NdTransform, MatchesSeparableReference) {
    const transform_case &c = GetParam();
    const int total = product(c.sizes);
    const bool in_place = c.flags & VREX_SAME_ARRAY;
    vrexnd_plan p = make_plan(c.sizes, c.dir, c.flags);
    ASSERT_NE(p, nullptr);

    {
        SCOPED_TRACE("one contiguous transform");
        const cvec x = ref::random_signal(total, 7);
        const ldvec want = ref::separable(ref::to_ld(x.data(), total), c.sizes, c.dir);
        // The plan gets a copy, so x keeps the signal for the check that an out-of-place run left
        // its input alone.
        cvec in = x, out(total);
        vrexnd_one(p, in.data(), in_place ? nullptr : out.data());
        if (in_place) {
            EXPECT_LT(ref::rms_rel_error(in.data(), 1, want), kTolerance);
        } else {
            EXPECT_LT(ref::rms_rel_error(out.data(), 1, want), kTolerance);
            EXPECT_TRUE(bitwise_equal(in, x)) << "the input was written";
        }
    }

    // Consecutive transforms take one walk each; interleaved ones (distance
    // below stride) take the walk over all three at once.
    const layout layouts[] = {
        {"consecutive", 1, 0, 1, 0},
        {"interleaved", 3, 1, 3, 1},
        {"consecutive in, interleaved out", 1, 0, 3, 1},
    };
    const int howmany = 3;
    for (const layout &l : layouts) {
        // An in-place result lies where its input lay, so input and output strides must agree. The
        // mixed layout, with strides 1 and 3, is left to the out-of-place plans.
        if (in_place && l.ostride != l.istride) continue;
        SCOPED_TRACE(l.name);
        // Resolves the 0 that stands for the element count. For 16x12 the consecutive transforms
        // start at 0, 192 and 384, while the interleaved ones start at 0, 1 and 2 with stride 3.
        const int idist = l.idist ? l.idist : total, odist = l.odist ? l.odist : total;
        // Three times the element count is enough for both kinds of layout. For 16x12 the last
        // index is 2 * 192 + 191 = 575 when consecutive and 2 * 1 + 191 * 3 = 575 when
        // interleaved, in arrays of 576.
        cvec in(static_cast<size_t>(howmany) * total), out(in.size());
        std::vector<ldvec> want;
        for (int t = 0; t < howmany; ++t) {
            // Each transform has its own seed, so results that are swapped or written to the wrong
            // transform's place do not match the reference.
            const cvec x = ref::random_signal(total, 100 + t);
            for (int e = 0; e < total; ++e) in[t * idist + e * l.istride] = x[e];
            want.push_back(ref::separable(ref::to_ld(x.data(), total), c.sizes, c.dir));
        }
        // Taken after the whole array is filled, so the later comparison covers all three
        // transforms at once.
        const cvec original = in;
        // The output stride and distance are passed even when the output array is null. For the
        // in-place layouts that get this far they equal the input ones.
        vrexnd(p, howmany, in.data(), l.istride, idist, in_place ? nullptr : out.data(), l.ostride,
               odist);
        for (int t = 0; t < howmany; ++t) {
            if (in_place) {
                // The error is measured through the stride, starting at the transform's first
                // element, in the same pattern the input was filled with.
                EXPECT_LT(ref::rms_rel_error(in.data() + t * idist, l.istride, want[t]), kTolerance)
                    << "transform " << t;
            } else {
                EXPECT_LT(ref::rms_rel_error(out.data() + t * odist, l.ostride, want[t]),
                          kTolerance)
                    << "transform " << t;
            }
        }
        if (!in_place) {
            EXPECT_TRUE(bitwise_equal(in, original)) << "the input was written";
        }
    }
    vrexnd_destroy_plan(p);
}

INSTANTIATE_TEST_SUITE_P(NdShapes, NdTransform, testing::ValuesIn(transform_cases()), case_name);

// ---- Plans held, shared and sized -------------------------------------------

struct sharing_case {
    // Sizes and expectations run in parallel: same_as has one entry per size, and an entry equal
    // to its own index marks a dimension that holds a plan of its own.
    std::vector<int> sizes;
    int flags;
    std::vector<int> same_as;  // per dimension: the dimension whose plan it holds
};

// Sharing needs both equal size and equal placement. In an 8x8x8 out-of-place plan, dimensions 0
// and 1 run in place and share one plan, while dimension 2 writes to the other array and needs its
// own, hence {0, 0, 2}.
TEST_F(NdTest, InPlaceDimensionsOfEqualSizeShareOnePlan) {
    const sharing_case cases[] = {
        {{16, 16}, VREX_SAME_ARRAY, {0, 0}},           {{16, 16}, 0, {0, 1}},
        {{8, 8, 8}, VREX_SAME_ARRAY, {0, 0, 0}},       {{8, 8, 8}, 0, {0, 0, 2}},
        {{8, 4, 8, 4}, VREX_SAME_ARRAY, {0, 1, 0, 1}}, {{5, 6, 7}, VREX_SAME_ARRAY, {0, 1, 2}},
    };
    for (const sharing_case &c : cases) {
        SCOPED_TRACE(shape_text(c.sizes) + (c.flags ? " in place" : " out of place"));
        // Taken just before creation, so the difference further down counts the plans held by this
        // one multi-dimensional plan.
        const int plans_before = vrex_live_plans;
        vrexnd_plan p = make_plan(c.sizes, VREX_DIR_FORWARD, c.flags);
        ASSERT_NE(p, nullptr);
        int distinct = 0;
        for (size_t i = 0; i < c.sizes.size(); ++i) {
            EXPECT_EQ(p->dim_plans[i], p->dim_plans[c.same_as[i]]) << "dimension " << i;
            // Only a dimension that represents itself adds to the count. For 8x4x8x4 in place,
            // dimensions 0 and 1 do and 2 and 3 do not, so two live plans are expected.
            if (c.same_as[i] == static_cast<int>(i)) {
                ++distinct;
                // Equal pointers alone would also hold if too much were shared, so a dimension
                // with its own plan is compared with each earlier one.
                for (size_t j = 0; j < i; ++j)
                    EXPECT_NE(p->dim_plans[i], p->dim_plans[j]) << i << " and " << j;
            }
            ASSERT_NE(p->dim_plans[i], nullptr);
            EXPECT_EQ(p->dim_plans[i]->n, c.sizes[i]);
            // Only the last dimension of an out-of-place plan reads one array
            // and writes another.
            const bool last_out_of_place = i + 1 == c.sizes.size() && !c.flags;
            EXPECT_EQ((p->dim_plans[i]->flags & VREX_SAME_ARRAY) != 0, !last_out_of_place)
                << "dimension " << i;
        }
        EXPECT_EQ(vrex_live_plans - plans_before, distinct) << "one reference per distinct plan";
        vrexnd_destroy_plan(p);
    }
}

struct work_case {
    std::vector<int> sizes;
    int flags;
    int buffer_count;
    int work_length;
};

// Unbuffered, the length is the longest size run in place: 8 for 4x8x16 out of place, where 16 is
// left out, and 16 in place. Buffered, it is nine times that plus 64: 9 * 8 + 64 = 136 and 9 * 16
// + 64 = 208. A single out-of-place dimension has nothing in place and gives 0.
TEST_F(NdTest, WorkLengthCoversTheLongestInPlaceTransform) {
    const work_case cases[] = {
        {{4, 8, 16}, 0, 0, 8},
        {{4, 8, 16}, VREX_ND_BUFFERED, 8, 136},
        {{4, 8, 16}, VREX_SAME_ARRAY, 0, 16},
        {{4, 8, 16}, VREX_SAME_ARRAY | VREX_ND_BUFFERED, 8, 208},
        {{4, 8, 16}, VREX_ND_BUFFERED | VREX_WORK_PER_CALL, 8, 136},
        {{12}, 0, 0, 0},
        {{12}, VREX_SAME_ARRAY, 0, 12},
        {{12}, VREX_SAME_ARRAY | VREX_WORK_PER_CALL, 0, 12},
    };
    for (const work_case &c : cases) {
        SCOPED_TRACE(shape_text(c.sizes) + " flags " + std::to_string(c.flags));
        vrexnd_plan p = make_plan(c.sizes, VREX_DIR_FORWARD, c.flags);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->buffer_count, c.buffer_count);
        EXPECT_EQ(p->work_length, c.work_length);
        // With VREX_WORK_PER_CALL the length is still recorded, because execution allocates from
        // it, but the plan holds no array. A length of 0 leaves the pointer null too.
        const bool owns_work = c.work_length > 0 && !(c.flags & VREX_WORK_PER_CALL);
        EXPECT_EQ(p->work != nullptr, owns_work);
        vrexnd_destroy_plan(p);
    }
}

TEST_F(NdTest, WrappersPassTheirShape) {
    // Sixty elements are what the larger shape needs at stride 1, 3 * 4 * 5. The arrays are shared
    // by the two creators that take arrays.
    std::vector<vrex_complex> a(60), b(60);
    vrexnd_plan plans[] = {
        vrex2d_create_plan(3, 5, VREX_DIR_FORWARD, 0),
        vrex2d_create_plan_specific(3, 5, VREX_DIR_FORWARD, 0, a.data(), 1, b.data(), 1),
        vrex3d_create_plan(3, 4, 5, VREX_DIR_BACKWARD, 0),
        vrex3d_create_plan_specific(3, 4, 5, VREX_DIR_BACKWARD, 0, a.data(), 1, b.data(), 1),
    };
    const std::vector<int> shapes[] = {{3, 5}, {3, 5}, {3, 4, 5}, {3, 4, 5}};
    // elements_after holds, for each dimension, the product of the sizes behind it. For 3x4x5 that
    // is 4 * 5 = 20, then 5, then 1 for the last, where nothing follows.
    const std::vector<int> after[] = {{5, 1}, {5, 1}, {20, 5, 1}, {20, 5, 1}};
    // The first two plans are forward and the last two backward, so a wrapper that dropped or
    // swapped its direction would be noticed along with one that swapped sizes.
    for (int k = 0; k < 4; ++k) {
        ASSERT_NE(plans[k], nullptr) << k;
        EXPECT_EQ(std::vector<int>(plans[k]->sizes, plans[k]->sizes + plans[k]->rank), shapes[k]);
        EXPECT_EQ(
            std::vector<int>(plans[k]->elements_after, plans[k]->elements_after + plans[k]->rank),
            after[k]);
        EXPECT_EQ(plans[k]->dir, k < 2 ? VREX_DIR_FORWARD : VREX_DIR_BACKWARD);
        vrexnd_destroy_plan(plans[k]);
    }
}

// ---- Printouts ---------------------------------------------------------------

std::string capture(void (*print)(FILE *, const void *), const void *what) {
    // open_memstream fills in both variables, and they are dependable only after a flush or close.
    // The memory belongs to the caller afterwards.
    char *buffer = nullptr;
    size_t length = 0;
    FILE *stream = open_memstream(&buffer, &length);
    if (!stream) return "<no stream>";
    print(stream, what);
    // The close must come before the string is built, since it settles the buffer address and the
    // length. Freeing the buffer waits until its text has been copied.
    std::fclose(stream);
    std::string s(buffer, length);
    std::free(buffer);
    return s;
}

std::string printout(vrexnd_plan p) {
    // A lambda without captures converts to the plain function pointer that capture takes. The
    // casts undo the const that was added to pass the plan as an untyped pointer; a null plan
    // passes through them unchanged.
    return capture(
        [](FILE *f, const void *x) {
            vrexnd_fprint_plan(f, static_cast<vrexnd_plan>(const_cast<void *>(x)));
        },
        p);
}

// The one-dimensional printer's text for one plan, which the printout of a
// dimension continues on its own line.
std::string one_d(vrex_plan p) {
    return capture(
        [](FILE *f, const void *x) {
            vrex_fprint_plan(f, static_cast<vrex_plan>(const_cast<void *>(x)));
        },
        p);
}

// The expected text takes each dimension's part from the one-dimensional printer, so a change in
// what the planner picks does not break it. What is fixed here is the heading, the scheme line and
// the wording for shared plans.
TEST_F(NdTest, PrintoutNamesShapeSchemeAndSharedPlans) {
    {
        vrexnd_plan p = vrex2d_create_plan(16, 16, VREX_DIR_FORWARD, VREX_SAME_ARRAY);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(printout(p),
                  "plan for 16x16 transform:\n"
                  "  -- using unbuffered transform\n"
                  "* dimension 0 (size 16) " +
                      one_d(p->dim_plans[0]) +
                      "* dimension 1 (size 16) plan is same as dimension 0 plan.\n");
        vrexnd_destroy_plan(p);
    }
    {
        // Both sizes are 16, yet both plans are printed in full: the last dimension goes from one
        // array to the other and so does not share with the first.
        vrexnd_plan p = vrex2d_create_plan(16, 16, VREX_DIR_FORWARD, 0);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(printout(p),
                  "plan for 16x16 transform:\n"
                  "  -- using unbuffered transform\n"
                  "* dimension 0 (size 16) " +
                      one_d(p->dim_plans[0]) + "* dimension 1 (size 16) " + one_d(p->dim_plans[1]));
        vrexnd_destroy_plan(p);
    }
    {
        // With three equal sizes the printout refers back to the dimension just before, not to the
        // first holder: dimension 2 is reported as the same as dimension 1.
        vrexnd_plan p = vrex3d_create_plan(8, 8, 8, VREX_DIR_BACKWARD, VREX_SAME_ARRAY);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(printout(p),
                  "plan for 8x8x8 transform:\n"
                  "  -- using unbuffered transform\n"
                  "* dimension 0 (size 8) " +
                      one_d(p->dim_plans[0]) +
                      "* dimension 1 (size 8) plan is same as dimension 0 plan.\n"
                      "* dimension 2 (size 8) plan is same as dimension 1 plan.\n");
        vrexnd_destroy_plan(p);
    }
    {
        vrexnd_plan p = vrex3d_create_plan(4, 8, 16, VREX_DIR_FORWARD, VREX_ND_BUFFERED);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(printout(p),
                  "plan for 4x8x16 transform:\n"
                  "  -- using buffered transforms (8 buffers)\n"
                  "* dimension 0 (size 4) " +
                      one_d(p->dim_plans[0]) + "* dimension 1 (size 8) " + one_d(p->dim_plans[1]) +
                      "* dimension 2 (size 16) " + one_d(p->dim_plans[2]));
        vrexnd_destroy_plan(p);
    }
    // A null plan prints nothing at all, not even the heading.
    EXPECT_EQ(printout(nullptr), "");
}

TEST_F(NdTest, PrintoutOfALeafPlanReadsInFull) {
    // Independent of how the planner ranks candidates: a single leaf prints
    // its cost line and the leaf line.
    vrexnd_plan p = vrex2d_create_plan(16, 16, VREX_DIR_FORWARD, VREX_SAME_ARRAY);
    ASSERT_NE(p, nullptr);
    // This is fatal because the text below holds for a leaf root only; another kind of root would
    // print more lines.
    ASSERT_EQ(p->dim_plans[0]->root->kind, VREX_NOTW);
    char cost[64];
    // The cost is formatted from the plan itself, so the test fixes the layout of the line and not
    // the cost value.
    std::snprintf(cost, sizeof cost, "%e", p->dim_plans[0]->cost);
    EXPECT_EQ(printout(p), std::string("plan for 16x16 transform:\n"
                                       "  -- using unbuffered transform\n"
                                       "* dimension 0 (size 16) plan: (cost = ") +
                               cost +
                               ")\n"
                               "VREX_NOTW 16\n"
                               "* dimension 1 (size 16) plan is same as dimension 0 plan.\n");
    vrexnd_destroy_plan(p);
}

// ---- Refused requests ----------------------------------------------------------

constexpr int kRankOfSizes = INT_MIN;  // the rank is the number of sizes

// A rank field of its own lets a case state a rank that contradicts its sizes. Since 0 and -1 are
// among the ranks under test, neither could mark the ordinary case, so INT_MIN does.
struct refused_case {
    const char *what;
    std::vector<int> sizes;
    int rank;
    int flags;
};

// Nothing may be allocated for a request refused on its arguments alone.
TEST_F(NdTest, InvalidOrOverflowingRequestsAllocateNothing) {
    const int big = 300000000;  // fits in an int; nine times it does not
    // Several cases sit on the limit. 46341 squared is 2147488281, just above INT_MAX, while 46340
    // squared still fits. 65536 squared and 2^40 would wrap to 0 in 32 bits, so a check for a
    // negative product would miss them. With 238609288 in place, 9 * 238609288 + 64 = 2147483656
    // passes INT_MAX by 9; one less would fit exactly.
    const refused_case cases[] = {
        {"rank 0", {4}, 0, 0},
        {"rank -1", {4}, -1, 0},
        {"size 0", {4, 0, 4}, kRankOfSizes, 0},
        {"size -4", {-4, 4}, kRankOfSizes, 0},
        {"65536 x 65536 elements", {65536, 65536}, kRankOfSizes, 0},
        {"46341 x 46341 elements", {46341, 46341}, kRankOfSizes, VREX_SAME_ARRAY},
        {"INT_MAX x 2 elements", {INT_MAX, 2}, kRankOfSizes, 0},
        {"2^40 elements", std::vector<int>(40, 2), kRankOfSizes, 0},
        {"buffered work length", {big, 1}, kRankOfSizes, VREX_ND_BUFFERED},
        {"buffered work length, in place",
         {1, 238609288},
         kRankOfSizes,
         VREX_SAME_ARRAY | VREX_ND_BUFFERED | VREX_WORK_PER_CALL},
    };
    for (const refused_case &c : cases) {
        SCOPED_TRACE(c.what);
        const int rank = c.rank == kRankOfSizes ? static_cast<int>(c.sizes.size()) : c.rank;
        // Counting starts after the trace text and the sizes exist, so it covers the creation call
        // alone.
        alloc::scope counting;
        EXPECT_EQ(vrexnd_create_plan(rank, c.sizes.data(), VREX_DIR_FORWARD, c.flags), nullptr);
        EXPECT_EQ(alloc::calls, 0);
    }
    {
        // Measurement on arrays needs the buffered work length too; the shape
        // is refused before the arrays are touched.
        SCOPED_TRACE("measured, buffered work length");
        // The arrays have 4 elements while the shape claims 300 million, so no timing could run on
        // them. Measurement clears its input, which is why the element must still read 1.0
        // afterwards.
        cvec in(4, vrex_complex{1.0, 2.0}), out(4);
        alloc::scope counting;
        EXPECT_EQ(vrex2d_create_plan_specific(big, 1, VREX_DIR_FORWARD, VREX_BY_MEASUREMENT,
                                              in.data(), 1, out.data(), 1),
                  nullptr);
        EXPECT_EQ(alloc::calls, 0);
        EXPECT_EQ(in[0].re, 1.0);
    }
}

// Unlike the requests refused on shape, a bad direction may be found after some blocks have been
// allocated. The requirement is therefore that calls and frees balance, not that there are no
// calls.
TEST_F(NdTest, RefusedDirectionLeavesNothingAlive) {
    for (int dir : {0, 2, -2}) {
        for (int flags : {0, VREX_SAME_ARRAY, VREX_ND_BUFFERED}) {
            SCOPED_TRACE("direction " + std::to_string(dir) + " flags " + std::to_string(flags));
            alloc::scope counting;
            EXPECT_EQ(vrex3d_create_plan(4, 5, 4, dir, flags), nullptr);
            EXPECT_EQ(alloc::calls, alloc::frees) << "blocks left allocated";
        }
    }
}

// Creation's own allocations are the record, its two arrays and the array of
// dimension plans, first, and the work array, last. When any of them cannot be
// had the request gives a null plan and gives back everything made before.
TEST_F(NdTest, FailedAllocationGivesNullAndReleasesEverything) {
    const int flags = VREX_SAME_ARRAY | VREX_ND_BUFFERED;
    int total;
    {
        alloc::scope counting;
        vrexnd_plan p = vrex3d_create_plan(4, 8, 16, VREX_DIR_FORWARD, flags);
        ASSERT_NE(p, nullptr);
        total = alloc::calls;
        // Creation's own five allocations must be joined by at least one for the dimension plans.
        // Otherwise the last index tried below would not be separate from the first four by more
        // than the work array.
        ASSERT_GT(total, 5);
        // The size identifies the block: the longest in-place dimension is 16, so the buffered
        // length is 9 * 16 + 64 = 208 elements.
        EXPECT_EQ(alloc::sizes[total - 1], 208 * sizeof(vrex_complex)) << "work array last";
        vrexnd_destroy_plan(p);
        EXPECT_EQ(alloc::frees, total);
    }
    // The count from the successful run gives the index of the work array, so the list hits the
    // first four allocations and the last. Failures between them, inside the planning of the
    // dimensions, are not tried here.
    for (int k : {1, 2, 3, 4, total}) {
        SCOPED_TRACE("allocation " + std::to_string(k) + " of " + std::to_string(total));
        alloc::scope failing(k);
        EXPECT_EQ(vrex3d_create_plan(4, 8, 16, VREX_DIR_FORWARD, flags), nullptr);
        EXPECT_GE(alloc::calls, k);
        // The failing call is counted but returned no block, so one fewer free is due. For k = 1
        // that means one call and no frees.
        EXPECT_EQ(alloc::calls - 1, alloc::frees) << "blocks left allocated";
    }
}

// ---- The work array at execution ----------------------------------------------

TEST_F(NdTest, ExecutionAllocatesOnlyAPerCallWorkArray) {
    const int total = 4 * 8 * 16;
    // The arrays hold three transforms of 512 elements, 1536 in all, which suits both layouts used
    // below. Repeated runs overwrite the data, but this test looks at allocations and not at
    // values.
    cvec in = ref::random_signal(3 * total, 5), out(in.size());
    for (int flags : {VREX_SAME_ARRAY, VREX_ND_BUFFERED, VREX_SAME_ARRAY | VREX_ND_BUFFERED}) {
        SCOPED_TRACE("flags " + std::to_string(flags));
        vrexnd_plan owning = vrex3d_create_plan(4, 8, 16, VREX_DIR_FORWARD, flags);
        vrexnd_plan per_call =
            vrex3d_create_plan(4, 8, 16, VREX_DIR_FORWARD, flags | VREX_WORK_PER_CALL);
        ASSERT_NE(owning, nullptr);
        ASSERT_NE(per_call, nullptr);
        {
            alloc::scope counting;
            vrexnd(owning, 3, in.data(), 1, total, out.data(), 1, total);
            vrexnd(owning, 3, in.data(), 3, 1, out.data(), 3, 1);
            EXPECT_EQ(alloc::calls, 0);
        }
        // A call with howmany 0 still takes and returns one work array, and must leave the output
        // as it was.
        for (int howmany : {3, 0}) {
            alloc::scope counting;
            // This copy is made while counting is on, yet one call is expected below: the count
            // does not include the memory of the vectors.
            const cvec before = out;
            vrexnd(per_call, howmany, in.data(), 3, 1, out.data(), 3, 1);
            ASSERT_EQ(alloc::calls, 1) << "howmany " << howmany;
            EXPECT_EQ(alloc::sizes[0], per_call->work_length * sizeof(vrex_complex));
            EXPECT_EQ(alloc::frees, 1);
            if (howmany == 0) {
                EXPECT_TRUE(bitwise_equal(out, before)) << "howmany 0 wrote";
            }
        }
        vrexnd_destroy_plan(owning);
        vrexnd_destroy_plan(per_call);
    }
    {
        // Out of place in one dimension nothing runs in place: no work array.
        const int size = 16;
        vrexnd_plan p = vrexnd_create_plan(1, &size, VREX_DIR_FORWARD, VREX_WORK_PER_CALL);
        ASSERT_NE(p, nullptr);
        alloc::scope counting;
        vrexnd(p, 3, in.data(), 1, size, out.data(), 1, size);
        EXPECT_EQ(alloc::calls, 0);
        vrexnd_destroy_plan(p);
    }
}

// The body runs in a child process, so the parent's plan is still intact for the destroy call at
// the end. If the failed allocation did not end the process, the exit with code 0 would make the
// expectation of code 1 fail.
TEST(NdDeathTest, PerCallWorkArrayThatCannotBeHadEndsThroughVrexDie) {
    vrexnd_plan p =
        vrex2d_create_plan(4, 4, VREX_DIR_FORWARD, VREX_SAME_ARRAY | VREX_WORK_PER_CALL);
    ASSERT_NE(p, nullptr);
    cvec data = ref::random_signal(16, 3);
    EXPECT_EXIT(
        {
            alloc::scope failing(1);
            vrexnd_one(p, data.data(), nullptr);
            std::exit(0);
        },
        testing::ExitedWithCode(1), "^vrex: vrex_malloc: out of memory\n$");
    vrexnd_destroy_plan(p);
}

// ---- Planning by measurement ---------------------------------------------------
// Every measured candidate runs for at least 0.05 s: these shapes are tiny.

bool all_zero(const cvec &a, int stride, int count) {
    // Only elements at multiples of the stride are looked at. Comparing values lets -0.0 pass as
    // zero, unlike the byte comparison used elsewhere.
    for (int e = 0; e < count; ++e)
        if (a[e * stride].re != 0.0 || a[e * stride].im != 0.0) return false;
    return true;
}

TEST_F(NdTest, MeasuredOnTheCallersArraysKeepsOneCompleteScheme) {
    struct measured_case {
        const char *what;
        std::vector<int> sizes;
        int flags;
        int istride;
        bool with_out;
    };
    const measured_case cases[] = {
        {"in place, no output array", {2, 2}, VREX_SAME_ARRAY, 1, false},
        {"out of place, input stride 2", {2, 3}, 0, 2, true},
    };
    for (const measured_case &c : cases) {
        SCOPED_TRACE(c.what);
        const int total = product(c.sizes);
        // The longest size that runs in place, which sets the work length. Out of place that is
        // the first dimension alone: for 2x3 it is 2, giving a length of 2 unbuffered or 9 * 2 +
        // 64 = 82 buffered.
        const int maxn = c.flags & VREX_SAME_ARRAY ? std::max(c.sizes[0], c.sizes[1]) : c.sizes[0];
        cvec in = ref::random_signal(total * c.istride, 11), out(total);
        const cvec original = in;
        vrexnd_plan p = vrex2d_create_plan_specific(
            c.sizes[0], c.sizes[1], VREX_DIR_FORWARD, c.flags | VREX_BY_MEASUREMENT, in.data(),
            c.istride, c.with_out ? out.data() : nullptr, 1);
        ASSERT_NE(p, nullptr);

        // The timing cleared the input at its stride and nothing else.
        EXPECT_TRUE(all_zero(in, c.istride, total));
        // Covers the gaps between strided elements. In the case with stride 1 there are none, so
        // the loop checks nothing.
        for (int e = 0; e < total * c.istride; ++e)
            if (e % c.istride) {
                EXPECT_EQ(in[e].re, original[e].re) << "element " << e;
            }

        // Either scheme is complete: its plans and its work array agree.
        ASSERT_TRUE(p->buffer_count == 0 || p->buffer_count == 8) << p->buffer_count;
        EXPECT_EQ(p->work_length, p->buffer_count ? 9 * maxn + 64 : maxn);
        EXPECT_NE(p->work, nullptr);
        if (c.flags & VREX_SAME_ARRAY) {
            // By size the two dimensions share a plan; on the arrays they do not.
            EXPECT_EQ(p->dim_plans[0] == p->dim_plans[1], p->buffer_count == 8);
        }
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(p->dim_plans[i]->n, c.sizes[i]);
            EXPECT_TRUE(p->dim_plans[i]->flags & VREX_BY_MEASUREMENT);
        }

        // A fresh signal is needed because the planning cleared the first one, and a transform of
        // zeros would match almost regardless of the plan.
        const cvec x = ref::random_signal(total, 12);
        const ldvec want = ref::separable(ref::to_ld(x.data(), total), c.sizes, VREX_DIR_FORWARD);
        cvec a = x, b(total);
        vrexnd_one(p, a.data(), b.data());
        // The plan is given both arrays in either case, but an in-place plan leaves its result in
        // the input array, so the array to compare depends on the flag.
        EXPECT_LT(ref::rms_rel_error(c.flags & VREX_SAME_ARRAY ? a.data() : b.data(), 1, want),
                  kTolerance);
        vrexnd_destroy_plan(p);
    }
}

TEST_F(NdTest, MeasuredWithoutAnOutputArrayIsPlannedBySize) {
    // Out of place with no output array: nothing is timed on the caller's
    // input, and the flag alone decides buffering.
    cvec in = ref::random_signal(1, 13);
    const cvec original = in;
    const int size = 1;
    vrexnd_plan p = vrexnd_create_plan_specific(1, &size, VREX_DIR_FORWARD,
                                                VREX_BY_MEASUREMENT | VREX_ND_BUFFERED, in.data(),
                                                1, nullptr, 1);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(bitwise_equal(in, original)) << "the input was used for timing";
    EXPECT_EQ(p->buffer_count, 8);
    // The single dimension runs out of place, so the longest in-place size is 0 and the buffered
    // length comes down to 9 * 0 + 64 = 64.
    EXPECT_EQ(p->work_length, 64);
    EXPECT_TRUE(p->dim_plans[0]->flags & VREX_BY_MEASUREMENT);
    vrexnd_destroy_plan(p);
}

}  // namespace

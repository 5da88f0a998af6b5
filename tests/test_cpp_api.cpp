// The C++ interface (vrex.hpp): transforms against the long-double reference
// through every execution overload and layout, the exception and message for
// every refused argument, ownership and moves (the live-object counters return
// to zero), wisdom through strings and files, and printouts.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "alloc_counter.h"
#include "frame/memory.h"
#include "observe.h"
#include "reference.h"
#include "vrex.hpp"

namespace {

using cvec = std::vector<vrexpp::complex>;
using ldvec = std::vector<ref::cld>;
using vrexpp::direction;

// Upper bound on the relative rms error of a double-precision result against the long-double
// reference. The tests compare strictly, so an error equal to the bound already fails.
constexpr double kTolerance = 1e-13;

// The result must depend on n and seed alone: the batch test calls this again with the same two
// values to find out whether an execution changed its input.
cvec random_data(std::size_t n, unsigned seed) {
    const std::vector<vrex_complex> v = ref::random_signal(static_cast<int>(n), seed);
    cvec out(n);
    for (std::size_t k = 0; k < n; ++k) out[k] = {v[k].re, v[k].im};
    return out;
}

// Element k of the transform that starts at `first`, `stride` apart.
ldvec gather(const vrexpp::complex *first, int count, int stride) {
    // Widens a strided transform into a contiguous long-double vector, the form the reference
    // functions take. With stride 3, element 2 is read from first[6].
    ldvec v(count);
    for (int k = 0; k < count; ++k) v[k] = {first[k * stride].real(), first[k * stride].imag()};
    return v;
}

// The cast relies on vrexpp::complex and vrex_complex sharing one layout, two adjacent doubles
// with the real part first. The stride applies to the computed array; the reference values in want
// lie contiguously.
double error_against(const vrexpp::complex *first, int stride, const ldvec &want) {
    return ref::rms_rel_error(reinterpret_cast<const vrex_complex *>(first), stride, want);
}

// Only vrexpp::error is turned into text; an exception of another type passes through and fails
// the test. The string for the case without an exception is also an expected value, where a text
// has to be accepted.
std::string message_of(const std::function<void()> &f) {
    try {
        f();
    } catch (const vrexpp::error &e) {
        return e.what();
    }
    return "(nothing thrown)";
}

// Every test gives back every plan it made and leaves no wisdom behind.
class CppApi : public testing::Test {
protected:
    // Wisdom goes first and the counters are read second, so that entries left from earlier work
    // are not part of the baseline.
    void SetUp() override {
        vrex_forget_wisdom();
        before_ = now();
    }
    // Runs after the test body has ended and its local plans are destroyed, so a counter that
    // still differs from the baseline points to an object nobody released. The wisdom is dropped
    // after the comparison, for the test that follows.
    void TearDown() override {
        EXPECT_EQ(now(), before_) << "objects left alive";
        vrex_forget_wisdom();
    }
    // Counter values from just before the test body, compared as a whole in TearDown.
    counters before_{};
};

// The lengths mix the trivial 1, the primes 7, 17 and 97, powers of two and the composites 60 and
// 1000. The enumerator's integer value, -1 or +1, is passed on as the direction of the reference.
TEST_F(CppApi, OneDimensionalPlansMatchTheReference) {
    for (int n : {1, 7, 16, 17, 60, 97, 128, 1000}) {
        for (direction dir : {direction::forward, direction::backward}) {
            SCOPED_TRACE("n = " + std::to_string(n) + ", dir " + std::to_string(int(dir)));
            const cvec x = random_data(n, 17u + n);
            const ldvec want = ref::fft(gather(x.data(), n, 1), int(dir));

            vrexpp::plan out_of_place(n, dir);
            EXPECT_EQ(out_of_place.size(), n);
            EXPECT_EQ(out_of_place.direction(), dir);
            EXPECT_FALSE(out_of_place.in_place());
            cvec y(n);
            out_of_place.execute(x, y);
            EXPECT_LT(error_against(y.data(), 1, want), kTolerance);

            vrexpp::plan in_place(n, dir, VREX_SAME_ARRAY);
            EXPECT_TRUE(in_place.in_place());
            // A copy, because the execution overwrites its array while x stays the input that the
            // reference was computed from.
            cvec data = x;
            in_place.execute(data);
            EXPECT_LT(error_against(data.data(), 1, want), kTolerance);
        }
    }
}

TEST_F(CppApi, MultiDimensionalPlansMatchTheReference) {
    const std::vector<std::vector<int>> shapes = {{8}, {4, 6}, {3, 5, 4}, {2, 3, 2, 3}};
    for (const auto &shape : shapes) {
        // Each shape runs with four flag values: none, in place, buffered, and with the work array
        // left to the call. Only the second makes the plan transform in place; p.in_place() below
        // picks the matching overload.
        for (int flags : {0, VREX_SAME_ARRAY, VREX_ND_BUFFERED, VREX_WORK_PER_CALL}) {
            SCOPED_TRACE("rank " + std::to_string(shape.size()) + ", flags " +
                         std::to_string(flags));
            vrexpp::nd_plan p(shape, direction::backward, flags);
            EXPECT_EQ(p.shape(), shape);
            EXPECT_EQ(p.rank(), static_cast<int>(shape.size()));
            const int total = static_cast<int>(p.elements());
            const cvec x = random_data(total, 5u + total);
            const ldvec want = ref::separable(gather(x.data(), total, 1), shape, +1);
            // In place, y is input and result at once. Out of place, the copy merely gives y its
            // size, and the execution replaces the contents.
            cvec y = x;
            if (p.in_place()) {
                p.execute(y);
            } else {
                p.execute(x, y);
            }
            EXPECT_LT(error_against(y.data(), 1, want), kTolerance);
        }
    }
}

// Passes a const std::array as input and a built-in array as output, so the element counts have to
// come from the container types. The vector case is covered by the tests above.
TEST_F(CppApi, AcceptsEveryContiguousContainer) {
    vrexpp::plan p(4, direction::forward);
    const std::array<vrexpp::complex, 4> x = {1.0, 2.0, 3.0, 4.0};
    vrexpp::complex y[4];
    p.execute(x, y);
    const ldvec want = ref::dft(gather(x.data(), 4, 1), -1);
    EXPECT_LT(error_against(y, 1, want), kTolerance);
}

// The layouts of a batch. Distances are a * e + b for transforms of e
// elements, so that every case fits every length.
struct layout_case {
    const char *name;
    // The distance is worked out per transform length. "rows with gaps" at 12 elements has idist 1
    // * 12 + 2 = 14 and odist 1 * 12 + 5 = 17, which leaves 2 and 5 unused elements between rows.
    int howmany, istride, idist_a, idist_b, ostride, odist_a, odist_b;
    vrexpp::batch at(int e) const {
        return {howmany, istride, idist_a * e + idist_b, ostride, odist_a * e + odist_b};
    }
};
// In-place runs use only the input half of a row. "strided" leaves gaps in its input, while its
// output interleaves: for 12 elements, transform 0 writes 0, 3, ..., 33 and transform 1 writes 1,
// 4, ..., 34.
const layout_case kLayouts[] = {
    {"one", 1, 1, 0, 0, 1, 0, 0},
    {"rows", 3, 1, 1, 0, 1, 1, 0},
    {"rows with gaps", 3, 1, 1, 2, 1, 1, 5},
    {"interleaved", 4, 4, 0, 1, 4, 0, 1},
    {"interleaved into rows", 3, 3, 0, 1, 1, 1, 0},
    {"strided", 2, 2, 2, 1, 3, 0, 1},
    {"none", 0, 1, 1, 0, 1, 1, 0},
};

// Elements that a batch reaches at a stride and distance, all at or after the start.
std::size_t extent(int elements, int howmany, int stride, int dist) {
    // An empty batch reaches nothing, but the array still gets a few elements so that a stray
    // write has somewhere to show. For the "none" layout the formula below would give 0.
    if (howmany == 0) return 5;
    // The last index reached, plus one, which holds for strides and distances that are not
    // negative. The "strided" input at 12 elements has distance 25 and stride 2, so it needs 1 *
    // 25 + 11 * 2 + 1 = 48 elements.
    return static_cast<std::size_t>((howmany - 1) * dist + (elements - 1) * stride + 1);
}

// A subject: transforms of `elements` elements, a reference for one of them,
// and a plan out of place and in place.
struct subject {
    std::string name;
    int elements;
    // Takes one transform gathered into contiguous order; the batch layout is undone before the
    // call.
    std::function<ldvec(const ldvec &)> reference;
    // Pointer and element count for the input, the same for the output, then the batch.
    // std::function hides whether a plan or an nd_plan does the work, so that one loop can test
    // both classes.
    std::function<void(const vrexpp::complex *, std::size_t, vrexpp::complex *, std::size_t,
                       const vrexpp::batch &)>
        out_of_place;
    std::function<void(vrexpp::complex *, std::size_t, const vrexpp::batch &)> in_place;
};

// For each subject and layout the test checks three things: the transforms match the reference at
// their positions, the elements between them keep their values, and an out-of-place run leaves its
// input alone.
TEST_F(CppApi, BatchesFollowTheirStridesAndDistances) {
    // The p plans work out of place and the q plans in place; a plan refuses the overload of the
    // other kind, so each subject needs both.
    const vrexpp::plan p12(12, direction::forward), q12(12, direction::forward, VREX_SAME_ARRAY);
    const vrexpp::plan p17(17, direction::backward), q17(17, direction::backward, VREX_SAME_ARRAY);
    const std::vector<int> shape = {3, 4};
    const vrexpp::nd_plan p34(shape, direction::forward),
        q34(shape, direction::forward, VREX_SAME_ARRAY);
    // The inner lambda copies dir, since it outlives the call that created it.
    const auto dft = [](int dir) { return [dir](const ldvec &x) { return ref::dft(x, dir); }; };
    // The lambdas hold the plans and the shape by reference, so the table must not outlive them.
    // The parameter packs forward whatever arguments the two function types of subject prescribe.
    const subject subjects[] = {
        {"size 12", 12, dft(-1), [&](auto... a) { p12.execute(a...); },
         [&](auto... a) { q12.execute(a...); }},
        {"size 17", 17, dft(+1), [&](auto... a) { p17.execute(a...); },
         [&](auto... a) { q17.execute(a...); }},
        {"shape 3x4", 12, [&](const ldvec &x) { return ref::separable(x, shape, -1); },
         [&](auto... a) { p34.execute(a...); }, [&](auto... a) { q34.execute(a...); }},
    };
    // Marks elements that no transform should write. It must differ from the 0.0 that the loops
    // below use to mark the positions that are reached.
    const vrexpp::complex sentinel(99.0, -99.0);
    for (const subject &s : subjects) {
        for (const layout_case &l : kLayouts) {
            SCOPED_TRACE(s.name + ", " + l.name);
            const vrexpp::batch b = l.at(s.elements);
            const int e = s.elements;

            const cvec in = random_data(extent(e, b.howmany, b.istride, b.idist), 3);
            cvec out(extent(e, b.howmany, b.ostride, b.odist), sentinel);
            // A map of the output: positions that belong to a transform are set to 0.0, and what
            // still holds the sentinel afterwards must be unchanged in out. For an empty batch
            // that is the whole array.
            cvec written(out.size(), sentinel);
            s.out_of_place(in.data(), in.size(), out.data(), out.size(), b);
            for (int t = 0; t < b.howmany; ++t) {
                const ldvec want = s.reference(gather(&in[t * b.idist], e, b.istride));
                EXPECT_LT(error_against(&out[t * b.odist], b.ostride, want), kTolerance) << t;
                for (int k = 0; k < e; ++k) written[t * b.odist + k * b.ostride] = 0.0;
            }
            for (std::size_t i = 0; i < out.size(); ++i)
                if (written[i] == sentinel) {
                    EXPECT_EQ(out[i], sentinel) << "written at " << i;
                }
            // Size and seed are those that produced the input, so the regenerated data equals it
            // bit for bit unless the execution wrote there.
            EXPECT_EQ(in, random_data(in.size(), 3)) << "the input changed";

            // Kept unchanged beside the working copy: the references are computed from it, and the
            // elements in the gaps are compared with it. The seed differs from that of the
            // out-of-place input.
            const cvec original = random_data(extent(e, b.howmany, b.istride, b.idist), 4);
            cvec data = original;
            s.in_place(data.data(), data.size(), b);
            cvec touched(data.size(), sentinel);
            // Results are looked for at the input stride and distance, because an in-place
            // transform returns its values to the positions they were read from. The output half
            // of the batch plays no part in this check.
            for (int t = 0; t < b.howmany; ++t) {
                const ldvec want = s.reference(gather(&original[t * b.idist], e, b.istride));
                EXPECT_LT(error_against(&data[t * b.idist], b.istride, want), kTolerance) << t;
                for (int k = 0; k < e; ++k) touched[t * b.idist + k * b.istride] = 0.0;
            }
            for (std::size_t i = 0; i < data.size(); ++i)
                if (touched[i] == sentinel) {
                    EXPECT_EQ(data[i], original[i]) << "changed at " << i;
                }
        }
    }
}

// Each call must throw, and its message must begin with the expected text. The plans are usable
// ones, apart from the empty plan, so an execution is refused for its arguments or for the kind of
// plan.
TEST_F(CppApi, RefusedArgumentsAreNamedInTheMessage) {
    const vrexpp::plan p(8, direction::forward);
    const vrexpp::plan q(8, direction::forward, VREX_SAME_ARRAY);
    const vrexpp::nd_plan r({2, 4}, direction::forward);
    const vrexpp::plan empty;
    // The plans p, q and r all transform 8 elements: shorter lacks exactly the last one, and both
    // has room for two transforms or for overlapping ranges within one array.
    cvec a(8), b(8), shorter(7), both(16);
    const struct {
        const char *what;
        std::function<void()> call;
        std::string message;
    } cases[] = {
        {"size 0", [] { vrexpp::plan(0, direction::forward); },
         "vrexpp::plan: size must be at least 1, got 0"},
        {"size -3", [] { vrexpp::plan(-3, direction::backward, VREX_BY_MEASUREMENT); },
         "vrexpp::plan: size must be at least 1, got -3"},
        {"direction 0", [] { vrexpp::plan(8, direction(0)); },
         "vrexpp::plan: direction must be forward (-1) or backward (+1), got 0"},
        {"direction 2", [] { vrexpp::plan(8, direction(2), VREX_BY_MEASUREMENT); },
         "vrexpp::plan: direction must be forward (-1) or backward (+1), got 2"},
        {"rank 0", [] { vrexpp::nd_plan({}, direction::forward); },
         "vrexpp::nd_plan: shape must have at least one dimension"},
        {"a size 0",
         [] {
             vrexpp::nd_plan({4, 0, 2}, direction::forward);
         },
         "vrexpp::nd_plan: shape[1] must be at least 1, got 0"},
        {"a size -4",
         [] {
             vrexpp::nd_plan({4, 4, -4}, direction::forward);
         },
         "vrexpp::nd_plan: shape[2] must be at least 1, got -4"},
        {"too many elements",
         [] {
             // 65536 * 32768 is 2147483648, one more than the largest int, so this is the smallest
             // product that must be refused.
             vrexpp::nd_plan({65536, 32768}, direction::forward);
         },
         "vrexpp::nd_plan: shape: the product of the sizes exceeds 2147483647"},
        {"nd direction",
         [] {
             vrexpp::nd_plan({4, 4}, direction(-2));
         },
         "vrexpp::nd_plan: direction must be forward (-1) or backward (+1), got -2"},
        {"short input", [&] { p.execute(shorter, b); },
         "vrexpp::plan::execute: in holds 7 elements; the transforms reach element 7"},
        {"short output", [&] { p.execute(a, shorter); },
         "vrexpp::plan::execute: out holds 7 elements; the transforms reach element 7"},
        {"short batch",
         [&] {
             // The input fits, since its last index is 1 * 8 + 7 = 15 of 16 elements. The output,
             // at distance 1, ends at index 1 * 1 + 7 = 8, one past its 8 elements, so only out
             // can be named.
             r.execute(both.data(), 16, b.data(), 8, {2, 1, 8, 1, 1});
         },
         "vrexpp::nd_plan::execute: out holds 8 elements; the transforms reach element 8"},
        {"short in place",
         [&] {
             // Two transforms at distance 4 end at index 1 * 4 + 7 = 11, beyond the 8 elements of
             // a.
             q.execute(a, {2, 1, 4});
         },
         "vrexpp::plan::execute: data holds 8 elements; the transforms reach element 11"},
        {"negative howmany", [&] { p.execute(a, b, {-1}); },
         "vrexpp::plan::execute: howmany must not be negative, got -1"},
        {"negative stride",
         [&] {
             // With stride -1 the eighth element lies at index -7, which gives the 7 in the
             // message.
             p.execute(a, b, {1, -1});
         },
         "vrexpp::plan::execute: in: the strides and distances reach 7 elements before its start"},
        {"null input", [&] { p.execute(nullptr, 8, b.data(), 8); },
         "vrexpp::plan::execute: in is null"},
        {"same array", [&] { p.execute(a, a); },
         "vrexpp::plan::execute: in and out overlap; an out-of-place plan needs separate arrays"},
        {"overlapping arrays", [&] { r.execute(both.data(), 16, both.data() + 4, 12); },
         "vrexpp::nd_plan::execute: in and out overlap"},
        {"two arrays in place", [&] { q.execute(a, b); },
         "vrexpp::plan::execute: the plan transforms in place; pass one array (data)"},
        {"one array out of place", [&] { p.execute(a); },
         "vrexpp::plan::execute: the plan is out of place; pass an input and an output array"},
        {"empty plan", [&] { empty.execute(a, b); },
         "vrexpp::plan::execute: the plan is empty (default-constructed or moved from)"},
        {"printing an empty plan", [&] { (void)vrexpp::nd_plan().to_string(); },
         "vrexpp::nd_plan::to_string: the plan is empty"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string m = message_of(c.call);
        // Compares the start of the message only, since several expected texts stop before the
        // full message does. A message shorter than the expected text fails too, as does the
        // placeholder for a call that threw nothing.
        EXPECT_EQ(m.compare(0, c.message.size(), c.message), 0) << m;
    }
    // A refused execution writes nothing.
    cvec untouched(8, 5.0);
    // The seven-element input is refused even though the output is large enough, and the check of
    // the bounds has to come before the first write for all eight values to stay 5.0.
    EXPECT_THROW(p.execute(shorter, untouched), vrexpp::error);
    EXPECT_EQ(untouched, cvec(8, 5.0));
}

TEST_F(CppApi, RefusedAllocationsBecomeExceptions) {
    // The first allocation of a measured plan is its scratch block, the first
    // of a multi-dimensional plan its record.
    const struct {
        const char *what;
        std::function<void()> call;
        std::string message;
    } cases[] = {
        {"plan", [] { vrexpp::plan(16, direction::forward, VREX_BY_MEASUREMENT); },
         "vrexpp::plan: could not plan size 16"},
        {"nd_plan",
         [] {
             vrexpp::nd_plan({4, 4}, direction::forward);
         },
         "vrexpp::nd_plan: could not plan the shape"},
        {"wisdom", [] { (void)vrexpp::export_wisdom(); },
         "vrexpp::export_wisdom: the allocation hook refused memory"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::string m;
        {
            // The refusal ends with this block, so the comparison and its possible failure report
            // run with allocation back to normal. The message is stored in m, declared outside, to
            // outlast the block.
            alloc::scope refuse(1);
            m = message_of(c.call);
        }
        EXPECT_EQ(m, c.message);
    }
}

// A copied plan would leave two owners destroying one handle. Moves that cannot throw let
// std::vector relocate plans as it grows and still keep its contents intact if growing fails.
static_assert(!std::is_copy_constructible_v<vrexpp::plan> &&
                  !std::is_copy_assignable_v<vrexpp::plan> &&
                  std::is_nothrow_move_constructible_v<vrexpp::plan> &&
                  std::is_nothrow_move_assignable_v<vrexpp::plan>,
              "a plan is move-only");
static_assert(!std::is_copy_constructible_v<vrexpp::nd_plan> &&
                  !std::is_copy_assignable_v<vrexpp::nd_plan> &&
                  std::is_nothrow_move_constructible_v<vrexpp::nd_plan> &&
                  std::is_nothrow_move_assignable_v<vrexpp::nd_plan>,
              "an nd_plan is move-only");

// Follows one handle through construction, assignment, self-assignment and reuse of a moved-from
// object. The pointer must stay the same, and the count of live plans shows that nothing was
// planned again or destroyed early.
TEST_F(CppApi, MovesHandOverTheOnePlan) {
    const cvec x = random_data(16, 9);
    const ldvec want = ref::dft(gather(x.data(), 16, 1), -1);
    cvec y(16);

    vrexpp::plan a(16, direction::forward);
    const vrex_plan handle = a.get();
    // Taken while a owns its plan, so that plan is included in the counts expected below.
    const int live = vrex_live_plans;
    vrexpp::plan b(std::move(a));
    EXPECT_FALSE(a);
    EXPECT_EQ(a.get(), nullptr);
    EXPECT_EQ(a.elements(), 0u);
    EXPECT_EQ(b.get(), handle);
    EXPECT_EQ(vrex_live_plans, live);
    b.execute(x, y);
    EXPECT_LT(error_against(y.data(), 1, want), kTolerance);

    vrexpp::plan c(8, direction::backward);
    EXPECT_EQ(vrex_live_plans, live + 1);
    c = std::move(b);  // c's own plan is destroyed
    EXPECT_EQ(vrex_live_plans, live);
    EXPECT_EQ(c.get(), handle);
    EXPECT_EQ(c.size(), 16);
    EXPECT_EQ(c.direction(), direction::forward);
    // The reference makes this a self-move without naming c on both sides. An assignment that
    // released its own plan before taking the other's would lose the handle here.
    vrexpp::plan &same = c;
    c = std::move(same);
    EXPECT_EQ(c.get(), handle);
    a = std::move(c);  // into a moved-from plan
    EXPECT_EQ(a.get(), handle);

    std::vector<vrexpp::plan> many;
    // Without a reserve the vector reallocates several times and moves its plans each time. The
    // count below is live + 12 because a still holds the first plan, while b and c are empty.
    for (int n = 1; n <= 12; ++n) many.emplace_back(n, direction::forward);  // moved on growth
    EXPECT_EQ(vrex_live_plans, live + 12);
    for (int n = 1; n <= 12; ++n) EXPECT_EQ(many[n - 1].size(), n);

    // e is default-constructed and owns nothing until the assignment; d must afterwards report
    // rank 0, the same state an empty plan has.
    vrexpp::nd_plan d({4, 8}, direction::forward), e;
    EXPECT_FALSE(e);
    e = std::move(d);
    EXPECT_FALSE(d);
    EXPECT_EQ(d.rank(), 0);
    EXPECT_EQ(e.shape(), (std::vector<int>{4, 8}));
    EXPECT_EQ(e.elements(), 32u);
}

TEST_F(CppApi, WisdomTravelsThroughStringsAndFiles) {
    const std::string one = "(VREX-2.1.3 (16 529 -1 0 1 1 0 353 0))";
    const std::string two = "(VREX-2.1.3 (16 529 -1 0 1 1 0 353 0) (8 529 1 0 1 1 0 188 0))";
    // SetUp left no wisdom, so the export must consist of this one entry, character for character.
    // After forgetting, only the header in its parentheses remains.
    vrexpp::import_wisdom(one);
    EXPECT_EQ(vrexpp::export_wisdom(), one);
    vrexpp::forget_wisdom();
    EXPECT_EQ(vrexpp::export_wisdom(), "(VREX-2.1.3)");

    // A writable array, not a pointer to a literal, because mkstemp replaces the X characters with
    // the name it chose.
    char path[] = "/tmp/vrex-cpp-wisdom.XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    // The stream takes over the descriptor, so the fclose below closes both and fd needs no close
    // of its own. The file must be closed before the import for the buffered text to be in it.
    FILE *f = fdopen(fd, "w");
    std::fputs((two + "\n").c_str(), f);
    std::fclose(f);
    vrexpp::import_wisdom_file(path);
    // This text belongs to the caller and goes back through vrex_free, whereas the C++ export
    // returns a string that manages itself.
    char *c_text = vrex_export_wisdom_to_string();
    EXPECT_EQ(vrexpp::export_wisdom(), c_text);
    vrex_free(c_text);
    EXPECT_NE(vrexpp::export_wisdom().find("(8 529 1 0 1 1 0 188 0)"), std::string::npos);

    f = std::fopen(path, "w");
    // The entry closes after three numbers where the accepted ones above have nine. Counting from
    // 0, its ')' is character 18, the offset expected in the message.
    std::fputs("(VREX-2.1.3 (1 2 3))", f);
    std::fclose(f);
    EXPECT_EQ(message_of([&] { vrexpp::import_wisdom_file(path); }),
              std::string("vrexpp::import_wisdom_file: ") + path +
                  ": malformed wisdom text: unexpected ')' at offset 18");
    // Besides tidying up, this sets up the next check: importing from a path that no longer exists
    // must report the system's error text.
    std::remove(path);
    EXPECT_EQ(message_of([&] { vrexpp::import_wisdom_file(path); }),
              std::string("vrexpp::import_wisdom_file: ") + path + ": No such file or directory");
}

TEST_F(CppApi, MalformedWisdomTextsSayWhatIsWrong) {
    // Offsets count from 0 at the start of the text. In the entry with a tenth number, that extra
    // 0 is character 37. The text with an embedded null is built with an explicit length of 13, as
    // it would otherwise end at the null.
    const struct {
        std::string text, message;
    } cases[] = {
        {"", "the text is empty"},
        {" \n\t", "the text is empty"},
        {"(VREX-2.1.2)", "wisdom of another version (this library reads VREX-2.1.3)"},
        {"  (VREX-3)", "wisdom of another version (this library reads VREX-2.1.3)"},
        {"(VREX-2.1.3 (16 529", "the text ends before its closing ')'"},
        {"(VREX-2.1.3 (16 +529 -1 0 1 1 0 353 0))",
         "malformed wisdom text: unexpected '+' at offset 16"},
        {"(VREX-2.1.3 (16 529 -1 0 1 1 0 353 0 0))",
         "malformed wisdom text: unexpected '0' at offset 37"},
        {std::string("(VREX-2.1.3\0)", 13), "malformed wisdom text: unexpected \\x00 at offset 11"},
        {"<VREX-2.1.3>", "malformed wisdom text: unexpected '<' at offset 0"},
        {"(VREX-2.1.3) x", "text after the closing ')': unexpected 'x' at offset 13"},
        {"(VREX-2.1.3)(VREX-2.1.3)", "text after the closing ')': unexpected '(' at offset 12"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(message_of([&] { vrexpp::import_wisdom(c.text); }),
                  "vrexpp::import_wisdom: " + c.message);
    }
    // White space before and after the parentheses is accepted, in contrast to the x and the
    // second group in the table above.
    EXPECT_EQ(message_of([] { vrexpp::import_wisdom(" (VREX-2.1.3)\n"); }), "(nothing thrown)");

    // Entries read before the fault stay, as with the C functions.
    vrexpp::forget_wisdom();
    // The text breaks off inside its second entry. An import is therefore not all or nothing: a
    // caller that catches the error may already have gained entries.
    EXPECT_THROW(vrexpp::import_wisdom("(VREX-2.1.3 (16 529 -1 0 1 1 0 353 0) (8"), vrexpp::error);
    EXPECT_EQ(vrexpp::export_wisdom(), "(VREX-2.1.3 (16 529 -1 0 1 1 0 353 0))");
}

// What the C printer writes to a stream.
template <class Handle>
std::string c_printout(void (*print)(FILE *, Handle), Handle h) {
    // The C printers write to a FILE, so the text takes a detour through a temporary file, which
    // disappears when closed. The rewind is required between writing and reading on the same
    // stream.
    FILE *f = std::tmpfile();
    print(f, h);
    std::rewind(f);
    std::string text;
    // c is an int so that EOF stays distinct from each possible byte value; the narrowing to char
    // happens only after the test.
    for (int c; (c = std::fgetc(f)) != EOF;) text += static_cast<char>(c);
    std::fclose(f);
    return text;
}

TEST_F(CppApi, PrintoutsAreThoseOfTheCLibrary) {
    const vrexpp::plan p(34, direction::forward);  // a Rader node and its convolution
    const vrexpp::nd_plan r({4, 8, 4}, direction::backward, VREX_SAME_ARRAY | VREX_ND_BUFFERED);
    const std::string p_text = p.to_string(), r_text = r.to_string();
    EXPECT_EQ(p_text, c_printout(vrex_fprint_plan, p.get()));
    EXPECT_EQ(r_text, c_printout(vrexnd_fprint_plan, r.get()));
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    // The cost that follows is left open.
    EXPECT_EQ(p_text.rfind("plan: (cost = ", 0), 0u) << p_text;
    EXPECT_NE(p_text.find("VREX_RADER 17"), std::string::npos) << p_text;
    EXPECT_EQ(r_text.rfind("plan for 4x8x4 transform:\n", 0), 0u) << r_text;
    std::ostringstream os;
    // The chained output must equal the two texts joined directly, so the operators may add no
    // separator or line break of their own.
    os << p << r;
    EXPECT_EQ(os.str(), p_text + r_text);
}

}  // namespace

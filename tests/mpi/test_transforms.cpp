// Distributed transforms against the long-double transform of the whole
// array, on 1 to 4 processes: extents that do not divide among the processes
// or are fewer than them, ranks 2 to 4, both distributions of the output,
// in place, odd and even real extents.
#include <gtest/gtest.h>

#include "cases.h"

namespace mpitest {
namespace {

constexpr double kTolerance = 1e-13;

std::vector<Case> all_cases() {
    const std::vector<Shape> complex_shapes = {{3, 5},    {1, 6},    {5, 3, 4},
                                               {2, 7, 3}, {7, 1, 4}, {4, 3, 2, 5}};
    // Odd and even last extents, and 1.
    const std::vector<Shape> real_shapes = {{5, 6},    {3, 7},    {2, 1},      {4, 3, 5},
                                            {2, 5, 6}, {6, 2, 1}, {3, 2, 2, 5}};
    std::vector<Case> cases = every_placement(complex_shapes, real_shapes);
    // Planned by measurement, with wisdom.
    const int measured = VREX_BY_MEASUREMENT | VREX_CONSULT_WISDOM;
    cases.push_back({Op::c2c_forward, {6, 5, 4}, false, false, measured});
    cases.push_back({Op::r2c, {5, 4, 6}, true, true, measured});
    cases.push_back({Op::c2r, {5, 4, 6}, true, false, measured});
    return cases;
}

TEST(Transforms, MatchTheWholeArraysReference) {
    for (const Case &c : all_cases()) {
        SCOPED_TRACE(::testing::Message() << c);
        const Outcome r = run_case(c, MPI_COMM_WORLD);
        EXPECT_EQ(r.status, 0);
        EXPECT_LE(r.deviation, kTolerance);
        EXPECT_TRUE(r.input_kept);
    }
}

TEST(Transforms, SameBitsForEveryThreadCount) {
    for (Op op : {Op::c2c_forward, Op::r2c, Op::c2r})
        for (bool transposed : {false, true}) {
            const Case c = {op, {12, 10, 16}, transposed, false};
            SCOPED_TRACE(::testing::Message() << c);
            const Outcome one = run_case(c, MPI_COMM_WORLD, 1);
            const Outcome many = run_case(c, MPI_COMM_WORLD, 3);
            const Outcome all = run_case(c, MPI_COMM_WORLD, 0);
            EXPECT_LE(one.deviation, kTolerance);
            EXPECT_TRUE(one.out == many.out);
            EXPECT_TRUE(one.out == all.out);
        }
}

// Forward then backward with 1/N gives the input back, with the transposed
// distribution in between or without, in place or not.
TEST(Transforms, RoundTripsReturnTheInput) {
    struct Trip {
        bool real;
        Shape shape;
        bool transposed, in_place;
    };
    const Trip trips[] = {{false, {6, 5, 4}, true, false}, {false, {3, 2, 5}, true, true},
                          {false, {5, 7}, false, true},    {true, {6, 5, 4}, true, false},
                          {true, {5, 3, 7}, true, true},   {true, {3, 6}, true, false},
                          {true, {7, 2, 3}, false, true}};
    for (const Trip &t : trips) {
        SCOPED_TRACE(::testing::Message()
                     << (t.real ? "r2c, c2r " : "c2c ") << t.shape[0] << "x" << t.shape[1]
                     << (t.transposed ? " transposed" : "") << (t.in_place ? " in place" : ""));
        const Shape cs = t.real ? half(t.shape) : t.shape;
        const std::vector<cld> x =
            slab(random_global(volume(t.shape), 7, t.real), t.shape[0], MPI_COMM_WORLD);
        const std::vector<double> in = doubles(x, t.real);
        // The middle: local part of the complex array in either distribution.
        const Rows mid_rows = my_rows(t.transposed ? cs[1] : cs[0], MPI_COMM_WORLD);
        const size_t mid = 2 * (size_t)(mid_rows.count * (volume(cs) / (cs[0] * cs[1])) *
                                        (t.transposed ? cs[0] : cs[1]));
        std::vector<double> a(std::max<size_t>({in.size(), mid, 2})), b = a;
        std::copy(in.begin(), in.end(), a.begin());
        const int flags = t.transposed ? VREX_MPI_TRANSPOSED : 0;
        const double inv = 1.0 / (double)volume(t.shape);
        double *middle = t.in_place ? a.data() : b.data();
        const Op fwd = t.real ? Op::r2c : Op::c2c_forward,
                 bwd = t.real ? Op::c2r : Op::c2c_backward;
        EXPECT_EQ(call(fwd, t.shape, a.data(), middle, 1.0, flags, 1, MPI_COMM_WORLD), 0);
        EXPECT_EQ(call(bwd, t.shape, middle, a.data(), inv, flags, 1, MPI_COMM_WORLD), 0);
        EXPECT_LE(deviation(a.data(), !t.real, x, largest(x)), kTolerance);
    }
}

}  // namespace
}  // namespace mpitest

// libvrexf_mpi (vrexf_mpi.h) on 1 to 4 processes: distributed float
// transforms against the long-double transform of the whole array (in both
// distributions, in place or not, extents that do not divide among the
// processes), the same bits for every thread count, and refusals on every
// process at once.
#include <gtest/gtest.h>

#include <cmath>

#include "cases.h"
#include "vrexf_mpi.h"

namespace mpitest {
namespace {

// The largest deviation over the largest magnitude of the whole result: the
// rounding of float (6e-8) grows with the depth log2 N of the transforms of
// these arrays of at most 210 points (8 levels), and the largest of the
// elements' errors is a few times their rms: 2e-6.
constexpr double kTolerance = 2e-6;

int call_single(Op op, const Shape &shape, const void *in, void *out, double scale, int flags,
                int nthreads, MPI_Comm comm) {
    const int rank = (int)shape.size();
    switch (op) {
        case Op::c2c_forward:
        case Op::c2c_backward:
            return vrexf_mpi_c2c(rank, shape.data(), (const vrexf_complex *)in,
                                 (vrexf_complex *)out,
                                 op == Op::c2c_forward ? VREXF_DIR_FORWARD : VREXF_DIR_BACKWARD,
                                 scale, flags, nthreads, comm);
        case Op::r2c:
            return vrexf_mpi_r2c(rank, shape.data(), (const float *)in, (vrexf_complex *)out, scale,
                                 flags, nthreads, comm);
        case Op::c2r:
            return vrexf_mpi_c2r(rank, shape.data(), (const vrexf_complex *)in, (float *)out, scale,
                                 flags, nthreads, comm);
    }
    return -1;
}

Outcome_of<float> run_single(const Case &c, int nthreads = 1) {
    return run_case_with<float>(c, MPI_COMM_WORLD, nthreads, 1, call_single);
}

TEST(SingleMpi, MatchTheWholeArraysReference) {
    const std::vector<Shape> complex_shapes = {{3, 5}, {5, 3, 4}, {7, 1, 4}, {4, 3, 2, 5}};
    const std::vector<Shape> real_shapes = {{5, 6}, {3, 7}, {2, 5, 6}, {6, 2, 1}, {3, 2, 5, 7}};
    for (const Case &c : every_placement(complex_shapes, real_shapes)) {
        SCOPED_TRACE(::testing::Message() << c);
        const Outcome_of<float> r = run_single(c);
        EXPECT_EQ(r.status, 0);
        EXPECT_LE(r.deviation, kTolerance);
        EXPECT_TRUE(r.input_kept);
    }
}

TEST(SingleMpi, SameBitsForEveryThreadCount) {
    for (Op op : {Op::c2c_forward, Op::r2c, Op::c2r})
        for (bool transposed : {false, true}) {
            const Case c = {op, {12, 10, 16}, transposed, false};
            SCOPED_TRACE(::testing::Message() << c);
            const Outcome_of<float> one = run_single(c, 1);
            const Outcome_of<float> many = run_single(c, 3);
            EXPECT_LE(one.deviation, 4 * kTolerance);  // 1920 points: 11 levels
            EXPECT_TRUE(one.out == many.out);
        }
}

// A bad argument on one process, or extents that differ between processes,
// make every process return -1 without writing.
TEST(SingleMpi, RefusalsOnEveryProcess) {
    int np, me;
    comm_info(MPI_COMM_WORLD, np, me);
    std::vector<float> in(64, 1.0f), out(64, NAN);
    const Shape shape = {4, 6};
    const Shape other = {4, me == np - 1 ? 8 : 6};
    vrexf_complex *cin = reinterpret_cast<vrexf_complex *>(in.data());
    vrexf_complex *cout = reinterpret_cast<vrexf_complex *>(out.data());
    EXPECT_EQ(vrexf_mpi_c2c(1, shape.data(), cin, cout, VREXF_DIR_FORWARD, 1, 0, 1, MPI_COMM_WORLD),
              -1);
    EXPECT_EQ(vrexf_mpi_c2c(2, shape.data(), cin, cout, me == 0 ? 0 : VREXF_DIR_FORWARD, 1, 0, 1,
                            MPI_COMM_WORLD),
              -1);
    EXPECT_EQ(vrexf_mpi_r2c(2, shape.data(), in.data(), cout, 1, 0, me == np - 1 ? -1 : 1,
                            MPI_COMM_WORLD),
              -1);
    if (np > 1) {
        EXPECT_EQ(vrexf_mpi_r2c(2, other.data(), in.data(), cout, 1, 0, 1, MPI_COMM_WORLD), -1);
    }
    EXPECT_EQ(vrexf_mpi_c2r(2, shape.data(), cin, out.data(), 1, 0, 1, MPI_COMM_NULL), -1);
    for (float f : out) EXPECT_TRUE(std::isnan(f));
    ptrdiff_t count = -1, start = -1;
    ASSERT_EQ(vrexf_mpi_local_rows(7, MPI_COMM_WORLD, &count, &start), 0);
    const Rows r = my_rows(7, MPI_COMM_WORLD);
    EXPECT_EQ(count, r.count);
    EXPECT_EQ(start, r.start);
}

}  // namespace
}  // namespace mpitest

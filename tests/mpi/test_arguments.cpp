// The split of rows, and refused calls: a bad or differing argument on one
// process makes every process return -1 without writing, without a hang.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>

#include "cases.h"

namespace mpitest {
namespace {

// These tests check how rows are shared out and how bad calls are turned down. The split test
// gathers every process's answer, so each process verifies the whole partition. The refusal test
// starts from one valid set of arguments, spoils it on a single process, and sends it through
// call_with, expecting the same refusal everywhere. Calls on MPI_COMM_WORLD are collective, so all
// processes must step through the loops in the same order.
TEST(LocalRows, SplitIsContiguousBalancedLargerFirst) {
    int np, me;
    comm_info(MPI_COMM_WORLD, np, me);
    for (ptrdiff_t n0 : {0, 1, 2, 3, 5, 7, 100, 1001}) {
        SCOPED_TRACE(n0);
        // Starts at -1, which no valid count or start can equal, so a value left unset fails the
        // checks below.
        ptrdiff_t mine[2] = {-1, -1};
        ASSERT_EQ(vrex_mpi_local_rows(n0, MPI_COMM_WORLD, &mine[0], &mine[1]), 0);
        std::vector<ptrdiff_t> all(2 * np);
        MPI_Allgather(mine, 2, MPI_AINT, all.data(), 2, MPI_AINT, MPI_COMM_WORLD);
        // End of the rows seen so far. With n0 = 5 on 3 processes the counts are 2, 2, 1 and the
        // starts 0, 2, 4, and next ends at 5; a gap or overlap breaks the equality.
        ptrdiff_t next = 0;
        for (int q = 0; q < np; ++q) {
            const ptrdiff_t count = all[2 * q], start = all[2 * q + 1];
            EXPECT_EQ(start, next);
            // n0 / P rows, and one more on the first n0 mod P processes.
            EXPECT_EQ(count, n0 / np + (q < n0 % np ? 1 : 0));
            next = start + count;
        }
        EXPECT_EQ(next, n0);
    }
    ptrdiff_t c, s;
    EXPECT_EQ(vrex_mpi_local_rows(-1, MPI_COMM_WORLD, &c, &s), -1);
    EXPECT_EQ(vrex_mpi_local_rows(4, MPI_COMM_WORLD, nullptr, &s), -1);
    EXPECT_EQ(vrex_mpi_local_rows(4, MPI_COMM_WORLD, &c, nullptr), -1);
    EXPECT_EQ(vrex_mpi_local_rows(4, MPI_COMM_NULL, &c, &s), -1);
}

// The arguments of one call, which a mutation changes on one process.
struct Args {
    Op op = Op::c2c_forward;
    int rank = 3;
    // Four extents although rank is 3, so that raising the rank to 4 on one process still reads a
    // valid extent.
    ptrdiff_t shape[4] = {2, 3, 4, 5};
    bool shape_null = false;
    int dir = VREX_DIR_FORWARD;
    int flags = 0;
    int nthreads = 1;
    bool in_null = false, out_null = false;
};

// For c2c the direction comes from a.dir, not from the operation, so that a bad direction can be
// passed. The real transforms take no direction and ignore it.
int call_with(const Args &a, double *in, double *out, MPI_Comm comm) {
    const ptrdiff_t *shape = a.shape_null ? nullptr : a.shape;
    const void *i = a.in_null ? nullptr : in;
    void *o = a.out_null ? nullptr : out;
    switch (a.op) {
        case Op::c2c_forward:
        case Op::c2c_backward:
            return vrex_mpi_c2c(a.rank, shape, (const vrex_complex *)i, (vrex_complex *)o, a.dir,
                                1.0, a.flags, a.nthreads, comm);
        case Op::r2c:
            return vrex_mpi_r2c(a.rank, shape, (const double *)i, (vrex_complex *)o, 1.0, a.flags,
                                a.nthreads, comm);
        case Op::c2r:
            return vrex_mpi_c2r(a.rank, shape, (const vrex_complex *)i, (double *)o, 1.0, a.flags,
                                a.nthreads, comm);
    }
    // Not -1, so an operation outside the enumerators could not pass for a refusal.
    return 0;
}

TEST(Refusals, OneProcessBadOrDifferentMakesAllRefuse) {
    struct Mutation {
        const char *what;
        bool differs;  // a difference between processes, not bad in itself
        std::function<void(Args &)> apply;
    };
    const Mutation mutations[] = {
        {"rank 1", false, [](Args &a) { a.rank = 1; }},
        {"shape NULL", false, [](Args &a) { a.shape_null = true; }},
        {"extent 0", false, [](Args &a) { a.shape[1] = 0; }},
        {"extent above INT_MAX", false, [](Args &a) { a.shape[2] = (ptrdiff_t)INT_MAX + 1; }},
        {"negative extent", false, [](Args &a) { a.shape[0] = -2; }},
        {"direction 0", false, [](Args &a) { a.dir = 0; }},
        {"direction 2", false, [](Args &a) { a.dir = 2; }},
        {"an in-place flag", false, [](Args &a) { a.flags = VREX_SAME_ARRAY; }},
        {"an unknown flag", false, [](Args &a) { a.flags = VREX_MPI_TRANSPOSED | 2; }},
        {"nthreads -1", false, [](Args &a) { a.nthreads = -1; }},
        {"in NULL", false, [](Args &a) { a.in_null = true; }},
        {"out NULL", false, [](Args &a) { a.out_null = true; }},
        {"another shape", true, [](Args &a) { a.shape[2] = 3; }},
        {"another rank", true, [](Args &a) { a.rank = 4; }},
        {"another direction", true, [](Args &a) { a.dir = VREX_DIR_BACKWARD; }},
        {"transposed on one", true, [](Args &a) { a.flags = VREX_MPI_TRANSPOSED; }},
        {"measuring on one", true, [](Args &a) { a.flags = VREX_BY_MEASUREMENT; }},
        {"another function", true, [](Args &a) { a.op = Op::r2c; }},
    };
    int np, me;
    comm_info(MPI_COMM_WORLD, np, me);
    // 2 rows: with 3 or more processes the last one, which gets the bad
    // argument, holds none.
    const int victim = np - 1;
    for (const Mutation &m : mutations) {
        // With one process there is nothing to differ from, and the changed arguments would form a
        // valid call. The test uses only np and the table, so all processes skip the same entries.
        if (m.differs && np == 1) continue;
        SCOPED_TRACE(m.what);
        // Fresh defaults on each pass, so mutations do not add up.
        Args args;
        if (me == victim) m.apply(args);
        // Room for the rank 4 mutation: 2 * 3 * 4 * 5 = 120 complex values, or 240 doubles. The
        // fill of -3 makes a write to the output visible.
        std::vector<double> in(2 * 2 * 3 * 4 * 5, 0.25), out(in.size(), -3.0);
        const std::vector<double> in0 = in, out0 = out;
        // Processes with good arguments expect -1 too, as they have to learn of the problem from
        // the one that differs.
        EXPECT_EQ(call_with(args, in.data(), out.data(), MPI_COMM_WORLD), -1);
        EXPECT_TRUE(in == in0);
        EXPECT_TRUE(out == out0);
    }
    // The communicator is still fine for a good call.
    std::vector<double> in(2 * 2 * 3 * 4, 0.25), out(in.size());
    // The unchanged shape has 2 * 3 * 4 = 24 complex values, so 48 doubles suffice even when one
    // process holds all the rows.
    EXPECT_EQ(call_with(Args{}, in.data(), out.data(), MPI_COMM_WORLD), 0);
}

TEST(Refusals, NullCommunicatorAtOnce) {
    std::vector<double> in(64, 1.0), out(64, 2.0);
    const ptrdiff_t shape[2] = {4, 4};
    EXPECT_EQ(vrex_mpi_c2c(2, shape, (const vrex_complex *)in.data(), (vrex_complex *)out.data(),
                           VREX_DIR_FORWARD, 1.0, 0, 1, MPI_COMM_NULL),
              -1);
    EXPECT_EQ(
        vrex_mpi_r2c(2, shape, in.data(), (vrex_complex *)out.data(), 1.0, 0, 1, MPI_COMM_NULL),
        -1);
    EXPECT_EQ(vrex_mpi_c2r(2, shape, (const vrex_complex *)in.data(), out.data(), 1.0, 0, 1,
                           MPI_COMM_NULL),
              -1);
    // The three calls share this output buffer, so one comparison covers them all.
    EXPECT_TRUE(out == std::vector<double>(64, 2.0));
}

}  // namespace
}  // namespace mpitest

// Disjoint communicators transform at the same time, each with its own
// process numbering (here the reverse of MPI_COMM_WORLD's).
#include <gtest/gtest.h>

#include "cases.h"

namespace mpitest {
namespace {

TEST(Communicators, TwoHalvesAtOnceInTheirOwnOrder) {
    int np, me;
    comm_info(MPI_COMM_WORLD, np, me);
    MPI_Comm half;
    MPI_Comm_split(MPI_COMM_WORLD, me % 2, np - me, &half);
    const Case cases[2] = {{Op::c2c_forward, {5, 3, 4}, false, false},
                           {Op::r2c, {3, 5, 6}, true, false}};
    const Case &c = cases[me % 2];
    SCOPED_TRACE(::testing::Message() << c);
    const Outcome r = run_case(c, half);
    EXPECT_EQ(r.status, 0);
    EXPECT_LE(r.deviation, 1e-13);
    MPI_Comm_free(&half);
}

}  // namespace
}  // namespace mpitest

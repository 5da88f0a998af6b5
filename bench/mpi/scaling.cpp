// Strong scaling of the distributed transforms: one n^3 transform over the
// processes of MPI_COMM_WORLD, its time split into the local transforms and
// the exchanges, beside a bare MPI_Alltoall of the volume one exchange moves.
//
//   mpirun -np P vrex_mpi_scaling c2c|r2c N [repeats] [w|v|both] [transposed]
//
// Prints one line per exchange method:
//   kind n P method output total local wait exchange exchanges bare
// with seconds per transform (each the slowest process's, of the fastest
// repetition): all of it, the local transforms, the wait for the others
// before the exchanges, the exchanges; `bare` is the seconds of one
// MPI_Alltoall of the volume of one exchange.
#include <mpi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "slab.h"
#include "transform.h"
#include "vrex_mpi.h"

namespace {

struct Times {
    double total = 1e300, local = 0, wait = 0, exchange = 0;
    int exchanges = 0;
};

double slowest(double t) {
    MPI_Allreduce(MPI_IN_PLACE, &t, 1, MPI_DOUBLE, MPI_MAX, MPI_COMM_WORLD);
    return t;
}

Times run(vrex_mpi::Kind kind, std::ptrdiff_t n, int repeats, vrex_mpi::Method method,
          bool transposed, void *in, void *out) {
    vrex_mpi::Request req = {
        kind, {n, n, n}, VREX_DIR_FORWARD, 1.0, transposed ? VREX_MPI_TRANSPOSED : 0, 1, in, out};
    vrex_mpi::Timing warm;
    vrex_mpi::transform(req, MPI_COMM_WORLD, method, &warm);  // plans
    Times best;
    for (int r = 0; r < repeats; ++r) {
        vrex_mpi::Timing t;
        MPI_Barrier(MPI_COMM_WORLD);
        const double t0 = MPI_Wtime();
        if (vrex_mpi::transform(req, MPI_COMM_WORLD, method, &t) != 0) {
            std::fprintf(stderr, "transform refused\n");
            MPI_Abort(MPI_COMM_WORLD, 1);
        }
        const double total = slowest(MPI_Wtime() - t0);
        const double local = slowest(t.local), wait = slowest(t.wait);
        const double exchange = slowest(t.exchange);
        if (total < best.total) best = {total, local, wait, exchange, t.exchanges};
    }
    return best;
}

// One MPI_Alltoall of `count` complex values to every process.
double bare_alltoall(std::ptrdiff_t count, int repeats) {
    int np;
    MPI_Comm_size(MPI_COMM_WORLD, &np);
    MPI_Datatype c;
    MPI_Type_contiguous(2, MPI_DOUBLE, &c);
    MPI_Type_commit(&c);
    std::vector<vrex_complex> a((size_t)(count * np), vrex_complex{1.0, 2.0}), b(a.size());
    MPI_Alltoall(a.data(), (int)count, c, b.data(), (int)count, c, MPI_COMM_WORLD);
    double best = 1e300;
    for (int r = 0; r < repeats; ++r) {
        MPI_Barrier(MPI_COMM_WORLD);
        const double t0 = MPI_Wtime();
        MPI_Alltoall(a.data(), (int)count, c, b.data(), (int)count, c, MPI_COMM_WORLD);
        best = std::min(best, slowest(MPI_Wtime() - t0));
    }
    MPI_Type_free(&c);
    return best;
}

}  // namespace

int main(int argc, char **argv) {
    MPI_Init(&argc, &argv);
    int np, me;
    MPI_Comm_size(MPI_COMM_WORLD, &np);
    MPI_Comm_rank(MPI_COMM_WORLD, &me);
    if (argc < 3) {
        if (me == 0)
            std::fprintf(stderr, "usage: %s c2c|r2c N [repeats] [w|v|both] [transposed]\n",
                         argv[0]);
        MPI_Finalize();
        return 2;
    }
    const bool real = std::strcmp(argv[1], "r2c") == 0;
    const std::ptrdiff_t n = std::atol(argv[2]);
    const int repeats = argc > 3 ? std::atoi(argv[3]) : 3;
    const std::string methods = argc > 4 ? argv[4] : "both";
    const bool transposed = argc > 5 && std::strcmp(argv[5], "transposed") == 0;

    const std::ptrdiff_t h = real ? n / 2 + 1 : n;
    const vrex_mpi::Rows rows = vrex_mpi::rows_of(n, np, me);
    const vrex_mpi::Rows cols = vrex_mpi::rows_of(n, np, me);
    const std::ptrdiff_t in_count = rows.count * n * n;
    const std::ptrdiff_t out_count = (transposed ? cols.count : rows.count) * n * h;
    std::vector<double> in((size_t)(real ? in_count : 2 * in_count));
    std::mt19937 gen(1 + me);
    std::uniform_real_distribution<double> u(-1, 1);
    for (double &x : in) x = u(gen);
    std::vector<vrex_complex> out((size_t)out_count);

    // The volume of one exchange: the whole complex array, spread evenly.
    const double bare = bare_alltoall(n * n * h / ((std::ptrdiff_t)np * np), repeats);
    for (const char *m : {"w", "v"}) {
        if (methods != "both" && methods != m) continue;
        const vrex_mpi::Method method =
            m[0] == 'w' ? vrex_mpi::Method::alltoallw : vrex_mpi::Method::alltoallv;
        const Times t = run(real ? vrex_mpi::Kind::r2c : vrex_mpi::Kind::c2c, n, repeats, method,
                            transposed, in.data(), out.data());
        if (me == 0)
            std::printf("%s %td %d alltoall%s %s %.4f %.4f %.4f %.4f %d %.4f\n", argv[1], n, np, m,
                        transposed ? "transposed" : "normal", t.total, t.local, t.wait, t.exchange,
                        t.exchanges, bare);
    }
    MPI_Finalize();
    return 0;
}

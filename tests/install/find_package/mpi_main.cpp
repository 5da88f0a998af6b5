// Includes vrex_mpi.h in C++ under -Wshadow -Wconversion -Werror (without
// defining anything first) and transforms a distributed 6 x 4 array whose
// only non-zero element is x[1][0] = 1: its forward transform is
// exp(-2 pi i k0 / 6) in every column. Every process checks its own rows.
#include <cmath>
#include <complex>
#include <cstdio>
#include <vector>

#include "vrex_mpi.h"

int main(int argc, char **argv) {
    MPI_Init(&argc, &argv);
    const ptrdiff_t shape[2] = {6, 4};
    ptrdiff_t rows = 0, first = 0;
    vrex_mpi_local_rows(shape[0], MPI_COMM_WORLD, &rows, &first);
    std::vector<vrex_complex> x(static_cast<size_t>(rows * shape[1]) + 1, vrex_complex{0.0, 0.0});
    std::vector<vrex_complex> y(x.size());
    if (first <= 1 && 1 < first + rows) x[static_cast<size_t>((1 - first) * shape[1])].re = 1.0;
    int status = vrex_mpi_c2c(2, shape, x.data(), y.data(), VREX_DIR_FORWARD, 1.0, VREX_BY_ESTIMATE,
                              1, MPI_COMM_WORLD);
    double worst = status == 0 ? 0.0 : 1.0;
    for (ptrdiff_t r = 0; r < rows; ++r)
        for (ptrdiff_t c = 0; c < shape[1]; ++c) {
            const vrex_complex v = y[static_cast<size_t>(r * shape[1] + c)];
            const std::complex<double> want =
                std::polar(1.0, -6.283185307179586 * static_cast<double>(first + r) / 6.0);
            worst = std::fmax(worst, std::abs(std::complex<double>(v.re, v.im) - want));
        }
    double all = 0.0;
    MPI_Allreduce(&worst, &all, 1, MPI_DOUBLE, MPI_MAX, MPI_COMM_WORLD);
    int me = 0;
    MPI_Comm_rank(MPI_COMM_WORLD, &me);
    if (me == 0) std::printf("C++ consumer of vrex::mpi: largest error %.1e\n", all);
    MPI_Finalize();
    return all < 1e-14 ? 0 : 1;
}

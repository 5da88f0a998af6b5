/* The x-derivative of a periodic function on a 3-D grid distributed over
 * the processes of MPI_COMM_WORLD, by spectral differentiation: a real
 * forward transform that leaves its output transposed (no second exchange),
 * a multiplication by i kx, and the backward transform from that transposed
 * distribution back to slabs of x. Each process checks its slab against the
 * exact derivative; the program fails when any is off.
 *
 *   mpirun -np 4 ./vrex_mpi_demo
 */
#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include "vrex_mpi.h"

enum { N0 = 48, N1 = 40, N2 = 36, H2 = N2 / 2 + 1 };

static const double two_pi = 6.283185307179586;

static double f(double x, double y, double z) {
    return sin(2 * x) * cos(y) + cos(3 * x) * sin(2 * z) + 0.5 * sin(y + z);
}

static double dfdx(double x, double y, double z) {
    return 2 * cos(2 * x) * cos(y) - 3 * sin(3 * x) * sin(2 * z);
}

int main(int argc, char **argv) {
    MPI_Init(&argc, &argv);
    int me, np;
    MPI_Comm_rank(MPI_COMM_WORLD, &me);
    MPI_Comm_size(MPI_COMM_WORLD, &np);

    /* Rows of x for the real array; rows of y for the transposed spectrum. */
    ptrdiff_t nx, x0, ny, y0;
    vrex_mpi_local_rows(N0, MPI_COMM_WORLD, &nx, &x0);
    vrex_mpi_local_rows(N1, MPI_COMM_WORLD, &ny, &y0);
    const ptrdiff_t shape[3] = {N0, N1, N2};
    double *u = malloc(sizeof(double) * (size_t)(nx * N1 * N2 + 1));
    vrex_complex *spectrum = malloc(sizeof(vrex_complex) * (size_t)(ny * N0 * H2 + 1));
    if (!u || !spectrum) MPI_Abort(MPI_COMM_WORLD, 1);

    for (ptrdiff_t i = 0; i < nx; ++i)
        for (ptrdiff_t j = 0; j < N1; ++j)
            for (ptrdiff_t k = 0; k < N2; ++k)
                u[(i * N1 + j) * N2 + k] =
                    f(two_pi * (double)(x0 + i) / N0, two_pi * j / N1, two_pi * k / N2);

    /* Forward, normalised here: spectrum[(j, i, k)] for this process's y rows j. */
    int rc = vrex_mpi_r2c(3, shape, u, spectrum, 1.0 / (N0 * N1 * N2), VREX_MPI_TRANSPOSED, 1,
                          MPI_COMM_WORLD);
    /* Times i kx; x is axis 1 of the transposed array. The Nyquist mode of
     * an even extent has no derivative of its own and is dropped. */
    for (ptrdiff_t j = 0; j < ny; ++j)
        for (ptrdiff_t i = 0; i < N0; ++i) {
            const double kx = 2 * i == N0 ? 0.0 : (double)(2 * i < N0 ? i : i - N0);
            for (ptrdiff_t k = 0; k < H2; ++k) {
                vrex_complex *c = &spectrum[(j * N0 + i) * H2 + k];
                const double re = c->re;
                c->re = -kx * c->im;
                c->im = kx * re;
            }
        }
    rc |= vrex_mpi_c2r(3, shape, spectrum, u, 1.0, VREX_MPI_TRANSPOSED, 1, MPI_COMM_WORLD);

    double worst = 0;
    for (ptrdiff_t i = 0; i < nx; ++i)
        for (ptrdiff_t j = 0; j < N1; ++j)
            for (ptrdiff_t k = 0; k < N2; ++k) {
                const double exact =
                    dfdx(two_pi * (double)(x0 + i) / N0, two_pi * j / N1, two_pi * k / N2);
                worst = fmax(worst, fabs(u[(i * N1 + j) * N2 + k] - exact));
            }
    MPI_Allreduce(MPI_IN_PLACE, &worst, 1, MPI_DOUBLE, MPI_MAX, MPI_COMM_WORLD);
    const int ok = rc == 0 && worst < 1e-11;
    if (me == 0)
        printf("d/dx on a %dx%dx%d grid over %d processes: largest error %.2e (%s)\n", N0, N1, N2,
               np, worst, ok ? "ok" : "WRONG");
    free(u);
    free(spectrum);
    MPI_Finalize();
    return ok ? 0 : 1;
}

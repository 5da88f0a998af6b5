/* A program of both installed array libraries: the same 2-D real array
 * through r2c in single precision (libvrexf_array) and in double precision
 * (libvrex_array); the float spectrum must be within float rounding of the
 * double one, and c2r scaled by 1/(rows*cols) must give the data back. */
#include <math.h>
#include <stdio.h>

#include "vrex_array.h"
#include "vrexf_array.h"

enum { ROWS = 12, COLS = 20, HALF = COLS / 2 + 1 };

int main(void) {
    static float xf[ROWS * COLS], backf[ROWS * COLS];
    static double xd[ROWS * COLS];
    static vrexf_complex yf[ROWS * HALF];
    static vrex_complex yd[ROWS * HALF];
    for (int j = 0; j < ROWS * COLS; ++j) {
        xf[j] = (float)(sin(0.37 * j) + 0.125 * (j % 7));
        xd[j] = xf[j];
    }
    const ptrdiff_t shape[] = {ROWS, COLS};
    const int axes[] = {0, 1};
    if (vrexf_array_r2c(2, shape, xf, NULL, yf, NULL, 2, axes, 1.0, 0, 2) != 0 ||
        vrex_array_r2c(2, shape, xd, NULL, yd, NULL, 2, axes, 1.0, 0, 2) != 0 ||
        vrexf_array_c2r(2, shape, yf, NULL, backf, NULL, 2, axes, 1.0 / (ROWS * COLS), 0, 2) != 0)
        return 1;
    double err = 0, norm = 0, worst = 0;
    for (int k = 0; k < ROWS * HALF; ++k) {
        const double dr = yf[k].re - yd[k].re, di = yf[k].im - yd[k].im;
        err += dr * dr + di * di;
        norm += yd[k].re * yd[k].re + yd[k].im * yd[k].im;
    }
    for (int j = 0; j < ROWS * COLS; ++j) worst = fmax(worst, fabs(backf[j] - xf[j]));
    const double rel = sqrt(err / norm);
    printf(
        "vrexf_array: %dx%d r2c, rms relative difference from double %.2e; "
        "round trip within %.2e\n",
        ROWS, COLS, rel, worst);
    return rel < 1e-6 && worst < 1e-5 ? 0 : 1;
}

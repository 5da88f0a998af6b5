/* Low-pass filtering of a real image with the array layer: a smooth image
 * spoiled by fine stripes goes through r2c, every frequency above a cutoff
 * is cleared, and c2r (scaled by 1/(rows*cols)) gives the smooth image back.
 * The program checks its own result and exits with status 1 when it is off. */
#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include "vrex_array.h"

enum { ROWS = 120, COLS = 200, HALF = COLS / 2 + 1, CUTOFF = 10 };

static double smooth(int r, int c) {
    const double pi = 3.14159265358979323846;
    return 1.0 + 0.5 * cos(2 * pi * 3 * r / ROWS) * sin(2 * pi * 2 * c / COLS) +
           0.25 * cos(2 * pi * (4.0 * r / ROWS + 5.0 * c / COLS));
}

int main(void) {
    double *image = malloc(sizeof(double) * ROWS * COLS);
    double *filtered = malloc(sizeof(double) * ROWS * COLS);
    vrex_complex *spectrum = malloc(sizeof(vrex_complex) * ROWS * HALF);
    if (!image || !filtered || !spectrum) return 1;
    for (int r = 0; r < ROWS; ++r)
        for (int c = 0; c < COLS; ++c) /* stripes at the highest frequencies */
            image[r * COLS + c] = smooth(r, c) + 0.3 * ((r + c) % 2 ? 1 : -1) + 0.2 * (c % 2);

    const ptrdiff_t shape[2] = {ROWS, COLS};
    const int axes[2] = {0, 1};
    if (vrex_array_r2c(2, shape, image, NULL, spectrum, NULL, 2, axes, 1.0, VREX_BY_ESTIMATE, 0)) {
        fprintf(stderr, "r2c refused\n");
        return 1;
    }
    for (int r = 0; r < ROWS; ++r) {
        const int fr = r <= ROWS / 2 ? r : ROWS - r; /* the row frequency */
        for (int c = 0; c < HALF; ++c)
            if (fr > CUTOFF || c > CUTOFF)
                spectrum[r * HALF + c].re = spectrum[r * HALF + c].im = 0;
    }
    if (vrex_array_c2r(2, shape, spectrum, NULL, filtered, NULL, 2, axes, 1.0 / (ROWS * COLS),
                       VREX_BY_ESTIMATE, 0)) {
        fprintf(stderr, "c2r refused\n");
        return 1;
    }

    /* The stripes' mean (0.1) survives as the constant term. */
    double worst = 0;
    for (int r = 0; r < ROWS; ++r)
        for (int c = 0; c < COLS; ++c) {
            const double e = fabs(filtered[r * COLS + c] - (smooth(r, c) + 0.1));
            if (e > worst) worst = e;
        }
    printf("low-pass filtered a %d x %d image: largest deviation from the smooth image %.2e\n",
           ROWS, COLS, worst);
    free(image);
    free(filtered);
    free(spectrum);
    vrex_array_forget_plans();
    return worst < 1e-12 ? 0 : 1;
}

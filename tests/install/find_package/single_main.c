/* A program of the installed single-precision library, with the double one
 * in the same process: a float transform of 100 points, checked against a
 * direct DFT in double, and both libraries' sizes of the real type. */
#include <math.h>
#include <stdio.h>

#include "vrex.h"
#include "vrexf.h"

int main(void) {
    enum { n = 100 };
    static vrexf_complex x[n], y[n];
    for (int j = 0; j < n; ++j) {
        x[j].re = (float)cos(0.3 * j) + 0.25f;
        x[j].im = (float)sin(0.7 * j * j);
    }
    vrexf_plan plan = vrexf_create_plan(n, VREXF_DIR_FORWARD, VREXF_BY_ESTIMATE);
    if (!plan) return 1;
    vrexf_one(plan, x, y);
    vrexf_destroy_plan(plan);

    double err = 0, norm = 0;
    for (int k = 0; k < n; ++k) {
        double re = 0, im = 0;
        for (int j = 0; j < n; ++j) {
            const double a = -6.283185307179586 * (double)((j * k) % n) / n;
            re += x[j].re * cos(a) - x[j].im * sin(a);
            im += x[j].re * sin(a) + x[j].im * cos(a);
        }
        err += (y[k].re - re) * (y[k].re - re) + (y[k].im - im) * (y[k].im - im);
        norm += re * re + im * im;
    }
    const double rel = sqrt(err / norm);
    printf("vrexf: n = %d, rms relative error %.2e; real types of %d and %d bytes\n", n, rel,
           vrexf_sizeof_vrexf_real(), vrex_sizeof_vrex_real());
    vrexf_check_memory_leaks();
    return rel < 1e-6 && vrexf_sizeof_vrexf_real() == 4 && vrex_sizeof_vrex_real() == 8 ? 0 : 1;
}

/* Batched transforms with strides. A recording of four channels is stored
 * interleaved: sample t of channel c is data[t * 4 + c]. One call of vrex
 * transforms every channel (input stride 4, distance 1) into a contiguous
 * spectrum per channel (output stride 1, distance n); a second call, with an
 * in-place plan, transforms the spectra back where they are. Each spectrum is
 * checked against a direct DFT, and the round trip must give n times the
 * recording. */
#include <math.h>
#include <stdio.h>

#include "vrex.h"

enum { n = 48, channels = 4 };

/* The direct DFT of n elements at stride s, with exactly reduced angles. */
static void direct_dft(const vrex_complex *x, int s, int dir, vrex_complex *y) {
    const double two_pi = 6.283185307179586;
    for (int k = 0; k < n; ++k) {
        double re = 0.0, im = 0.0;
        for (int j = 0; j < n; ++j) {
            const double a = dir * two_pi * ((j * k) % n) / n;
            re += x[j * s].re * cos(a) - x[j * s].im * sin(a);
            im += x[j * s].re * sin(a) + x[j * s].im * cos(a);
        }
        y[k].re = re;
        y[k].im = im;
    }
}

int main(void) {
    static vrex_complex data[n * channels], spectra[channels * n], want[n];
    for (int t = 0; t < n; ++t)
        for (int c = 0; c < channels; ++c) {
            data[t * channels + c].re = sin(0.1 * (c + 1) * t) + 0.25 * c;
            data[t * channels + c].im = cos(0.05 * t * t) / (c + 1);
        }

    vrex_plan forward = vrex_create_plan(n, VREX_DIR_FORWARD, VREX_BY_ESTIMATE);
    vrex_plan backward = vrex_create_plan(n, VREX_DIR_BACKWARD, VREX_SAME_ARRAY);
    if (!forward || !backward) return 1;

    /* howmany, in, istride, idist, out, ostride, odist */
    vrex(forward, channels, data, channels, 1, spectra, 1, n);
    double worst = 0.0;
    for (int c = 0; c < channels; ++c) {
        direct_dft(data + c, channels, VREX_DIR_FORWARD, want);
        for (int k = 0; k < n; ++k) {
            const double e =
                hypot(spectra[c * n + k].re - want[k].re, spectra[c * n + k].im - want[k].im);
            worst = e > worst ? e : worst;
        }
    }
    printf("largest difference from the direct DFT: %.2e\n", worst);

    /* In place: the output arguments are unused (null asks vrex for scratch). */
    vrex(backward, channels, spectra, 1, n, NULL, 0, 0);
    double round_trip = 0.0;
    for (int c = 0; c < channels; ++c)
        for (int t = 0; t < n; ++t) {
            const vrex_complex a = spectra[c * n + t], b = data[t * channels + c];
            const double e = hypot(a.re / n - b.re, a.im / n - b.im);
            round_trip = e > round_trip ? e : round_trip;
        }
    printf("largest round-trip difference: %.2e\n", round_trip);

    vrex_destroy_plan(forward);
    vrex_destroy_plan(backward);
    vrex_check_memory_leaks();
    return worst < 1e-12 && round_trip < 1e-14 ? 0 : 1;
}

/* The spectrum of a sampled signal: two tones, 440 Hz and 1248 Hz, sampled at
 * 8000 Hz. One forward transform of 1000 samples splits the band into bins of
 * 8 Hz; the two strongest bins must be the two tones, with their amplitudes,
 * and the transform must keep the signal's energy (Parseval's theorem). */
#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include "vrex.h"

int main(void) {
    enum { n = 1000 };
    const double rate = 8000.0, two_pi = 6.283185307179586;
    const double hz[2] = {440.0, 1248.0}, amplitude[2] = {1.0, 0.5};
    static vrex_complex x[n], y[n];
    for (int j = 0; j < n; ++j) {
        const double t = j / rate;
        x[j].re = amplitude[0] * cos(two_pi * hz[0] * t) + amplitude[1] * sin(two_pi * hz[1] * t);
        x[j].im = 0.0;
    }

    vrex_plan plan = vrex_create_plan(n, VREX_DIR_FORWARD, VREX_BY_ESTIMATE);
    if (!plan) return 1;
    vrex_one(plan, x, y);
    vrex_destroy_plan(plan);

    /* The one-sided amplitude spectrum is 2 |y[k]| / n for 0 < k < n / 2. */
    int peak[2] = {1, 1};
    double peak_amplitude[2] = {0.0, 0.0}, energy_x = 0.0, energy_y = 0.0;
    for (int k = 1; k < n / 2; ++k) {
        const double a = 2.0 * hypot(y[k].re, y[k].im) / n;
        const int slot = a > peak_amplitude[0] ? 0 : a > peak_amplitude[1] ? 1 : 2;
        if (slot == 0) peak[1] = peak[0], peak_amplitude[1] = peak_amplitude[0];
        if (slot < 2) peak[slot] = k, peak_amplitude[slot] = a;
    }
    for (int k = 0; k < n; ++k) {
        energy_x += x[k].re * x[k].re + x[k].im * x[k].im;
        energy_y += y[k].re * y[k].re + y[k].im * y[k].im;
    }

    int ok = fabs(energy_y / n - energy_x) <= 1e-12 * energy_x;
    for (int s = 0; s < 2; ++s) {
        const double found = peak[s] * rate / n;
        printf("%7.1f Hz  amplitude %.6f\n", found, peak_amplitude[s]);
        ok = ok && found == hz[s] && fabs(peak_amplitude[s] - amplitude[s]) < 1e-12;
    }
    printf("energy: %.9f in the signal, %.9f in the spectrum / n\n", energy_x, energy_y / n);
    vrex_check_memory_leaks();
    return ok ? 0 : 1;
}

/*
 * vrex demonstration: plan a transform by measurement with wisdom, find the
 * sinusoids hidden in a noisy signal, check the result against a direct DFT,
 * time the transform and keep the wisdom for the next run.
 *
 *   vrex_demo [n]        (default n = 1000)
 *
 * The wisdom lives in the file vrex_demo.wisdom in the current directory; run
 * the program twice to see planning from wisdom take no time at all.
 */
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "vrex.h"

static const char *wisdom_file = "vrex_demo.wisdom";

static double now(void) {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (double)ts.tv_sec + 1e-9 * (double)ts.tv_nsec;
}

/* A small deterministic generator, so that every run sees the same noise. */
static double noise(unsigned long long *state) {
    *state = *state * 6364136223846793005ULL + 1442695040888963407ULL;
    return (double)(*state >> 11) / 9007199254740992.0 - 0.5;
}

int main(int argc, char **argv) {
    const double two_pi = 6.283185307179586;
    int n = argc > 1 ? atoi(argv[1]) : 1000;
    if (n < 8) {
        fprintf(stderr, "usage: %s [n >= 8]\n", argv[0]);
        return 2;
    }

    /* 1. Wisdom from an earlier run, if there is any. */
    FILE *f = fopen(wisdom_file, "r");
    if (f) {
        int ok = vrex_import_wisdom_from_file(f);
        fclose(f);
        printf("wisdom: %s %s\n", ok == 0 ? "imported from" : "could not read", wisdom_file);
    } else {
        printf("wisdom: no %s yet; planning by measurement (this takes a while)\n", wisdom_file);
    }

    /* 2. Plan by measurement, consulting and recording wisdom. */
    double t0 = now();
    vrex_plan plan =
        vrex_create_plan(n, VREX_DIR_FORWARD, VREX_BY_MEASUREMENT | VREX_CONSULT_WISDOM);
    double planning = now() - t0;
    if (!plan) {
        fprintf(stderr, "could not plan size %d\n", n);
        return 1;
    }
    printf("planned n = %d in %.3f s; the plan:\n", n, planning);
    vrex_print_plan(plan);

    /* 3. A signal: three sinusoids (at bins n/20, n/8 and n/3) in noise. */
    const int bins[3] = {n / 20, n / 8, n / 3};
    const double amps[3] = {1.0, 0.5, 0.25};
    vrex_complex *x = malloc(sizeof *x * (size_t)n), *y = malloc(sizeof *y * (size_t)n);
    unsigned long long seed = 12345;
    for (int j = 0; j < n; ++j) {
        double re = 0.0;
        for (int s = 0; s < 3; ++s) re += amps[s] * cos(two_pi * bins[s] * j / n);
        x[j].re = re + 0.2 * noise(&seed);
        x[j].im = 0.2 * noise(&seed);
    }
    vrex_one(plan, x, y);

    /* 4. The strongest bins of the first half of the spectrum. */
    printf("strongest frequencies (bin: amplitude):\n");
    char *taken = calloc((size_t)n, 1);
    for (int s = 0; s < 3; ++s) {
        int best = 1;
        double best_mag = -1.0;
        for (int k = 1; k < n / 2; ++k) {
            double mag = hypot(y[k].re, y[k].im);
            if (!taken[k] && mag > best_mag) best_mag = mag, best = k;
        }
        taken[best] = 1;
        printf("  bin %5d: %.3f (planted: bin %d, %.3f)\n", best, 2.0 * best_mag / n, bins[s],
               amps[s]);
    }

    /* 5. Check against a direct DFT in long double. */
    long double err = 0.0L, norm = 0.0L;
    for (int k = 0; k < n; ++k) {
        long double re = 0.0L, im = 0.0L;
        for (int j = 0; j < n; ++j) {
            long double a = 6.283185307179586476925L * (long double)((long long)j * k % n) / n;
            re += x[j].re * cosl(a) + x[j].im * sinl(a);
            im += x[j].im * cosl(a) - x[j].re * sinl(a);
        }
        err += (y[k].re - re) * (y[k].re - re) + (y[k].im - im) * (y[k].im - im);
        norm += re * re + im * im;
    }
    printf("rms relative error against a direct DFT: %.2e\n", (double)sqrtl(err / norm));

    /* 6. Time per transform. */
    int reps = 1;
    double elapsed = 0.0;
    while (elapsed < 0.2) {
        reps *= 2;
        t0 = now();
        for (int r = 0; r < reps; ++r) vrex_one(plan, x, y);
        elapsed = now() - t0;
    }
    double per = elapsed / reps;
    printf("time per transform: %.3f us (%.2f Gflops-equivalent)\n", per * 1e6,
           5.0 * n * log2((double)n) / (per * 1e9));

    /* 7. Keep the wisdom for the next run. */
    f = fopen(wisdom_file, "w");
    if (f) {
        vrex_export_wisdom_to_file(f);
        fclose(f);
    }
    char *text = vrex_export_wisdom_to_string();
    if (text) {
        printf("wisdom written to %s: %s\n", wisdom_file, text);
        vrex_free(text);
    }

    vrex_destroy_plan(plan);
    free(taken);
    free(x);
    free(y);
    vrex_check_memory_leaks();
    return 0;
}

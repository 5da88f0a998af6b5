// measure_runtime: the one timing loop of the planners.
#ifndef VREX_PLANNER_MEASURE_H
#define VREX_PLANNER_MEASURE_H

#include "vrex.h"

// Runs the transform being timed once; context is the caller's.
typedef void (*measure_action)(void *context);

constexpr int measure_attempts = 4;              // timed repetitions of one batch
constexpr double measure_pass_budget = 2.0;      // seconds; a pass stops once past it
constexpr double measure_min_batch_time = 0.05;  // seconds; shorter best doubles the batch
constexpr double measure_start_best = 1.0e10;    // seconds; initial best attempt

// Seconds per run of action(context). Before every pass the count elements
// in[0], in[istride], ..., in[(count-1)*istride] are set to zero; the action
// may write whatever it likes. Batches of 1, 2, 4, ... runs are timed until the
// best of up to four attempts lasts at least 0.05 s; that best divided by the
// batch is the result.
double measure_runtime(vrex_complex *in, int istride, int count, measure_action action,
                       void *context);

#endif

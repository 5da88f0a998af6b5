// Printouts of multi-dimensional plans: the shape, the execution scheme, then
// the plan of every dimension, or which earlier dimension's plan it shares.
#include <cstdio>

#include "nd/nd_plan.h"

void vrexnd_fprint_plan(FILE *stream, vrexnd_plan plan) {
    if (!stream || !plan) return;
    std::fprintf(stream, "plan for ");
    for (int i = 0; i < plan->rank; ++i) std::fprintf(stream, "%s%d", i ? "x" : "", plan->sizes[i]);
    std::fprintf(stream, " transform:\n");
    if (plan->buffer_count > 0) {
        std::fprintf(stream, "  -- using buffered transforms (%d buffers)\n", plan->buffer_count);
    } else {
        std::fprintf(stream, "  -- using unbuffered transform\n");
    }
    for (int i = 0; i < plan->rank; ++i) {
        std::fprintf(stream, "* dimension %d (size %d) ", i, plan->sizes[i]);
        int same = i - 1;
        while (same >= 0 && plan->dim_plans[same] != plan->dim_plans[i]) --same;
        if (same >= 0) {
            std::fprintf(stream, "plan is same as dimension %d plan.\n", same);
        } else {
            vrex_fprint_plan(stream, plan->dim_plans[i]);
        }
    }
}

void vrexnd_print_plan(vrexnd_plan plan) { vrexnd_fprint_plan(stdout, plan); }

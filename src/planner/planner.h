// The one-dimensional planner: the cheapest plan for a size, direction and
// flags, by estimate or by measurement, reusing and recording wisdom.
#ifndef VREX_PLANNER_PLANNER_H
#define VREX_PLANNER_PLANNER_H

#include "plans/plan.h"
#include "vrex.h"

// One planning problem. Sub-problems share everything but n.
struct plan_problem_args {
    plan_record **table;  // the plan_table of the current top-level call
    int n;
    int dir;
    int flags;  // the caller's flags with VREX_NO_VECTOR_RECURSION added
    int vector_size;
    vrex_complex *in;  // arrays and strides used only to measure costs
    int istride;
    vrex_complex *out;
    int ostride;
};

// The plan of the problem, with one reference for the caller.
plan_record *plan_problem(const plan_problem_args &pb);
// A plan rebuilt from a remembered NOTW or TWIDDLE decision, or null.
plan_record *plan_from_wisdom(const plan_problem_args &pb);
// The cheapest candidate, with one reference for the caller.
plan_record *search_plans(const plan_problem_args &pb);
// Costs the candidate, shows it to the plan hook and keeps the cheaper plan.
plan_record *evaluate_candidate(plan_record *candidate, plan_record *best,
                                const plan_problem_args &pb);
// The plan kept of the two; on equal cost the candidate. Drops the other.
plan_record *cheaper_plan(plan_record *candidate, plan_record *best);
double estimate_node_cost(const plan_node *node);
int smallest_factor(int m);

plan_record *plan_table_lookup(plan_record *table, int n, int flags, int vector_size);
void plan_table_insert(plan_record **table, plan_record *plan);
void plan_table_release(plan_record **table);

#endif

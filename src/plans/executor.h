// The one-dimensional executor: walks a plan's node chain.
#ifndef VREX_PLANS_EXECUTOR_H
#define VREX_PLANS_EXECUTOR_H

#include "plans/plan.h"
#include "vrex.h"

// Writes the transform of the n elements in[k*istride] to out[k*ostride]
// along the chain starting at node. in and out must not overlap unless node
// is a leaf. A node of a kind other than 0 to 3 is fatal:
// "BUG in executor: invalid plan\n".
void execute_node(int n, const vrex_complex *in, vrex_complex *out, const plan_node *node,
                  int istride, int ostride);

// dst[k*stride] = src[k] for k = 0 .. n-1.
void copy_to_strided(int n, const vrex_complex *src, int stride, vrex_complex *dst);

#endif

// Large transforms in two passes over the data. A twiddle chain r1 r2 ... rL
// over a sub-plan of size n1 = n / (r1 ... rL) computes n2 = r1 ... rL
// sub-transforms of the decimated input x[j2 + n2 j1], then L twiddle steps
// that each sweep the whole output. Those steps only ever combine elements
// of one residue class k1 modulo n1 (a column of the output seen as n2 rows
// of n1), so they can run column block by column block: every block of
// columns is gathered into a buffer that fits the caches, all L steps run
// there with the nodes' own codelets and factors, and the block goes back.
// Together with sub-transforms that read gathered columns of the input, the
// transform reads and writes its data about twice, whatever L is. The
// arithmetic is the chain's own, step for step: the results are those of the
// ordinary walk.
#ifndef VREX_PLANS_SPLIT_WALK_H
#define VREX_PLANS_SPLIT_WALK_H

#include <cstddef>

#include "plans/plan.h"
#include "vrex.h"

// From this size on the walk pays: below, the ordinary walk was as fast.
constexpr int split_min_n = 1 << 18;

// Whether a transform of size n along the chain at root walks in two passes
// (never below split_min_n).
bool walks_split(int n, const plan_node *root);

// The elements of work that execute_split needs.
size_t split_work_length(int n, const plan_node *root);

// The transform of in[k*istride] into out[k*ostride] (in and out must not
// overlap) for a chain walks_split accepts.
void execute_split(int n, const vrex_complex *in, int istride, vrex_complex *out, int ostride,
                   const plan_node *root, vrex_complex *work);

#endif

// How the layer chooses the core plan of a line: by its own cost model (the
// default), by timing a few candidates (quick measurement), or by the core's
// planner (its estimate, or its full measurement).
//
// The model's and the quick measurement's plans are chains of codelets: twiddle
// stages of radices r1, r2, ... over one no-twiddle leaf. A chain is handed to
// the core as wisdom text, the planner's decisions written down, and the core
// rebuilds exactly that plan from it.
#ifndef VREX_ARRAY_LINE_CHOICE_H
#define VREX_ARRAY_LINE_CHOICE_H

#include <vector>

#include "vrex.h"

namespace vrex_array {

// The radices of a chain, outermost first; the last entry is the leaf's size.
using chain = std::vector<int>;

// The model's chain for a transform of m points; empty when m is not a product
// of the codelets' sizes (the core's estimate then plans it).
chain model_chain(int m);

// The model's cost of a chain of m points, per point (arbitrary units).
double model_cost(int m, const chain &c);

// The core plan of a transform of m points in direction dir for the layer's
// flags (VREX_BY_MEASUREMENT, VREX_CONSULT_WISDOM, VREX_ARRAY_QUICK,
// VREX_ARRAY_CORE_ESTIMATE, and VREX_SAME_ARRAY for a plan of transforms in
// place). The caller holds the planner lock. Null when the
// core refuses, or memory is refused.
vrex_plan plan_core_line(int m, int dir, int flags);

}  // namespace vrex_array

#endif

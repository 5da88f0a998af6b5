// Plans of the real-to-real lines: DCT and DST of types I to IV and the
// discrete Hartley transform, each through one complex transform of the core
// of about the line's length (or half of it), with the rotations of the steps
// before and after it.
#ifndef VREX_ARRAY_R2R_PLAN_H
#define VREX_ARRAY_R2R_PLAN_H

#include "line_plan.h"

namespace vrex_array {

inline bool is_real_to_real(line_kind k) { return k >= line_kind::dct1 && k <= line_kind::dht; }

// The line kind of a public kind (VREX_DCT1 ... VREX_DHT); false for any
// other value.
bool real_to_real_kind(int public_kind, line_kind &k);

// The shortest line of a public kind (2 for DCT-I, 1 otherwise).
int real_to_real_min_length(int public_kind);

// Fills the plan of a real-to-real line whose kind and n are set: its core
// plan, length, m, half and tables. False when the core or memory refuses.
// Called under the planner lock.
bool prepare_real_to_real(line_plan &p, int flags);

// How a plan's lines are computed.
enum class r2r_route {
    forward,   // a real line of `length` built from the input, its spectrum read off
    backward,  // a Hermitian spectrum built from the input, its real line of n read off
    quarter    // DCT-IV and DST-IV of even n: a complex transform of n/2 between rotations
};
r2r_route route_of(const line_plan &p);

}  // namespace vrex_array

#endif

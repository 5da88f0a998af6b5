// The steps of a pass around the core's transform for real-to-real lines:
// each line of a block read with its kind's symmetry into the core's buffer,
// the block transformed in one core call, each result read off into the
// output line. Every step depends on the line alone, so the bits do not
// depend on how lines are grouped or on threads.
#ifndef VREX_ARRAY_R2R_LINES_H
#define VREX_ARRAY_R2R_LINES_H

#include <cstddef>

#include "line_plan.h"

namespace vrex_array {

// The lines of one block, where the pass found them, and its buffers.
struct r2r_block {
    int count;                   // lines in the block
    const char *src;             // line j at src + soff[j], src_step bytes between elements
    const std::ptrdiff_t *soff;  //
    std::ptrdiff_t src_step;     //
    char *dst;                   // line j at dst + doff[j], dst_step bytes between elements
    const std::ptrdiff_t *doff;  //
    std::ptrdiff_t dst_step;     //
    double scale;                // every output times this
    vrex_complex *a, *z;         // count lines of `pitch` complex elements each
    int pitch;                   //
    vrex_complex *spectrum;      // m+1 complex elements
};

// Transforms the block's lines with plan p. Every input line is read before
// any output is written, so that the output may be the input.
void run_real_to_real(const line_plan &p, const r2r_block &b);

}  // namespace vrex_array

#endif

// One pass of a transform: the same line transform applied to every line of
// an array along one axis, read from one array and written to another (or
// the same) one. Lines are taken in blocks of a few, gathered into a small
// contiguous buffer, transformed as one batch and scattered back.
#ifndef VREX_ARRAY_PASS_H
#define VREX_ARRAY_PASS_H

#include <cstddef>

#include "line_plan.h"
#include "small_array.h"

namespace vrex_array {

// The smallest element step, in bytes, of lines transformed in place
// through pass::in_place: from there on the core takes blocks of them as
// columns.
constexpr std::ptrdiff_t columns_min_stride = 4096;

struct pass {
    const line_plan *plan = nullptr;
    const char *src = nullptr;
    std::ptrdiff_t src_step = 0;  // bytes between the elements of one input line
    char *dst = nullptr;
    std::ptrdiff_t dst_step = 0;  // bytes between the elements of one output line
    // The batch dimensions (every other axis of extent > 1), fastest first.
    int dims = 0;
    small_array<std::ptrdiff_t> extent, src_dim, dst_dim;
    std::ptrdiff_t lines = 0;
    int block = 1;  // lines per block
    std::ptrdiff_t blocks = 0;
    // Columns: lines side by side (one element apart in both arrays along
    // the fastest batch dimension) whose elements lie far apart. Blocks then
    // hold `block` adjacent columns within one row of columns, `row_blocks`
    // of them per row (the last one narrower), and move whole cache lines:
    // see run_columns.
    bool columns = false;
    std::ptrdiff_t row_blocks = 0;
    bool scaled = false;  // scale != 1 and this is the call's last pass
    double scale = 1;
    bool separate = false;  // source and target are different arrays
    // The pass writes more than the caches hold: stores of whole lines may
    // bypass them.
    bool stream_output = false;
    // When set, element k of line l is multiplied by exp(sign 2 pi i l k / n)
    // from these tables before it is stored (the middle step of a split).
    const line_plan *split = nullptr;
    // When set (see columns_min_stride), the plan of the same lines made for
    // transforms in place: blocks of complex lines that lie in place far
    // apart (columns of an array transformed over itself) go to the core in
    // one call, which moves them through its own row buffers.
    const line_plan *in_place = nullptr;
    // Set by make_resident: the lines lie in a sub-array that stays in the
    // cache from pass to pass (see the slab groups of transform.cpp).
    bool resident = false;
    // Set when the source lies in memory rather than in the caches: while a
    // block of contiguous lines read where they are is transformed, the
    // lines that follow it are fetched.
    bool fetch_ahead = false;

    // Describes the pass along `axis` over arrays of `extent` elements along
    // every other axis, with byte strides `src_bytes` and `dst_bytes`. False
    // when memory is refused.
    bool set(const line_plan *p, int rank, const std::ptrdiff_t *shape, int axis,
             const char *source, const std::ptrdiff_t *src_bytes, char *target,
             const std::ptrdiff_t *dst_bytes, bool apply_scale, double factor, bool apart);

    // Whether a block of count lines starting at from (source) and to
    // (target), ddist bytes apart (evenly when `even`), goes to the core in
    // place: what it runs through its row buffers, at least four columns
    // side by side within a row.
    bool columns_in_place(const char *from, const char *to, int count, std::ptrdiff_t ddist,
                          bool even) const;

    // Marks the pass as one over a cache-resident sub-array: complex lines
    // transformed over themselves are then left where they are (the core
    // transforms them in place through the in_place plan), without the
    // copies of column blocks. After set().
    void make_resident();

    // A resident pass over complex lines transformed over themselves, evenly
    // spaced along one batch dimension: all of them in one call of the
    // core's in-place plan, which then takes blocks of adjacent columns as
    // wide as it likes (run_block gives it `block` at a time). Every line
    // `src_shift` and `dst_shift` bytes further on than described. False,
    // with nothing done, for any other pass.
    bool run_whole(char *scratch, std::ptrdiff_t src_shift, std::ptrdiff_t dst_shift) const;

    // Bytes of scratch memory that one participant needs.
    std::size_t scratch_bytes() const;

    // Transforms the lines of block b with `scratch` (scratch_bytes(), aligned
    // to 64 bytes), every line `src_shift` and `dst_shift` bytes further on
    // than described. The result depends on b and the shifts only.
    void run_block(std::ptrdiff_t b, char *scratch, std::ptrdiff_t src_shift = 0,
                   std::ptrdiff_t dst_shift = 0) const;

private:
    // A block of count adjacent complex columns, the first at from (source)
    // and to (target), line first of the pass.
    void run_columns(const char *from, char *to, int count, std::ptrdiff_t first,
                     char *scratch) const;
};

}  // namespace vrex_array

#endif

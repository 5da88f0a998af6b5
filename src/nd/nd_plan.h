// Multi-dimensional plans: one one-dimensional plan per dimension of a
// row-major array, with the work array that execution needs.
#ifndef VREX_ND_ND_PLAN_H
#define VREX_ND_ND_PLAN_H

#include "vrex.h"

// Buffered execution copies this many sequences at a time into contiguous
// buffers; consecutive buffers are padded by nd_buffer_pad elements.
constexpr int nd_buffers = 8;
constexpr int nd_buffer_pad = 8;

// What a vrexnd_plan handle points to. Element (i0, ..., i(r-1)) of an array
// with stride s lies s * (i0*A(0) + ... + i(r-1)*A(r-1)) elements after its
// start, with A(k) = n(k+1) * ... * n(r-1).
struct nd_plan_record {
    int in_place;          // VREX_SAME_ARRAY or 0
    int rank;              // at least 1
    int *sizes;            // n(0) .. n(r-1), the plan's own copy
    int dir;               // -1 or +1
    int *elements_after;   // A(0) .. A(r-1); A(r-1) = 1
    vrex_plan *dim_plans;  // one per dimension; equal entries hold one reference
    int buffer_count;      // 0 unbuffered, nd_buffers buffered
    int work_length;       // in vrex_complex elements
    vrex_complex *work;    // owned; null when work_length is 0 or with VREX_WORK_PER_CALL
};

// Length of the work array for the longest in-place transform maxn and b
// buffers: scratch of maxn elements, then b buffers of pitch maxn + 8.
constexpr long long nd_work_length(long long maxn, int b) {
    return (b + 1) * (maxn + nd_buffer_pad) - nd_buffer_pad;
}

#endif

// Multi-dimensional execution: one-dimensional transforms along every
// dimension, the last dimension first. The last dimension goes from the input
// to the output; every other dimension is then transformed in place in the
// output, directly at its stride or through batches of contiguous buffers.
#include <algorithm>
#include <cstddef>

#include "frame/memory.h"
#include "nd/nd_plan.h"

namespace {

// What stays fixed during one call.
struct nd_call {
    const nd_plan_record *plan;
    vrex_complex *work;  // scratch of the in-place transforms, then the buffers
    int howmany;
    int istride, idist;
    int ostride, odist;
};

// howmany transforms along the last dimension. An in-place plan transforms
// the input over itself with the work array as scratch.
void last_dimension(const nd_call &c, int howmany, vrex_complex *in, int istride, int idist,
                    vrex_complex *out, int ostride, int odist) {
    const nd_plan_record *p = c.plan;
    vrex_plan last = p->dim_plans[p->rank - 1];
    if (p->in_place) {
        vrex(last, howmany, in, istride, idist, c.work, 1, 0);
    } else {
        vrex(last, howmany, in, istride, idist, out, ostride, odist);
    }
}

// count in-place transforms of dimension d through the buffers: gather up to
// eight sequences element index by element index, transform the buffers one
// after another, scatter them back.
void buffered_pass(const nd_call &c, int d, int count, vrex_complex *start, int stride,
                   int distance) {
    const nd_plan_record *p = c.plan;
    const int length = p->sizes[d];
    const int pitch = length + nd_buffer_pad;
    vrex_complex *buffers = c.work + length;
    for (int i = 0; i < count; i += p->buffer_count) {
        const int nb = std::min(p->buffer_count, count - i);
        vrex_complex *first = start + static_cast<ptrdiff_t>(i) * distance;
        for (int k = 0; k < length; ++k) {
            const vrex_complex *src = first + static_cast<ptrdiff_t>(k) * stride;
            for (int b = 0; b < nb; ++b)
                buffers[static_cast<ptrdiff_t>(b) * pitch + k] =
                    src[static_cast<ptrdiff_t>(b) * distance];
        }
        vrex(p->dim_plans[d], nb, buffers, 1, pitch, c.work, 1, 0);
        for (int k = 0; k < length; ++k) {
            vrex_complex *dst = first + static_cast<ptrdiff_t>(k) * stride;
            for (int b = 0; b < nb; ++b)
                dst[static_cast<ptrdiff_t>(b) * distance] =
                    buffers[static_cast<ptrdiff_t>(b) * pitch + k];
        }
    }
}

// count in-place transforms of dimension d; sequence s begins at
// start + s*distance, its elements stride apart.
void in_place_dimension(const nd_call &c, int d, int count, vrex_complex *start, int stride,
                        int distance) {
    if (c.plan->buffer_count > 0) {
        buffered_pass(c, d, count, start, stride, distance);
    } else {
        vrex(c.plan->dim_plans[d], count, start, stride, distance, c.work, 1, 0);
    }
}

// One transform, slab by slab: dimensions d+1 .. r-1 of each of the N slabs
// of dimension d, then dimension d across them.
void single_walk(const nd_call &c, int d, vrex_complex *in, vrex_complex *out) {
    const nd_plan_record *p = c.plan;
    const int n = p->sizes[d];
    const int a = p->elements_after[d];
    if (d == p->rank - 2) {
        // Here a is the last size: the n rows of this slab, a strides apart.
        last_dimension(c, n, in, c.istride, a * c.istride, out, c.ostride, a * c.ostride);
    } else {
        for (int j = 0; j < n; ++j)
            single_walk(c, d + 1, in + static_cast<ptrdiff_t>(j) * a * c.istride,
                        out + static_cast<ptrdiff_t>(j) * a * c.ostride);
    }
    in_place_dimension(c, d, a, out, a * c.ostride, c.ostride);
}

// All transforms at once, for data whose transforms lie closer together than
// the elements within one transform: every one-dimensional call covers the
// same position of all howmany transforms.
void interleaved_walk(const nd_call &c, int d, vrex_complex *in, vrex_complex *out) {
    const nd_plan_record *p = c.plan;
    const int n = p->sizes[d];
    const int a = p->elements_after[d];
    for (int j = 0; j < n; ++j) {
        vrex_complex *in_j = in + static_cast<ptrdiff_t>(j) * a * c.istride;
        vrex_complex *out_j = out + static_cast<ptrdiff_t>(j) * a * c.ostride;
        if (d == p->rank - 2) {
            last_dimension(c, c.howmany, in_j, c.istride, c.idist, out_j, c.ostride, c.odist);
        } else {
            interleaved_walk(c, d + 1, in_j, out_j);
        }
    }
    for (int j = 0; j < a; ++j)
        in_place_dimension(c, d, c.howmany, out + static_cast<ptrdiff_t>(j) * c.ostride,
                           a * c.ostride, c.odist);
}

}  // namespace

void vrexnd(vrexnd_plan plan, int howmany, vrex_complex *in, int istride, int idist,
            vrex_complex *out, int ostride, int odist) {
    // A plan made with VREX_WORK_PER_CALL owns no work array: this call makes
    // its own, the only allocation of the call.
    vrex_complex *work = plan->work;
    const bool own_work = plan->work_length > 0 && !work;
    if (own_work) work = vrex_new_array<vrex_complex>(static_cast<size_t>(plan->work_length));

    if (plan->in_place) {
        out = in;
        ostride = istride;
        odist = idist;
    }
    const nd_call c{plan, work, howmany, istride, idist, ostride, odist};
    if (plan->rank == 1) {
        last_dimension(c, howmany, in, istride, idist, out, ostride, odist);
    } else if (howmany > 1 && odist < ostride) {
        interleaved_walk(c, 0, in, out);
    } else {
        for (int t = 0; t < howmany; ++t)
            single_walk(c, 0, in + static_cast<ptrdiff_t>(t) * idist,
                        out + static_cast<ptrdiff_t>(t) * odist);
    }

    if (own_work) vrex_free(work);
}

void vrexnd_one(vrexnd_plan plan, vrex_complex *in, vrex_complex *out) {
    vrexnd(plan, 1, in, 1, 1, out, 1, 1);
}

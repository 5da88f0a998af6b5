// Creation and destruction of multi-dimensional plans.
//
// Every dimension gets a one-dimensional plan. By size, in-place dimensions of
// equal size share one plan. With VREX_BY_MEASUREMENT and the caller's arrays,
// two complete plans are timed against each other: buffered execution over
// plans made by size, and unbuffered execution over plans made on the caller's
// own strides; the faster is kept.
#include "nd/nd_plan.h"

#include <climits>
#include <cstddef>
#include <cstdint>

#include "frame/memory.h"
#include "planner/measure.h"
#include "wisdom/store.h"

namespace {

// Creation reports a failed allocation (possible only through a malloc hook)
// as a null plan, so it allocates with vrex_malloc and checks the result. A
// count whose byte size does not fit in size_t fails the same way.
template <typename T>
T *try_new_array(size_t count) {
    if (count > SIZE_MAX / sizeof(T)) return nullptr;
    return static_cast<T *>(vrex_malloc(count * sizeof(T)));
}

// Every dimension is transformed in place except the last one of an
// out-of-place plan, which reads the input and writes the output.
int dimension_flags(const nd_plan_record *p, int flags, int i) {
    if (i == p->rank - 1 && !p->in_place) return flags;
    return flags | VREX_SAME_ARRAY;
}

// The longest transform that execution runs in place: dimensions 0 .. r-2,
// and the last one too when the whole plan is in place. 0 when there is none.
int longest_in_place(int rank, const int *sizes, bool in_place) {
    const int last = in_place ? rank - 1 : rank - 2;
    int maxn = 0;
    for (int i = 0; i <= last; ++i)
        if (sizes[i] > maxn) maxn = sizes[i];
    return maxn;
}

// Destroys each distinct plan of a set once, skipping null entries and
// entries that repeat an earlier one, then releases the array.
void release_plan_set(vrex_plan *plans, int rank) {
    if (!plans) return;
    for (int i = 0; i < rank; ++i) {
        bool repeated = false;
        for (int j = 0; j < i && !repeated; ++j) repeated = plans[j] == plans[i];
        if (!repeated) vrex_destroy_plan(plans[i]);
    }
    vrex_free(plans);
}

vrex_plan *new_plan_set(int rank) {
    vrex_plan *plans = try_new_array<vrex_plan>(static_cast<size_t>(rank));
    if (plans)
        for (int i = 0; i < rank; ++i) plans[i] = nullptr;
    return plans;
}

// One plan per dimension from the planner's own scratch arrays. An in-place
// dimension reuses the plan of the nearest earlier dimension of its size.
vrex_plan *plans_by_size(const nd_plan_record *p, int flags) {
    vrex_plan *plans = new_plan_set(p->rank);
    if (!plans) return nullptr;
    for (int i = 0; i < p->rank; ++i) {
        const int f = dimension_flags(p, flags, i);
        if (f & VREX_SAME_ARRAY) {
            for (int j = i - 1; j >= 0 && !plans[i]; --j)
                if (p->sizes[j] == p->sizes[i]) plans[i] = plans[j];
            if (plans[i]) continue;
        }
        plans[i] = vrex_create_plan(p->sizes[i], p->dir, f);
        if (!plans[i]) {
            release_plan_set(plans, p->rank);
            return nullptr;
        }
    }
    return plans;
}

// One plan per dimension, each measured on the caller's arrays at the
// strides that dimension has in them; in-place dimensions write a scratch
// block of maxn elements. Nothing is shared: the strides differ.
vrex_plan *plans_on_arrays(const nd_plan_record *p, int flags, int maxn, vrex_complex *in,
                           int istride, vrex_complex *out, int ostride) {
    vrex_complex *scratch = nullptr;
    if (maxn > 0) {
        scratch = try_new_array<vrex_complex>(static_cast<size_t>(maxn));
        if (!scratch) return nullptr;
    }
    vrex_plan *plans = new_plan_set(p->rank);
    if (!plans) {
        vrex_free(scratch);
        return nullptr;
    }
    for (int i = 0; i < p->rank; ++i) {
        const int f = dimension_flags(p, flags, i);
        const int a = p->elements_after[i];
        if (f & VREX_SAME_ARRAY) {
            plans[i] =
                vrex_create_plan_specific(p->sizes[i], p->dir, f, in, istride * a, scratch, 1);
        } else {
            plans[i] = vrex_create_plan_specific(p->sizes[i], p->dir, f, in, istride * a, out,
                                                 ostride * a);
        }
        if (!plans[i]) {
            release_plan_set(plans, p->rank);
            vrex_free(scratch);
            return nullptr;
        }
    }
    vrex_free(scratch);
    return plans;
}

// Gives the plan its work array unless it has none (work_length 0) or every
// execution brings its own. False when the allocation failed.
bool allocate_work(nd_plan_record *p, int flags) {
    if (p->work_length <= 0 || (flags & VREX_WORK_PER_CALL)) return true;
    p->work = try_new_array<vrex_complex>(static_cast<size_t>(p->work_length));
    return p->work != nullptr;
}

struct timed_nd_run {
    nd_plan_record *plan;
    vrex_complex *in;
    int istride;
    vrex_complex *out;
    int ostride;
};

void run_nd(void *context) {
    const timed_nd_run *r = static_cast<const timed_nd_run *>(context);
    vrexnd(r->plan, 1, r->in, r->istride, 0, r->out, r->ostride, 0);
}

// Times both execution schemes on the caller's arrays and keeps the faster;
// on a tie, or times that do not compare, the buffered one. The record comes
// with the 8-buffer work array; null when the final work array cannot be had.
nd_plan_record *keep_faster(nd_plan_record *p, int flags, int count, int maxn, vrex_plan *by_size,
                            vrex_plan *on_arrays, vrex_complex *in, int istride, vrex_complex *out,
                            int ostride) {
    timed_nd_run run{p, in, istride, out, ostride};
    const int buffered_length = static_cast<int>(nd_work_length(maxn, nd_buffers));

    p->dim_plans = on_arrays;
    p->buffer_count = 0;
    p->work_length = maxn;
    const double t0 = measure_runtime(in, istride, count, run_nd, &run);

    p->dim_plans = by_size;
    p->buffer_count = nd_buffers;
    p->work_length = buffered_length;
    const double t8 = measure_runtime(in, istride, count, run_nd, &run);

    if (!(t8 > t0)) {
        release_plan_set(on_arrays, p->rank);
        return p;
    }
    p->dim_plans = on_arrays;
    p->buffer_count = 0;
    vrex_free(p->work);
    p->work = nullptr;
    release_plan_set(by_size, p->rank);
    p->work_length = maxn;
    if (!allocate_work(p, flags)) {
        vrexnd_destroy_plan(p);
        return nullptr;
    }
    return p;
}

}  // namespace

namespace {

vrexnd_plan create_plan_specific(int rank, const int *sizes, vrex_direction dir, int flags,
                                 vrex_complex *in, int istride, vrex_complex *out, int ostride) {
    if (rank < 1 || !sizes) return nullptr;
    for (int i = 0; i < rank; ++i)
        if (sizes[i] < 1) return nullptr;

    // The element count, every elements-after product and the work length
    // are ints: a shape that does not fit is refused before anything is made.
    int64_t count = 1;
    for (int i = 0; i < rank; ++i) {
        count *= sizes[i];
        if (count > INT_MAX) return nullptr;
    }
    const bool in_place = (flags & VREX_SAME_ARRAY) != 0;
    const int maxn = longest_in_place(rank, sizes, in_place);
    const bool measured = (flags & VREX_BY_MEASUREMENT) && in && (in_place || out);
    const bool buffered = measured || (flags & VREX_ND_BUFFERED);
    const long long longest_work = nd_work_length(maxn, buffered ? nd_buffers : 0);
    if (longest_work > INT_MAX ||
        static_cast<unsigned long long>(longest_work) > SIZE_MAX / sizeof(vrex_complex))
        return nullptr;

    nd_plan_record *p = try_new_array<nd_plan_record>(1);
    if (!p) return nullptr;
    p->in_place = flags & VREX_SAME_ARRAY;
    p->rank = rank;
    p->dir = dir;
    p->dim_plans = nullptr;
    p->buffer_count = 0;
    p->work_length = 0;
    p->work = nullptr;
    p->sizes = try_new_array<int>(static_cast<size_t>(rank));
    p->elements_after = try_new_array<int>(static_cast<size_t>(rank));
    if (!p->sizes || !p->elements_after) {
        vrexnd_destroy_plan(p);
        return nullptr;
    }
    int after = 1;
    for (int i = rank - 1; i >= 0; --i) {
        p->sizes[i] = sizes[i];
        p->elements_after[i] = after;
        after *= sizes[i];
    }

    if (!measured) {
        p->dim_plans = plans_by_size(p, flags);
        if (!p->dim_plans) {
            vrexnd_destroy_plan(p);
            return nullptr;
        }
        p->buffer_count = (flags & VREX_ND_BUFFERED) ? nd_buffers : 0;
        p->work_length = static_cast<int>(nd_work_length(maxn, p->buffer_count));
        if (!allocate_work(p, flags)) {
            vrexnd_destroy_plan(p);
            return nullptr;
        }
        return p;
    }

    p->work_length = static_cast<int>(longest_work);
    if (!allocate_work(p, flags)) {
        vrexnd_destroy_plan(p);
        return nullptr;
    }
    // Both sets are made before either result is looked at.
    vrex_plan *by_size = plans_by_size(p, flags);
    vrex_plan *on_arrays = plans_on_arrays(p, flags, maxn, in, istride, out, ostride);
    if (!by_size || !on_arrays) {
        release_plan_set(by_size, rank);
        release_plan_set(on_arrays, rank);
        vrexnd_destroy_plan(p);
        return nullptr;
    }
    return keep_faster(p, flags, static_cast<int>(count), maxn, by_size, on_arrays, in, istride,
                       out, ostride);
}

}  // namespace

// A refused creation leaves the wisdom store as it found it: the entries that
// its one-dimensional plannings recorded are taken back out (new entries
// always go in front of the head the call started from).
vrexnd_plan vrexnd_create_plan_specific(int rank, const int *sizes, vrex_direction dir, int flags,
                                        vrex_complex *in, int istride, vrex_complex *out,
                                        int ostride) {
    wisdom_entry *const first_before = wisdom_list;
    vrexnd_plan plan = create_plan_specific(rank, sizes, dir, flags, in, istride, out, ostride);
    if (!plan) {
        wisdom_drop_newer_than(first_before);
    }
    return plan;
}

vrexnd_plan vrexnd_create_plan(int rank, const int *sizes, vrex_direction dir, int flags) {
    return vrexnd_create_plan_specific(rank, sizes, dir, flags, nullptr, 1, nullptr, 1);
}

vrexnd_plan vrex2d_create_plan_specific(int nx, int ny, vrex_direction dir, int flags,
                                        vrex_complex *in, int istride, vrex_complex *out,
                                        int ostride) {
    const int sizes[2] = {nx, ny};
    return vrexnd_create_plan_specific(2, sizes, dir, flags, in, istride, out, ostride);
}

vrexnd_plan vrex3d_create_plan_specific(int nx, int ny, int nz, vrex_direction dir, int flags,
                                        vrex_complex *in, int istride, vrex_complex *out,
                                        int ostride) {
    const int sizes[3] = {nx, ny, nz};
    return vrexnd_create_plan_specific(3, sizes, dir, flags, in, istride, out, ostride);
}

vrexnd_plan vrex2d_create_plan(int nx, int ny, vrex_direction dir, int flags) {
    const int sizes[2] = {nx, ny};
    return vrexnd_create_plan(2, sizes, dir, flags);
}

vrexnd_plan vrex3d_create_plan(int nx, int ny, int nz, vrex_direction dir, int flags) {
    const int sizes[3] = {nx, ny, nz};
    return vrexnd_create_plan(3, sizes, dir, flags);
}

void vrexnd_destroy_plan(vrexnd_plan plan) {
    if (!plan) return;
    release_plan_set(plan->dim_plans, plan->rank);
    vrex_free(plan->sizes);
    vrex_free(plan->elements_after);
    vrex_free(plan->work);
    vrex_free(plan);
}

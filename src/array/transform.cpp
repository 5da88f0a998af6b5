#include "transform.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>

#include "line_plan.h"
#include "pass.h"
#include "thread_pool.h"
#include "vrex.h"

namespace vrex_array {

namespace {

constexpr int accepted_flags = VREX_BY_MEASUREMENT | VREX_CONSULT_WISDOM;

// Scratch memory aligned to 64 bytes.
struct aligned_block {
    void operator()(char *p) const { std::free(p); }
};
using scratch_ptr = std::unique_ptr<char, aligned_block>;
char *allocate(std::size_t bytes) {
    bytes = (bytes + 63) & ~static_cast<std::size_t>(63);
    return static_cast<char *>(std::aligned_alloc(64, bytes ? bytes : 64));
}

// Each thread keeps its scratch for the next call, up to this size.
constexpr std::size_t kept_scratch = std::size_t{1} << 20;

struct thread_scratch {
    scratch_ptr memory;
    std::size_t size = 0;
};

// The calling thread's scratch of at least `bytes`, or null.
char *caller_scratch(std::size_t bytes, scratch_ptr &temporary) {
    thread_local thread_scratch kept;
    if (bytes <= kept.size) return kept.memory.get();
    if (bytes <= kept_scratch) {
        kept.memory.reset(allocate(kept_scratch));
        kept.size = kept.memory ? kept_scratch : 0;
        return kept.memory.get();
    }
    temporary.reset(allocate(bytes));
    return temporary.get();
}

struct pass_run {
    const pass *p;
    char *slot0;   // the caller's scratch
    char *others;  // the other participants' scratch, `stride` bytes apart
    std::size_t stride;
};

void run_task(void *context, std::size_t block, int slot) {
    const pass_run &r = *static_cast<const pass_run *>(context);
    char *scratch = slot == 0 ? r.slot0 : r.others + (slot - 1) * r.stride;
    r.p->run_block(static_cast<std::ptrdiff_t>(block), scratch);
}

// Threads worth starting for a pass: every participant gets at least a
// share of this many complex elements.
constexpr std::ptrdiff_t min_share = 1 << 14;

// A call of rank 1, the common case of small transforms, checked and run
// without the general bookkeeping; the pass it makes is the one the general
// path would make.
int transform_line(kind what, std::ptrdiff_t n, const void *in, const std::ptrdiff_t *istrides,
                   void *out, const std::ptrdiff_t *ostrides, double scale, int flags,
                   line_kind lk) {
    using wide = __int128;
    if (n < 1 || n > INT_MAX || !in || !out) return -1;
    const std::ptrdiff_t ie = what == kind::r2c ? sizeof(double) : sizeof(vrex_complex);
    const std::ptrdiff_t oe = what == kind::c2r ? sizeof(double) : sizeof(vrex_complex);
    const std::ptrdiff_t in_len = what == kind::c2r ? n / 2 + 1 : n;
    const std::ptrdiff_t out_len = what == kind::r2c ? n / 2 + 1 : n;
    const std::ptrdiff_t is = istrides ? istrides[0] : 1, os = ostrides ? ostrides[0] : 1;
    const bool same = in == out;
    if (same && n > 1 && (what == kind::c2c ? is != os : (is != 1 || os != 1))) return -1;
    const wide ispan = static_cast<wide>(in_len - 1) * is * ie;
    const wide ospan = static_cast<wide>(out_len - 1) * os * oe;
    const wide limit = PTRDIFF_MAX;
    if (static_cast<wide>(is) * ie > limit || static_cast<wide>(is) * ie < -limit ||
        static_cast<wide>(os) * oe > limit || static_cast<wide>(os) * oe < -limit ||
        ispan + ie > limit || -ispan > limit || ospan + oe > limit || -ospan > limit)
        return -1;
    const wide ia = static_cast<wide>(reinterpret_cast<std::uintptr_t>(in));
    const wide oa = static_cast<wide>(reinterpret_cast<std::uintptr_t>(out));
    const wide ilo = ia + (ispan < 0 ? ispan : 0), ihi = ia + (ispan > 0 ? ispan : 0) + ie;
    const wide olo = oa + (ospan < 0 ? ospan : 0), ohi = oa + (ospan > 0 ? ospan : 0) + oe;
    const wide top = static_cast<wide>(UINTPTR_MAX);
    if (ilo < 0 || olo < 0 || ihi > top || ohi > top) return -1;
    if (!same && ilo < ohi && olo < ihi) return -1;

    const std::shared_ptr<const line_plan> plan = acquire_line_plan(lk, static_cast<int>(n), flags);
    if (!plan) return -1;
    if (what == kind::c2c && !same && is >= -INT_MAX && is <= INT_MAX && os >= -INT_MAX &&
        os <= INT_MAX) {
        // What the pass would do with one line it reads and writes in place.
        vrex_complex *o = static_cast<vrex_complex *>(out);
        vrex(plan->core, 1, static_cast<vrex_complex *>(const_cast<void *>(in)),
             static_cast<int>(is), 0, o, static_cast<int>(os), 0);
        if (scale != 1.0)
            for (std::ptrdiff_t k = 0; k < n; ++k) {
                o[k * os].re *= scale;
                o[k * os].im *= scale;
            }
        return 0;
    }
    pass p;
    const std::ptrdiff_t ib = is * ie, ob = os * oe, extent = n;
    if (!p.set(plan.get(), 1, &extent, 0, static_cast<const char *>(in), &ib,
               static_cast<char *>(out), &ob, true, scale, !same))
        return -1;
    scratch_ptr temporary;
    char *scratch = caller_scratch(p.scratch_bytes(), temporary);
    if (!scratch) return -1;
    p.run_block(0, scratch);
    return 0;
}

}  // namespace

int transform(kind what, int rank, const std::ptrdiff_t *shape, const void *in,
              const std::ptrdiff_t *istrides, void *out, const std::ptrdiff_t *ostrides, int naxes,
              const int *axes, int dir, double scale, int flags, int nthreads) {
    if (what == kind::c2c && dir != VREX_DIR_FORWARD && dir != VREX_DIR_BACKWARD) return -1;
    if ((flags & ~accepted_flags) != 0 || nthreads < 0) return -1;
    if (rank == 1 && shape && naxes == 1 && axes && axes[0] == 0) {
        const line_kind lk =
            what == kind::c2c ? (dir == VREX_DIR_FORWARD ? line_kind::forward : line_kind::backward)
            : what == kind::r2c ? line_kind::real_forward
                                : line_kind::real_backward;
        return transform_line(what, shape[0], in, istrides, out, ostrides, scale, flags, lk);
    }
    request r;
    if (!describe(what, rank, shape, in, istrides, out, ostrides, naxes, axes, r)) return -1;
    if (r.empty) return 0;
    const int threads = nthreads == 0 ? hardware_threads() : nthreads;

    // The plans, one per listed axis, in the order of the passes.
    small_array<std::shared_ptr<const line_plan>> plans;
    small_array<pass> passes;
    small_array<int> along;  // the axis of each pass
    const std::size_t np = static_cast<std::size_t>(naxes);
    if (!plans.resize(np) || !passes.resize(np) || !along.resize(np)) return -1;
    const line_kind complex_kind =
        what == kind::c2c ? (dir == VREX_DIR_FORWARD ? line_kind::forward : line_kind::backward)
                          : (what == kind::r2c ? line_kind::forward : line_kind::backward);
    for (int k = 0; k < naxes; ++k) {
        // c2c and r2c: the last listed axis first; c2r: the last listed axis last.
        const int axis = what == kind::c2r ? r.axes[k] : r.axes[naxes - 1 - k];
        along[k] = axis;
        line_kind lk = complex_kind;
        if (axis == r.last_axis && what == kind::r2c) lk = line_kind::real_forward;
        if (axis == r.last_axis && what == kind::c2r) lk = line_kind::real_backward;
        plans[k] = acquire_line_plan(lk, static_cast<int>(r.real_shape[axis]), flags);
        if (!plans[k]) return -1;
    }

    // Where each pass reads and writes. c2r out of place with more than one
    // axis works on a copy of the input (which it must not modify).
    scratch_ptr copy;
    small_array<std::ptrdiff_t> copy_step;
    const char *src = static_cast<const char *>(in);
    char *dst = static_cast<char *>(out);
    const std::ptrdiff_t *src_step = r.in_step.data(), *dst_step = r.out_step.data();
    if (what == kind::c2r && naxes > 1 && !r.in_place) {
        std::size_t count = 1;
        for (int i = 0; i < rank; ++i) count *= static_cast<std::size_t>(r.complex_shape[i]);
        copy.reset(allocate(count * sizeof(vrex_complex)));
        if (!copy || !copy_step.resize(static_cast<std::size_t>(rank))) return -1;
        std::ptrdiff_t s = sizeof(vrex_complex);
        for (int i = rank - 1; i >= 0; --i) {
            copy_step[i] = s;
            s *= r.complex_shape[i];
        }
    }
    for (int k = 0; k < naxes; ++k) {
        const bool last = k == naxes - 1;
        const std::ptrdiff_t *shape_k =
            what == kind::c2c ? r.real_shape.data() : r.complex_shape.data();
        const char *from;
        char *to;
        bool apart = false;  // from and to are different arrays
        const std::ptrdiff_t *from_step, *to_step;
        if (what != kind::c2r) {
            // The first pass reads the input; every other one works on the output.
            from = k == 0 ? src : dst;
            from_step = k == 0 ? src_step : dst_step;
            to = dst;
            to_step = dst_step;
            apart = k == 0 && !r.in_place;
            if (what == kind::r2c && k == 0) shape_k = r.real_shape.data();
        } else if (last) {
            // Along the real axis: from the (transformed) complex array to the output.
            from = naxes == 1 || r.in_place ? src : copy.get();
            from_step = naxes == 1 || r.in_place ? src_step : copy_step.data();
            to = dst;
            to_step = dst_step;
            apart = !r.in_place;
            shape_k = r.real_shape.data();
        } else {
            char *work = r.in_place ? static_cast<char *>(out) : copy.get();
            const std::ptrdiff_t *work_step = r.in_place ? src_step : copy_step.data();
            from = k == 0 ? src : work;
            from_step = k == 0 ? src_step : work_step;
            to = work;
            to_step = work_step;
            apart = k == 0 && !r.in_place;
        }
        // Only the extents of the batch axes matter, and they agree between
        // the real and the complex shape; shape_k gives the line length.
        if (!passes[k].set(plans[k].get(), rank, shape_k, along[k], from, from_step, to, to_step,
                           last, scale, apart))
            return -1;
    }

    // Scratch for every participant, then the passes one after the other.
    int most = 1;
    std::size_t bytes = 0;
    for (int k = 0; k < naxes; ++k) {
        const pass &p = passes[k];
        const std::ptrdiff_t share = p.lines * p.plan->m / min_share;
        std::ptrdiff_t t = share < 1 ? 1 : share;
        if (t > p.blocks) t = p.blocks;
        if (t > threads) t = threads;
        if (t > most) most = static_cast<int>(t);
        if (p.scratch_bytes() > bytes) bytes = p.scratch_bytes();
    }
    bytes = (bytes + 63) & ~static_cast<std::size_t>(63);
    scratch_ptr temporary, others;
    char *slot0 = caller_scratch(bytes, temporary);
    if (!slot0) return -1;
    if (most > 1) {
        others.reset(allocate(bytes * static_cast<std::size_t>(most - 1)));
        if (!others) return -1;
    }
    for (int k = 0; k < naxes; ++k) {
        const pass &p = passes[k];
        const std::ptrdiff_t share = p.lines * p.plan->m / min_share;
        std::ptrdiff_t t = share < 1 ? 1 : share;
        if (t > most) t = most;
        pass_run run{&p, slot0, others.get(), bytes};
        if (!run_parallel(static_cast<std::size_t>(p.blocks), static_cast<int>(t), run_task, &run))
            return -1;
    }
    return 0;
}

}  // namespace vrex_array

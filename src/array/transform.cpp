#include "transform.h"

#include <pthread.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <new>

#include "failure.h"
#include "line_plan.h"
#include "long_lines.h"
#include "pass.h"
#include "r2r_plan.h"
#include "real_lines.h"
#include "scratch.h"
#include "streamed_store.h"
#include "thread_pool.h"
#include "unaligned.h"
#include "vrex.h"
#include "vrex_array.h"

namespace vrex_array {

namespace {

constexpr int accepted_flags =
    VREX_BY_MEASUREMENT | VREX_CONSULT_WISDOM | VREX_ARRAY_QUICK | VREX_ARRAY_CORE_ESTIMATE;

// Threads worth starting for a stage: every participant gets at least a
// share of this many complex elements.
constexpr std::ptrdiff_t min_share = 1 << 14;

// The largest sub-array, in bytes, whose passes run slab by slab.
constexpr std::ptrdiff_t slab_budget = std::ptrdiff_t{1} << 20;

// Outputs of streamed_from_bytes and more, written slab by slab from another
// array, are computed slab by slab in a buffer of their own and stored past
// the caches.

// Dense real lines of even length up to twice this many points take a short
// path with their buffers on the stack.
constexpr int short_real_max = 256;
// Dense complex lines out of place up to this many points take a short path.
constexpr std::ptrdiff_t short_complex_max = 1 << 16;
// The longest lines that go to the core in place (beyond, it walks long
// transforms in ways of its own).
constexpr int in_place_max = 1 << 17;

// A dense real line of even length n <= 2 short_real_max, r2c or c2r: the
// checks of transform_line reduced to what can fail for it (its spans are a
// few KiB), and the steps of the general pass on one line.
__attribute__((noinline)) int short_real_line(kind what, std::ptrdiff_t n, const void *in,
                                              void *out, double scale, int flags, line_kind lk) {
    if (!in || !out) return -1;
    const std::size_t m = static_cast<std::size_t>(n / 2);
    const std::size_t real_bytes = 2 * m * sizeof(real);
    const std::size_t half_bytes = (m + 1) * sizeof(vrex_complex);
    const std::uintptr_t ia = reinterpret_cast<std::uintptr_t>(in);
    const std::uintptr_t oa = reinterpret_cast<std::uintptr_t>(out);
    const std::size_t ib = what == kind::r2c ? real_bytes : half_bytes;
    const std::size_t ob = what == kind::r2c ? half_bytes : real_bytes;
    // Both ranges inside the address space, and apart unless the same array.
    if (ia > UINTPTR_MAX - ib || oa > UINTPTR_MAX - ob) return -1;
    const bool same = ia == oa;
    if (!same && ia < oa + ob && oa < ia + ib) return -1;
    const std::shared_ptr<const line_plan> plan = acquire_line_plan(lk, static_cast<int>(n), flags);
    if (!plan) return -1;
    const int h = plan->m;
    const vrex_complex *w = plan->twiddle.data();
    if (what == kind::r2c) {
        vrex_complex *o = static_cast<vrex_complex *>(out);
        vrex_complex *src = static_cast<vrex_complex *>(const_cast<void *>(in));
        if (same) {
            alignas(64) vrex_complex z[short_real_max];
            vrex(plan->core, 1, src, 1, 0, z, 1, 0);
            unpack_half_dense(z, w, h, o, scale);
        } else {
            // The half-length transform lands in the output itself; the
            // post-processing then works pair by pair over it, each pair
            // read before it is written.
            vrex(plan->core, 1, src, 1, 0, o, 1, 0);
            unpack_half_dense(o, w, h, o, scale);
        }
    } else {
        alignas(64) vrex_complex z[short_real_max];
        const char *p = static_cast<const char *>(in);
        // Only the real parts of X[0] and X[m] are read: their imaginary
        // parts count as 0.
        const real a = load_real(p), b = load_real(p + h * sizeof(vrex_complex));
        const real f = static_cast<real>(scale);
        z[0] = vrex_complex{(a + b) * f, (a - b) * f};
        pack_half_pairs(static_cast<const vrex_complex *>(in), w + 1, h, z, scale, 1, h / 2 + 1);
        vrex(plan->core, 1, z, 1, 0, static_cast<vrex_complex *>(out), 1, 0);
    }
    return 0;
}

// What the pass does with one complex line out of place: the core's transform
// from in to out, then the scale in the element's precision, as scale_line
// applies it.
void complex_line(const line_plan &plan, std::ptrdiff_t n, const void *in, std::ptrdiff_t is,
                  void *out, std::ptrdiff_t os, double scale) {
    vrex_complex *o = static_cast<vrex_complex *>(out);
    vrex(plan.core, 1, static_cast<vrex_complex *>(const_cast<void *>(in)), static_cast<int>(is), 0,
         o, static_cast<int>(os), 0);
    if (scale == 1.0) return;
    const real f = static_cast<real>(scale);
    for (std::ptrdiff_t k = 0; k < n; ++k) {
        o[k * os].re *= f;
        o[k * os].im *= f;
    }
}

// A dense complex line of up to short_complex_max points out of place: the
// checks of transform_line reduced to what can fail for it, and the one call
// of the core that the general path makes for it.
__attribute__((noinline)) int short_complex_line(std::ptrdiff_t n, const void *in, void *out,
                                                 double scale, int flags, line_kind lk) {
    if (n < 1 || !in || !out) return -1;
    const std::size_t bytes = static_cast<std::size_t>(n) * sizeof(vrex_complex);
    const std::uintptr_t ia = reinterpret_cast<std::uintptr_t>(in);
    const std::uintptr_t oa = reinterpret_cast<std::uintptr_t>(out);
    // Both ranges inside the address space and apart.
    if (ia > UINTPTR_MAX - bytes || oa > UINTPTR_MAX - bytes) return -1;
    if (ia < oa + bytes && oa < ia + bytes) return -1;
    const std::shared_ptr<const line_plan> plan = acquire_line_plan(lk, static_cast<int>(n), flags);
    if (!plan) return -1;
    complex_line(*plan, n, in, 1, out, 1, scale);
    return 0;
}

// A call of rank 1, the common case of small transforms, checked and run
// without the general bookkeeping; the pass it makes is the one the general
// path would make.
int transform_line(kind what, std::ptrdiff_t n, const void *in, const std::ptrdiff_t *istrides,
                   void *out, const std::ptrdiff_t *ostrides, double scale, int flags, line_kind lk,
                   int threads) {
    using wide = __int128;
    if ((what == kind::r2c || what == kind::c2r) && n >= 2 && n % 2 == 0 &&
        n <= 2 * short_real_max && (!istrides || istrides[0] == 1) &&
        (!ostrides || ostrides[0] == 1))
        return short_real_line(what, n, in, out, scale, flags, lk);
    if (what == kind::c2c && n <= short_complex_max && in != out &&
        (!istrides || istrides[0] == 1) && (!ostrides || ostrides[0] == 1))
        return short_complex_line(n, in, out, scale, flags, lk);
    if (n < 1 || n > INT_MAX || !in || !out) return -1;
    const bool r2r = what == kind::r2r;
    const std::ptrdiff_t ie = what == kind::r2c || r2r ? sizeof(real) : sizeof(vrex_complex);
    const std::ptrdiff_t oe = what == kind::c2r || r2r ? sizeof(real) : sizeof(vrex_complex);
    const std::ptrdiff_t in_len = what == kind::c2r ? n / 2 + 1 : n;
    const std::ptrdiff_t out_len = what == kind::r2c ? n / 2 + 1 : n;
    const std::ptrdiff_t is = istrides ? istrides[0] : 1, os = ostrides ? ostrides[0] : 1;
    const bool same = in == out;
    if (same && n > 1 && (what == kind::c2c || r2r ? is != os : (is != 1 || os != 1))) return -1;
    if (os == 0 && out_len > 1) return -1;  // every output on one element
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

    if (what == kind::c2c)
        if (const int rows = split_rows(n))
            return long_complex_line(n, rows, static_cast<const char *>(in), is * ie,
                                     static_cast<char *>(out), os * oe, scale, flags, lk, threads);
    if ((what == kind::r2c || what == kind::c2r) && n % 2 == 0)
        if (const int rows = split_rows(n / 2))
            return long_real_line(what == kind::r2c, n, rows, static_cast<const char *>(in),
                                  is * ie, static_cast<char *>(out), os * oe, scale, flags, lk,
                                  threads);
    const std::shared_ptr<const line_plan> plan = acquire_line_plan(lk, static_cast<int>(n), flags);
    if (!plan) return -1;
    if (what == kind::c2c && !same && is >= -INT_MAX && is <= INT_MAX && os >= -INT_MAX &&
        os <= INT_MAX) {
        complex_line(*plan, n, in, is, out, os, scale);
        return 0;
    }
    if (!r2r && plan->half && is == 1 && os == 1 && plan->m <= short_real_max) {
        // What the pass would do with one dense real line of even length.
        const int m = plan->m;
        alignas(64) vrex_complex a[short_real_max + 1], z[short_real_max];
        if (what == kind::r2c) {
            vrex(plan->core, 1, static_cast<vrex_complex *>(const_cast<void *>(in)), 1, 0, z, 1, 0);
            unpack_half_dense(z, plan->twiddle.data(), m, static_cast<vrex_complex *>(out), scale);
        } else {
            const char *p = static_cast<const char *>(in);
            for (int k = 0; k <= m; ++k) a[k] = load(p + k * sizeof(vrex_complex));
            a[0].im = 0;
            a[m].im = 0;
            pack_half(a, plan->twiddle.data(), m, z, scale);
            vrex(plan->core, 1, z, 1, 0, static_cast<vrex_complex *>(out), 1, 0);
        }
        return 0;
    }
    pass p;
    const std::ptrdiff_t ib = is * ie, ob = os * oe, extent = n;
    if (!p.set(plan.get(), 1, &extent, 0, static_cast<const char *>(in), &ib,
               static_cast<char *>(out), &ob, true, scale, !same))
        return -1;
    std::unique_ptr<kept_buffer> temporary;
    char *scratch = caller_scratch(p.scratch_bytes(), temporary);
    if (!scratch) return -1;
    p.run_block(0, scratch);
    return 0;
}

// Passes along several axes that run together on one slab at a time: the
// sub-array over their axes (for each index of the other axes) is small
// enough to stay in the cache from the first pass to the last, so memory is
// crossed once for all of them.
struct slab_group {
    const pass *passes = nullptr;  // each describes the lines of one slab (the slab at 0)
    int count = 0;
    int dims = 0;  // the axes that enumerate the slabs
    small_array<std::ptrdiff_t> extent;
    small_array<std::ptrdiff_t> shifts;  // per axis, per pass: source and target bytes
    std::ptrdiff_t slabs = 1;
    // Buffered slabs (see streamed_from_bytes): the passes describe the slab
    // as a dense array at `anchor` (the output); each participant computes
    // it `buffer_at` bytes into its scratch instead and streams it out.
    char *anchor = nullptr;
    std::size_t buffer_at = 0;
    int slab_dims = 0;  // the slab's axes, fastest first
    small_array<std::ptrdiff_t> slab_extent, slab_step, out_step;

    // Copies the slab from buf (its dense layout) to `to` past the caches.
    void stream_out(const vrex_complex *buf, char *to) const {
        constexpr std::ptrdiff_t c = sizeof(vrex_complex);
        std::ptrdiff_t digit[16] = {};
        const std::ptrdiff_t n = slab_extent[0], step = out_step[0];
        for (;;) {
            std::ptrdiff_t from = 0, at = 0;
            for (int d = 1; d < slab_dims; ++d) {
                from += digit[d] * slab_step[d];
                at += digit[d] * out_step[d];
            }
            const vrex_complex *row = buf + from / c;
            char *p = to + at;
            if (step == c && reinterpret_cast<std::uintptr_t>(p) % c == 0) {
                stream_line(reinterpret_cast<vrex_complex *>(p), row, n, 1.0);
            } else {
                for (std::ptrdiff_t k = 0; k < n; ++k) store(p + k * step, row[k]);
            }
            int d = 1;
            for (; d < slab_dims; ++d) {
                if (++digit[d] < slab_extent[d]) break;
                digit[d] = 0;
            }
            if (d == slab_dims) break;
        }
        _mm_sfence();
    }

    void run(std::ptrdiff_t b, char *scratch) const {
        std::ptrdiff_t rest = b;
        std::ptrdiff_t shift[2 * 16];
        const int np = count;
        for (int j = 0; j < 2 * np; ++j) shift[j] = 0;
        for (int d = 0; d < dims; ++d) {
            const std::ptrdiff_t i = rest % extent[d];
            rest /= extent[d];
            for (int j = 0; j < 2 * np; ++j) shift[j] += i * shifts[d * 2 * np + j];
        }
        if (anchor) {
            char *buf = scratch + buffer_at;
            const std::ptrdiff_t to_buf = static_cast<std::ptrdiff_t>(
                reinterpret_cast<std::uintptr_t>(buf) - reinterpret_cast<std::uintptr_t>(anchor));
            for (int j = 0; j < np; ++j) {
                const std::ptrdiff_t from = j == 0 ? shift[0] : to_buf;
                if (passes[j].run_whole(scratch, from, to_buf)) continue;
                for (std::ptrdiff_t k = 0; k < passes[j].blocks; ++k)
                    passes[j].run_block(k, scratch, from, to_buf);
            }
            stream_out(reinterpret_cast<const vrex_complex *>(buf), anchor + shift[2 * np - 1]);
            return;
        }
        for (int j = 0; j < np; ++j) {
            if (passes[j].run_whole(scratch, shift[2 * j], shift[2 * j + 1])) continue;
            for (std::ptrdiff_t k = 0; k < passes[j].blocks; ++k)
                passes[j].run_block(k, scratch, shift[2 * j], shift[2 * j + 1]);
        }
    }
};

// One step of a call: a pass over the whole array, or a group of passes
// slab by slab.
struct stage {
    const pass *single = nullptr;
    const slab_group *group = nullptr;

    std::ptrdiff_t blocks() const { return single ? single->blocks : group->slabs; }
    std::ptrdiff_t elements() const {
        if (single) return single->lines * single->plan->m;
        return group->slabs * group->passes[0].lines * group->passes[0].plan->m;
    }
    std::size_t scratch_bytes() const {
        if (single) return single->scratch_bytes();
        std::size_t most = 0;
        for (int j = 0; j < group->count; ++j)
            if (group->passes[j].scratch_bytes() > most) most = group->passes[j].scratch_bytes();
        if (group->anchor) {
            std::size_t slab = sizeof(vrex_complex);
            for (int d = 0; d < group->slab_dims; ++d)
                slab *= static_cast<std::size_t>(group->slab_extent[d]);
            return group->buffer_at + slab;
        }
        return most;
    }
    void run(std::ptrdiff_t b, char *scratch) const {
        if (single)
            single->run_block(b, scratch);
        else
            group->run(b, scratch);
    }
};

struct stage_run {
    const stage *s;
    char *slot0;   // the caller's scratch
    char *others;  // the other participants' scratch, `stride` bytes apart
    std::size_t stride;
};

void run_stage_task(void *context, std::size_t block, int slot) {
    const stage_run &r = *static_cast<const stage_run *>(context);
    char *scratch = slot == 0 ? r.slot0 : r.others + (slot - 1) * r.stride;
    r.s->run(static_cast<std::ptrdiff_t>(block), scratch);
}

// Threads worth starting for a stage: each gets at least min_share elements.
std::ptrdiff_t threads_for(const stage &s, int threads) {
    const std::ptrdiff_t share = s.elements() / min_share;
    std::ptrdiff_t t = share < 1 ? 1 : share;
    if (t > s.blocks()) t = s.blocks();
    if (t > threads) t = threads;
    return t;
}

// Runs stages one after the other, each on at most `threads` threads, with
// scratch for every participant; false when memory or threads are refused
// (before the first stage when it is memory).
bool run_stages(const stage *stages, int count, int threads) {
    std::ptrdiff_t most = 1;
    std::size_t bytes = 0;
    for (int k = 0; k < count; ++k) {
        const std::ptrdiff_t t = threads_for(stages[k], threads);
        if (t > most) most = t;
        if (stages[k].scratch_bytes() > bytes) bytes = stages[k].scratch_bytes();
    }
    bytes = (bytes + 63) & ~static_cast<std::size_t>(63);
    std::unique_ptr<kept_buffer> temporary, others;
    char *slot0 = caller_scratch(bytes, temporary);
    if (!slot0) return false;
    if (most > 1) {
        others.reset(new_kept_buffer(bytes * static_cast<std::size_t>(most - 1)));
        if (!others || !others->get()) return false;
    }
    for (int k = 0; k < count; ++k) {
        stage_run run{&stages[k], slot0, others ? others->get() : nullptr, bytes};
        if (!run_parallel(static_cast<std::size_t>(stages[k].blocks()),
                          static_cast<int>(threads_for(stages[k], threads)), run_stage_task, &run))
            return false;
    }
    return true;
}

}  // namespace

void release_kept_memory() { kept_buffer::release(); }

int transform(kind what, int rank, const std::ptrdiff_t *shape, const void *in,
              const std::ptrdiff_t *istrides, void *out, const std::ptrdiff_t *ostrides, int naxes,
              const int *axes, int dir, double scale, int flags, int nthreads, const int *kinds) {
    if (what == kind::c2c && dir != VREX_DIR_FORWARD && dir != VREX_DIR_BACKWARD) return -1;
    if ((flags & ~accepted_flags) != 0 || nthreads < 0) return -1;
    if (what == kind::r2r && !kinds) return -1;
    if (rank == 1 && shape && naxes == 1 && axes && axes[0] == 0) {
        line_kind lk = what == kind::c2c
                           ? (dir == VREX_DIR_FORWARD ? line_kind::forward : line_kind::backward)
                       : what == kind::r2c ? line_kind::real_forward
                                           : line_kind::real_backward;
        if (what == kind::r2r &&
            (!real_to_real_kind(kinds[0], lk) || shape[0] < real_to_real_min_length(kinds[0])))
            return -1;
        return transform_line(what, shape[0], in, istrides, out, ostrides, scale, flags, lk,
                              nthreads == 0 ? hardware_threads() : nthreads);
    }
    request r;
    if (!describe(what, rank, shape, in, istrides, out, ostrides, naxes, axes, r)) return -1;
    if (what == kind::r2r)
        for (int k = 0; k < naxes; ++k) {
            line_kind lk;
            if (!real_to_real_kind(kinds[k], lk) ||
                shape[axes[k]] < real_to_real_min_length(kinds[k]))
                return -1;
        }
    if (r.empty) return 0;
    const int threads = nthreads == 0 ? hardware_threads() : nthreads;

    // The plans, one per listed axis, in the order of the passes.
    small_array<std::shared_ptr<const line_plan>> plans, in_place_plans;
    small_array<pass> passes;
    small_array<int> along;  // the axis of each pass
    struct pass_ends {
        const char *from;
        char *to;
        const std::ptrdiff_t *from_step, *to_step, *shape;
        bool apart, last;
    };
    small_array<pass_ends> ends;
    const std::size_t np = static_cast<std::size_t>(naxes);
    if (!plans.resize(np) || !in_place_plans.resize(np) || !passes.resize(np) ||
        !along.resize(np) || !ends.resize(np))
        return -1;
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
        if (what == kind::r2r) real_to_real_kind(kinds[naxes - 1 - k], lk);
        plans[k] = acquire_line_plan(lk, static_cast<int>(r.real_shape[axis]), flags);
        if (!plans[k]) return -1;
    }

    // Where each pass reads and writes. c2r out of place with more than one
    // axis works on a copy of the input (which it must not modify).
    std::unique_ptr<kept_buffer> copy_memory;
    char *copy = nullptr;
    small_array<std::ptrdiff_t> copy_step;
    const char *src = static_cast<const char *>(in);
    char *dst = static_cast<char *>(out);
    const std::ptrdiff_t *src_step = r.in_step.data(), *dst_step = r.out_step.data();
    if (what == kind::c2r && naxes > 1 && !r.in_place) {
        std::size_t count = 1;
        for (int i = 0; i < rank; ++i) count *= static_cast<std::size_t>(r.complex_shape[i]);
        copy_memory.reset(new_kept_buffer(count * sizeof(vrex_complex)));
        copy = copy_memory ? copy_memory->get() : nullptr;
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
            from = naxes == 1 || r.in_place ? src : copy;
            from_step = naxes == 1 || r.in_place ? src_step : copy_step.data();
            to = dst;
            to_step = dst_step;
            apart = !r.in_place;
            shape_k = r.real_shape.data();
        } else {
            char *work = r.in_place ? static_cast<char *>(out) : copy;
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
        // Complex lines transformed over themselves along an axis of large
        // stride, long enough not to be one codelet and short enough for
        // one walk: the core's plan made for transforms in place.
        const int len = plans[k]->m;
        const std::ptrdiff_t stride = to_step[along[k]];
        const line_kind kk = plans[k]->kind;
        constexpr std::ptrdiff_t c = sizeof(vrex_complex);
        if (from == to && std::equal(from_step, from_step + rank, to_step) &&
            (kk == line_kind::forward || kk == line_kind::backward) && len > 64 &&
            len <= in_place_max && stride >= columns_min_stride && stride % c == 0 &&
            stride / c <= INT_MAX) {
            in_place_plans[k] = acquire_line_plan(plans[k]->kind, len, flags | VREX_SAME_ARRAY);
            if (!in_place_plans[k]) return -1;
            passes[k].in_place = in_place_plans[k].get();
        }
        ends[k] = pass_ends{from, to, from_step, to_step, shape_k, apart, last};
    }

    // The passes that share slabs: the first ones (the last ones for c2r)
    // while their sub-array fits the cache budget. Decided by the shape only.
    int grouped = 0;
    {
        std::ptrdiff_t slab = 1;
        for (int g = 1; g <= naxes && g <= 16; ++g) {
            const int k = what == kind::c2r ? naxes - g : g - 1;
            slab *= r.complex_shape[along[k]];
            if (slab * static_cast<std::ptrdiff_t>(sizeof(vrex_complex)) > slab_budget) break;
            grouped = g;
        }
        if (grouped < 2) grouped = 0;
    }
    if (!grouped) {
        small_array<stage> stages;
        if (!stages.resize(np)) return -1;
        for (int k = 0; k < naxes; ++k) stages[k].single = &passes[k];
        return run_stages(stages.data(), naxes, threads) ? 0 : -1;
    }
    const int first = what == kind::c2r ? naxes - grouped : 0;
    small_array<bool> in_group;
    small_array<std::ptrdiff_t> slab_shape;
    small_array<pass> sub;
    slab_group group;
    const std::size_t ur = static_cast<std::size_t>(rank);
    if (!in_group.resize(ur) || !slab_shape.resize(ur) ||
        !sub.resize(static_cast<std::size_t>(grouped)) || !group.extent.resize(ur) ||
        !group.shifts.resize(ur * 2 * static_cast<std::size_t>(grouped)))
        return -1;
    for (int i = 0; i < rank; ++i) in_group[i] = false;
    for (int g = 0; g < grouped; ++g) in_group[along[first + g]] = true;
    // A large output written from another array: each slab in a buffer of
    // its own, dense in the order of the axes, then streamed out.
    bool buffered = false;
    small_array<std::ptrdiff_t> buffer_step;
    if (what != kind::c2r && !r.in_place) {
        std::size_t total = sizeof(vrex_complex);
        for (int i = 0; i < rank; ++i) total *= static_cast<std::size_t>(r.complex_shape[i]);
        buffered = total >= streamed_from_bytes;
    }
    if (buffered) {
        if (!buffer_step.resize(ur) || !group.slab_extent.resize(ur) ||
            !group.slab_step.resize(ur) || !group.out_step.resize(ur))
            return -1;
        std::ptrdiff_t step = sizeof(vrex_complex);
        for (int i = rank - 1; i >= 0; --i) {
            buffer_step[i] = in_group[i] ? step : 0;
            if (!in_group[i]) continue;
            const int d = group.slab_dims++;
            group.slab_extent[d] = r.complex_shape[i];
            group.slab_step[d] = step;
            group.out_step[d] = dst_step[i];
            step *= r.complex_shape[i];
        }
        group.anchor = dst;
    }
    for (int g = 0; g < grouped; ++g) {
        const pass_ends &e = ends[first + g];
        for (int i = 0; i < rank; ++i) slab_shape[i] = in_group[i] ? e.shape[i] : 1;
        const char *from = e.from;
        const std::ptrdiff_t *from_step = e.from_step, *to_step = e.to_step;
        if (buffered) {
            if (g > 0) {
                from = dst;
                from_step = buffer_step.data();
            }
            to_step = buffer_step.data();
        }
        if (!sub[g].set(plans[first + g].get(), rank, slab_shape.data(), along[first + g], from,
                        from_step, e.to, to_step, e.last, scale, e.apart))
            return -1;
        sub[g].fetch_ahead = buffered && g == 0;
    }
    // Within a slab every complex pass after the first works over its own
    // output: the core transforms those lines in place, with the plan made
    // for it.
    small_array<std::shared_ptr<const line_plan>> slab_plans;
    if (!slab_plans.resize(static_cast<std::size_t>(grouped))) return -1;
    for (int g = 0; g < grouped; ++g) {
        const int k = first + g;
        sub[g].in_place = passes[k].in_place;
        const line_kind kk = plans[k]->kind;
        if (!sub[g].in_place && (ends[k].from == ends[k].to || (buffered && g > 0)) &&
            (kk == line_kind::forward || kk == line_kind::backward) &&
            std::equal(ends[k].from_step, ends[k].from_step + rank, ends[k].to_step)) {
            slab_plans[g] = acquire_line_plan(kk, plans[k]->m, flags | VREX_SAME_ARRAY);
            if (!slab_plans[g]) return -1;
            sub[g].in_place = slab_plans[g].get();
        }
        sub[g].make_resident();
    }
    group.passes = sub.data();
    group.count = grouped;
    if (buffered) {
        std::size_t most = 0;
        for (int g = 0; g < grouped; ++g)
            if (sub[g].scratch_bytes() > most) most = sub[g].scratch_bytes();
        group.buffer_at = (most + 63) & ~static_cast<std::size_t>(63);
    }
    for (int i = rank - 1; i >= 0; --i) {
        if (in_group[i] || r.complex_shape[i] == 1) continue;
        const int d = group.dims++;
        group.extent[d] = r.complex_shape[i];
        group.slabs *= r.complex_shape[i];
        for (int g = 0; g < grouped; ++g) {
            group.shifts[(d * grouped + g) * 2] = ends[first + g].from_step[i];
            group.shifts[(d * grouped + g) * 2 + 1] = ends[first + g].to_step[i];
        }
    }
    small_array<stage> stages;
    const int nstages = naxes - grouped + 1;
    if (!stages.resize(static_cast<std::size_t>(nstages))) return -1;
    int at = 0;
    for (int k = 0; k < naxes; ++k) {
        if (k == first) stages[at++].group = &group;
        if (k < first || k >= first + grouped) stages[at++].single = &passes[k];
    }
    return run_stages(stages.data(), nstages, threads) ? 0 : -1;
}

}  // namespace vrex_array

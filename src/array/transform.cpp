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
#include "pass.h"
#include "r2r_plan.h"
#include "real_lines.h"
#include "thread_pool.h"
#include "unaligned.h"
#include "vrex.h"
#include "vrex_array.h"

namespace vrex_array {

namespace {

constexpr int accepted_flags =
    VREX_BY_MEASUREMENT | VREX_CONSULT_WISDOM | VREX_ARRAY_QUICK | VREX_ARRAY_CORE_ESTIMATE;

// Scratch memory aligned to 64 bytes.
struct aligned_block {
    void operator()(char *p) const { std::free(p); }
};
using scratch_ptr = std::unique_ptr<char, aligned_block>;
char *allocate(std::size_t bytes) {
    bytes = (bytes + 63) & ~static_cast<std::size_t>(63);
    char *p = static_cast<char *>(std::aligned_alloc(64, bytes ? bytes : 64));
    if (!p) memory_refused();
    return p;
}

// Each thread keeps its scratch for the next call, up to this size.
constexpr std::size_t kept_scratch = std::size_t{1} << 20;

struct thread_scratch {
    scratch_ptr memory;
    std::size_t size = 0;
};

// Large working memory (the middle array of a split line, the copy that c2r
// transforms, the scratch of long lines): a few buffers are kept between
// calls (the largest recently used), so that a large transform repeated
// does not pay for fresh pages each time.
class kept_buffer {
public:
    explicit kept_buffer(std::size_t bytes) {
        {
            std::lock_guard<std::mutex> hold(lock());
            slot *best = nullptr;
            for (int i = 0; i < kept; ++i) {
                slot &k = spares()[i];
                if (k.size >= bytes && (!best || k.size < best->size)) best = &k;
            }
            if (best) {
                memory_ = std::move(best->memory);
                size_ = best->size;
                best->size = 0;
            }
        }
        if (!memory_) {
            memory_.reset(allocate(bytes));
            size_ = memory_ ? bytes : 0;
        }
    }
    kept_buffer(const kept_buffer &) = delete;
    kept_buffer &operator=(const kept_buffer &) = delete;
    ~kept_buffer() {
        if (!memory_) return;
        scratch_ptr dropped;  // released outside the lock
        std::lock_guard<std::mutex> hold(lock());
        slot *smallest = &spares()[0];
        for (int i = 1; i < kept; ++i)
            if (spares()[i].size < smallest->size) smallest = &spares()[i];
        if (smallest->size <= size_) {
            dropped = std::move(smallest->memory);
            smallest->memory = std::move(memory_);
            smallest->size = size_;
        }
    }
    char *get() const { return memory_.get(); }

    // Frees the buffers kept between calls.
    static void release() {
        scratch_ptr dropped[kept];
        std::lock_guard<std::mutex> hold(lock());
        for (int k = 0; k < kept; ++k) {
            dropped[k] = std::move(spares()[k].memory);
            spares()[k].size = 0;
        }
    }

private:
    static constexpr int kept = 3;
    struct slot {
        scratch_ptr memory;
        std::size_t size = 0;
    };
    static std::mutex &lock() { return *lock_instance; }
    static void lock_for_fork() { lock().lock(); }
    static void unlock_after_fork() { lock().unlock(); }
    // Made when the library is loaded; fork() waits for it, so that the child
    // does not inherit it held by a thread it does not have.
    static inline std::mutex *const lock_instance = new std::mutex;
    static inline const int fork_handlers =
        pthread_atfork(lock_for_fork, unlock_after_fork, unlock_after_fork);
    static slot *spares() {
        static slot *s = new slot[kept];
        return s;
    }
    scratch_ptr memory_;
    std::size_t size_ = 0;
};

// A kept buffer on the heap; null (or one without memory) when refused.
kept_buffer *new_kept_buffer(std::size_t bytes) {
    kept_buffer *b = new (std::nothrow) kept_buffer(bytes);
    if (!b) memory_refused();
    return b;
}

// The calling thread's scratch of at least `bytes`, or null.
char *caller_scratch(std::size_t bytes, std::unique_ptr<kept_buffer> &temporary) {
    thread_local thread_scratch kept;
    if (bytes <= kept.size) return kept.memory.get();
    if (bytes <= kept_scratch) {
        kept.memory.reset(allocate(kept_scratch));
        kept.size = kept.memory ? kept_scratch : 0;
        return kept.memory.get();
    }
    temporary.reset(new_kept_buffer(bytes));
    return temporary ? temporary->get() : nullptr;
}

// Threads worth starting for a stage: every participant gets at least a
// share of this many complex elements.
constexpr std::ptrdiff_t min_share = 1 << 14;

// The largest sub-array, in bytes, whose passes run slab by slab.
constexpr std::ptrdiff_t slab_budget = std::ptrdiff_t{1} << 20;

bool run_passes(const pass *passes, int count, int threads);
// Dense real lines of even length up to twice this many points take a short
// path with their buffers on the stack.
constexpr int short_real_max = 256;
// The longest lines that go to the core in place (beyond, it walks long
// transforms in ways of its own).
constexpr int in_place_max = 1 << 17;
int split_rows(std::ptrdiff_t n);
int four_step(std::ptrdiff_t n, int rows, const char *in, std::ptrdiff_t ib, char *out,
              std::ptrdiff_t ob, double scale, int flags, line_kind lk, int threads);
int long_real_line(kind what, std::ptrdiff_t n, int rows, const char *in, std::ptrdiff_t ib,
                   char *out, std::ptrdiff_t ob, double scale, int flags, line_kind lk,
                   int threads);

// A call of rank 1, the common case of small transforms, checked and run
// without the general bookkeeping; the pass it makes is the one the general
// path would make.
int transform_line(kind what, std::ptrdiff_t n, const void *in, const std::ptrdiff_t *istrides,
                   void *out, const std::ptrdiff_t *ostrides, double scale, int flags, line_kind lk,
                   int threads) {
    using wide = __int128;
    if (n < 1 || n > INT_MAX || !in || !out) return -1;
    const bool r2r = what == kind::r2r;
    const std::ptrdiff_t ie = what == kind::r2c || r2r ? sizeof(double) : sizeof(vrex_complex);
    const std::ptrdiff_t oe = what == kind::c2r || r2r ? sizeof(double) : sizeof(vrex_complex);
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
            return four_step(n, rows, static_cast<const char *>(in), is * ie,
                             static_cast<char *>(out), os * oe, scale, flags, lk, threads);
    if ((what == kind::r2c || what == kind::c2r) && n % 2 == 0)
        if (const int rows = split_rows(n / 2))
            return long_real_line(what, n, rows, static_cast<const char *>(in), is * ie,
                                  static_cast<char *>(out), os * oe, scale, flags, lk, threads);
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
        for (int j = 0; j < np; ++j)
            for (std::ptrdiff_t k = 0; k < passes[j].blocks; ++k)
                passes[j].run_block(k, scratch, shift[2 * j], shift[2 * j + 1]);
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

bool run_passes(const pass *passes, int count, int threads) {
    stage stages[2];
    if (count > 2) return false;
    for (int k = 0; k < count; ++k) stages[k].single = &passes[k];
    return run_stages(stages, count, threads);
}

// Complex lines of at least this length are split in four steps.
constexpr std::ptrdiff_t split_from = std::ptrdiff_t{1} << 18;

// The split n = rows x cols of a long line (rows the largest divisor up to
// sqrt(n)), or 0 when n has no split with both factors of at least 64.
int split_rows(std::ptrdiff_t n) {
    if (n < split_from) return 0;
    int best = 0;
    for (std::ptrdiff_t d = 64; d * d <= n; ++d)
        if (n % d == 0) best = static_cast<int>(d);
    return best;
}

// A long complex line in four steps: with n = N1 N2, element N2 n1 + n2,
// transforms of N1 along n1 for each n2, every result times
// exp(sign 2 pi i n2 k1 / n), transforms of N2 along n2 for each k1, whose
// element k2 is output k1 + N1 k2. Which lines go into which core call
// depends on n only.
int four_step(std::ptrdiff_t n, int rows, const char *in, std::ptrdiff_t ib, char *out,
              std::ptrdiff_t ob, double scale, int flags, line_kind lk, int threads) {
    const std::ptrdiff_t n1 = rows, n2 = n / rows;
    const line_kind sk =
        lk == line_kind::forward ? line_kind::split_forward : line_kind::split_backward;
    const std::shared_ptr<const line_plan> p1 = acquire_line_plan(lk, static_cast<int>(n1), flags);
    const std::shared_ptr<const line_plan> p2 = acquire_line_plan(lk, static_cast<int>(n2), flags);
    const std::shared_ptr<const line_plan> tw = acquire_line_plan(sk, static_cast<int>(n), flags);
    if (!p1 || !p2 || !tw) return -1;
    kept_buffer middle(static_cast<std::size_t>(n) * sizeof(vrex_complex));
    if (!middle.get()) return -1;
    const std::ptrdiff_t c = sizeof(vrex_complex);
    const std::ptrdiff_t shape[2] = {n1, n2};
    const std::ptrdiff_t in_steps[2] = {n2 * ib, ib}, mid_steps[2] = {n2 * c, c};
    const std::ptrdiff_t out_steps[2] = {ob, n1 * ob};
    pass passes[2];
    if (!passes[0].set(p1.get(), 2, shape, 0, in, in_steps, middle.get(), mid_steps, false, 1.0,
                       true) ||
        !passes[1].set(p2.get(), 2, shape, 1, middle.get(), mid_steps, out, out_steps, true, scale,
                       true))
        return -1;
    passes[0].split = tw.get();
    return run_passes(passes, 2, threads) ? 0 : -1;
}

// A long real line of even n = 2m: its complex transform of m (the real
// line read as m complex numbers x[2j] + i x[2j+1]) split in four steps as
// a long complex line is, so that it runs on several threads too, with the
// real steps before or after it.
int long_real_line(kind what, std::ptrdiff_t n, int rows, const char *in, std::ptrdiff_t ib,
                   char *out, std::ptrdiff_t ob, double scale, int flags, line_kind lk,
                   int threads) {
    const std::ptrdiff_t m = n / 2;
    constexpr std::ptrdiff_t c = sizeof(vrex_complex), d = sizeof(double);
    // The factors alone: the four steps plan the transform of m themselves.
    const std::shared_ptr<const line_plan> plan = acquire_real_tables(lk, static_cast<int>(n));
    if (!plan) return -1;
    const line_kind ck = what == kind::r2c ? line_kind::forward : line_kind::backward;
    const std::size_t bytes = static_cast<std::size_t>(m) * sizeof(vrex_complex);
    kept_buffer work(bytes);
    if (!work.get()) return -1;
    vrex_complex *z = reinterpret_cast<vrex_complex *>(work.get());
    const int mi = static_cast<int>(m);
    if (what == kind::r2c) {
        // The input as complex numbers where it is dense, else a copy.
        std::unique_ptr<kept_buffer> copy;
        const char *from = in;
        if (ib != d) {
            copy.reset(new_kept_buffer(bytes));
            if (!copy || !copy->get()) return -1;
            vrex_complex *x = reinterpret_cast<vrex_complex *>(copy->get());
            for (std::ptrdiff_t j = 0; j < m; ++j)
                x[j] = vrex_complex{load_real(in + 2 * j * ib), load_real(in + (2 * j + 1) * ib)};
            from = copy->get();
        }
        if (four_step(m, rows, from, c, work.get(), c, 1.0, flags, ck, threads) != 0) return -1;
        if (ob == c)
            unpack_half_dense(z, plan->twiddle.data(), mi, reinterpret_cast<vrex_complex *>(out),
                              scale);
        else
            unpack_half(z, plan->twiddle.data(), mi, out, ob, scale);
        return 0;
    }
    // c2r: the Hermitian half line, read in full before anything is written
    // (the output may be the input), packed with the scale into z.
    std::unique_ptr<kept_buffer> copy;
    const vrex_complex *line = reinterpret_cast<const vrex_complex *>(in);
    if (ib != c) {
        copy.reset(new_kept_buffer(bytes + sizeof(vrex_complex)));
        if (!copy || !copy->get()) return -1;
        vrex_complex *h = reinterpret_cast<vrex_complex *>(copy->get());
        for (std::ptrdiff_t k = 0; k <= m; ++k) h[k] = load(in + k * ib);
        line = h;
    }
    pack_half(line, plan->twiddle.data(), mi, z, scale);
    copy.reset();
    if (ob == d) return four_step(m, rows, work.get(), c, out, c, 1.0, flags, ck, threads);
    kept_buffer result(bytes);
    if (!result.get() ||
        four_step(m, rows, work.get(), c, result.get(), c, 1.0, flags, ck, threads) != 0)
        return -1;
    const double *x = reinterpret_cast<const double *>(result.get());
    for (std::ptrdiff_t k = 0; k < n; ++k) store_real(out + k * ob, x[k]);
    return 0;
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
    for (int g = 0; g < grouped; ++g) {
        const pass_ends &e = ends[first + g];
        for (int i = 0; i < rank; ++i) slab_shape[i] = in_group[i] ? e.shape[i] : 1;
        if (!sub[g].set(plans[first + g].get(), rank, slab_shape.data(), along[first + g], e.from,
                        e.from_step, e.to, e.to_step, e.last, scale, e.apart))
            return -1;
    }
    for (int g = 0; g < grouped; ++g) sub[g].in_place = passes[first + g].in_place;
    group.passes = sub.data();
    group.count = grouped;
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

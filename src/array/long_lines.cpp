#include "long_lines.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstdint>
#include <memory>

#include "real_lines.h"
#include "scratch.h"
#include "streamed_store.h"
#include "thread_pool.h"
#include "unaligned.h"
#include "vrex.h"

namespace vrex_array {

namespace {

// Complex lines of at least this length are split in four steps.
constexpr std::ptrdiff_t split_from = std::ptrdiff_t{1} << 18;

// Lines per block: adjacent columns of the matrix (sixteen complex elements
// of a row, four whole cache lines) gathered together, adjacent rows
// transformed and stored together.
constexpr int block = 16;

// Every line in a buffer, and every row of the middle matrix, is this many
// elements (64 bytes) longer than its points, so that lines of 2^k points
// do not lie a multiple of 4 KiB apart, where they would share the
// first-level cache's sets and the core would not run them side by side.
constexpr std::ptrdiff_t pad = 4;

constexpr std::ptrdiff_t c = sizeof(vrex_complex);

// u v, the product the split's factors and turns are made of.
inline vrex_complex times(const vrex_complex &u, const vrex_complex &v) {
    return vrex_complex{u.re * v.re - u.im * v.im, u.re * v.im + u.im * v.re};
}

// Lines of at least this many bytes write their middle matrix and output
// with streaming stores; shorter ones stay in the shared cache between the
// steps, where ordinary stores are faster.
constexpr std::size_t streamed_min_bytes = std::size_t{8} << 20;

// Pairs of the packing step of a long c2r line per task.
constexpr int pairs_per_task = 1 << 14;

// One split line: element N2 n1 + n2 of the input is entry (n1, n2) of an
// N1 x N2 matrix. The first step transforms each column (N1 points along
// n1), multiplies entry (k1, n2) by exp(sign 2 pi i n2 k1 / n) and stores
// it in row k1 of the middle matrix; the second transforms each row (N2
// points along n2), whose element k2 is output k1 + N1 k2.
struct split_line {
    std::ptrdiff_t n1 = 0, n2 = 0;
    vrex_plan columns = nullptr, rows = nullptr;  // transforms of N1 and N2 points
    const line_plan *turn = nullptr;              // the factors of the middle step
    // exp(sign 2 pi i l k / n) at factors[k block + l], l < block, k < N1.
    const vrex_complex *factors = nullptr;
    const char *in = nullptr;
    std::ptrdiff_t ib = 0;
    vrex_complex *middle = nullptr;
    std::ptrdiff_t pitch = 0;  // elements between rows of the middle matrix
    char *out = nullptr;
    std::ptrdiff_t ob = 0;
    double scale = 1;
    char *scratch = nullptr;  // slot_bytes for each participant
    std::size_t slot_bytes = 0;
    // When set, the line is the complex line of m = n of a real line of 2m
    // points, and the second step stores the real line's X[0 ... m] at
    // `out` (dense) from each pair of rows k1, N1 - k1; w^k = exp(-2 pi i k
    // / 2m) for k = k1 + N1 k2 is unpack[k1] times unpack_hi[k2].
    const vrex_complex *unpack = nullptr, *unpack_hi = nullptr;
    // The middle matrix and the output written past the caches: lines of
    // streamed_min_bytes and more, which would have left them before they
    // are read again.
    bool streamed = true;

    std::ptrdiff_t column_blocks() const { return (n2 + block - 1) / block; }
    std::ptrdiff_t row_blocks() const {
        // Real output: the rows 0 ... N1/2, each with its mirror.
        return ((unpack ? n1 / 2 + 1 : n1) + block - 1) / block;
    }
    std::size_t scratch_bytes() const {
        const std::ptrdiff_t most = std::max(2 * block * (n1 + pad) + n1, 2 * block * (n2 + pad));
        return static_cast<std::size_t>(most * c);
    }
};

// Columns c0 ... c0+count-1: gathered row by row (count adjacent elements of
// each row), transformed side by side, turned and stored as count adjacent
// elements of each row of the middle matrix.
void column_block(void *context, std::size_t b, int slot) {
    const split_line &s = *static_cast<const split_line *>(context);
    const std::ptrdiff_t c0 = static_cast<std::ptrdiff_t>(b) * block;
    const int count = static_cast<int>(std::min<std::ptrdiff_t>(block, s.n2 - c0));
    const std::ptrdiff_t d = s.n1 + pad, n1 = s.n1;
    vrex_complex *a = reinterpret_cast<vrex_complex *>(s.scratch + slot * s.slot_bytes);
    vrex_complex *z = a + block * d;
    const std::ptrdiff_t ib = s.ib, row_step = s.n2 * ib;
    const char *from = s.in + c0 * ib;
    if (count == block && ib == c)
        for (std::ptrdiff_t r = 0; r < n1; ++r) {
            const vrex_complex *p = reinterpret_cast<const vrex_complex *>(from + r * row_step);
            // The next block's elements of this row, on their way meanwhile.
            if (c0 + 2 * block <= s.n2)
                for (int l = 0; l < block; l += 4) __builtin_prefetch(p + block + l);
            for (int l = 0; l < block; ++l) a[l * d + r] = p[l];
        }
    else
        for (std::ptrdiff_t r = 0; r < n1; ++r)
            for (int l = 0; l < count; ++l) a[l * d + r] = load(from + r * row_step + l * ib);
    vrex(s.columns, count, a, 1, static_cast<int>(d), z, 1, static_cast<int>(d));

    // Entry (k, c0 + l) times exp(sign 2 pi i (c0 + l) k / n), the factor
    // taken as the product of one for c0 k (the row's, from the plan's two
    // tables) and one for l k (the call's table of the block's columns).
    vrex_complex *row_factor = z + block * d;
    const line_plan &t = *s.turn;
    const vrex_complex *lo = t.twiddle.data(), *hi = t.twiddle_hi.data();
    const int shift = t.shift;
    const std::uint64_t mask = (std::uint64_t{1} << shift) - 1;
    for (std::ptrdiff_t k = 0; k < n1; ++k) {
        const std::uint64_t e = static_cast<std::uint64_t>(c0) * static_cast<std::uint64_t>(k);
        const vrex_complex u = hi[e >> shift], v = lo[e & mask];
        row_factor[k] = times(u, v);
    }
    // Turned as they are stored (past the caches for long lines: the middle
    // matrix is read again only after the whole step).
    for (std::ptrdiff_t k = 0; k < n1; ++k) {
        vrex_complex *row = s.middle + k * s.pitch + c0;
        const vrex_complex u = row_factor[k];
        const vrex_complex *q = s.factors + k * block;
        for (int l = 0; l < count; ++l) {
            const vrex_complex v2 = times(z[l * d + k], times(u, q[l]));
            if (s.streamed)
                stream(row + l, v2);
            else
                row[l] = v2;
        }
    }
    _mm_sfence();
}

// Rows r0 ... r0+count-1 of the middle matrix: transformed side by side
// where they lie, element k2 of row k1 stored at output k1 + N1 k2, count
// adjacent outputs at a time.
void row_block(void *context, std::size_t b, int slot) {
    const split_line &s = *static_cast<const split_line *>(context);
    const std::ptrdiff_t r0 = static_cast<std::ptrdiff_t>(b) * block;
    const int count = static_cast<int>(std::min<std::ptrdiff_t>(block, s.n1 - r0));
    const std::ptrdiff_t d = s.n2 + pad, n2 = s.n2;
    vrex_complex *z = reinterpret_cast<vrex_complex *>(s.scratch + slot * s.slot_bytes);
    vrex(s.rows, count, s.middle + r0 * s.pitch, 1, static_cast<int>(s.pitch), z, 1,
         static_cast<int>(d));
    const std::ptrdiff_t ob = s.ob, step = s.n1 * ob;
    char *to = s.out + r0 * ob;
    const real f = s.scale;
    if (s.streamed && count == block && ob == c && f == 1.0 &&
        reinterpret_cast<std::uintptr_t>(to) % c == 0) {
        // Whole cache lines of the output, stored past the caches.
        for (std::ptrdiff_t k = 0; k < n2; ++k) {
            vrex_complex *p = reinterpret_cast<vrex_complex *>(to + k * step);
            for (int l = 0; l < block; ++l) stream(p + l, z[l * d + k]);
        }
        _mm_sfence();
    } else if (count == block && ob == c && f == 1.0) {
        for (std::ptrdiff_t k = 0; k < n2; ++k) {
            vrex_complex *p = reinterpret_cast<vrex_complex *>(to + k * step);
            for (int l = 0; l < block; ++l) p[l] = z[l * d + k];
        }
    } else
        for (std::ptrdiff_t k = 0; k < n2; ++k)
            for (int l = 0; l < count; ++l) {
                const vrex_complex v = z[l * d + k];
                store(to + k * step + l * ob, f == 1.0 ? v : vrex_complex{v.re * f, v.im * f});
            }
}

// The real line's output from rows r0 ... of the middle matrix (those up to
// N1/2) and their mirrors N1 - k1: with Z[k1 + N1 k2] the transformed rows,
// Z[m - k] lies in row N1 - k1 (row k1 itself for k1 = 0 and N1/2) at
// element N2 - 1 - k2 (N2 - k2 in row 0), so that each pair k, m - k gives
// X[k] and X[m - k] as unpack_half computes them.
void real_row_block(void *context, std::size_t b, int slot) {
    const split_line &s = *static_cast<const split_line *>(context);
    const std::ptrdiff_t n1 = s.n1, n2 = s.n2, m = n1 * n2, d = n2 + pad;
    const std::ptrdiff_t r0 = static_cast<std::ptrdiff_t>(b) * block;
    const std::ptrdiff_t end = std::min<std::ptrdiff_t>(r0 + block, n1 / 2 + 1);
    vrex_complex *zp = reinterpret_cast<vrex_complex *>(s.scratch + slot * s.slot_bytes);
    vrex_complex *zm = zp + block * d;
    vrex(s.rows, static_cast<int>(end - r0), s.middle + r0 * s.pitch, 1, static_cast<int>(s.pitch),
         zp, 1, static_cast<int>(d));
    // The mirrors of the rows first ... last-1 that are not their own:
    // N1 - last + 1 ... N1 - first, in zm in ascending order.
    const std::ptrdiff_t first = std::max<std::ptrdiff_t>(r0, 1);
    const std::ptrdiff_t last = std::min<std::ptrdiff_t>(end, (n1 + 1) / 2);
    if (last > first)
        vrex(s.rows, static_cast<int>(last - first), s.middle + (n1 - last + 1) * s.pitch, 1,
             static_cast<int>(s.pitch), zm, 1, static_cast<int>(d));
    vrex_complex *o = reinterpret_cast<vrex_complex *>(s.out);
    const vrex_complex *lo = s.unpack, *hi = s.unpack_hi;
    const real f = s.scale;
    auto pair = [&](std::ptrdiff_t k, const vrex_complex &x, const vrex_complex &y,
                    const vrex_complex &wk) {
        const unpacked v = unpack_values(x, y, wk, f);
        o[k] = v.k;
        if (2 * k != m) o[m - k] = v.mirror;
    };
    // The same, stored past the caches (o aligned to its elements).
    auto streamed = [&](std::ptrdiff_t k, const vrex_complex &x, const vrex_complex &y,
                        const vrex_complex &wk) {
        const unpacked v = unpack_values(x, y, wk, f);
        stream(o + k, v.k);
        stream(o + (m - k), v.mirror);
    };
    const bool aligned = s.streamed && reinterpret_cast<std::uintptr_t>(o) % c == 0;
    // The rows that are their own mirrors, then the others along k2, the
    // block's adjacent outputs (and factors) together.
    for (std::ptrdiff_t k1 = r0; k1 < end; ++k1) {
        const vrex_complex *x = zp + (k1 - r0) * d;
        if (k1 == 0) {
            o[0] = vrex_complex{(x[0].re + x[0].im) * f, 0};
            o[m] = vrex_complex{(x[0].re - x[0].im) * f, 0};
            for (std::ptrdiff_t k2 = 1; 2 * n1 * k2 <= m; ++k2)
                pair(n1 * k2, x[k2], x[n2 - k2], hi[k2]);
        } else if (2 * k1 == n1) {
            for (std::ptrdiff_t k2 = 0; 2 * (k1 + n1 * k2) <= m; ++k2)
                pair(k1 + n1 * k2, x[k2], x[n2 - 1 - k2], times(lo[k1], hi[k2]));
        }
    }
    if (last > first)
        for (std::ptrdiff_t k2 = 0; k2 < n2; ++k2) {
            const vrex_complex v = hi[k2];
            for (std::ptrdiff_t k1 = first; k1 < last; ++k1) {
                const vrex_complex wk = times(lo[k1], v);
                const vrex_complex &x = zp[(k1 - r0) * d + k2];
                const vrex_complex &y = zm[(last - 1 - k1) * d + n2 - 1 - k2];
                if (aligned)
                    streamed(k1 + n1 * k2, x, y, wk);
                else
                    pair(k1 + n1 * k2, x, y, wk);
            }
        }
    _mm_sfence();
}

// The plans, buffers and both steps of a split line.
int run_split(std::ptrdiff_t n, int rows, const char *in, std::ptrdiff_t ib, char *out,
              std::ptrdiff_t ob, double scale, int flags, line_kind lk, int threads,
              const line_plan *unpack = nullptr) {
    const std::ptrdiff_t n1 = rows, n2 = n / rows;
    const line_kind sk =
        lk == line_kind::forward ? line_kind::split_forward : line_kind::split_backward;
    const std::shared_ptr<const line_plan> p1 = acquire_line_plan(lk, static_cast<int>(n1), flags);
    const std::shared_ptr<const line_plan> p2 = acquire_line_plan(lk, static_cast<int>(n2), flags);
    const std::shared_ptr<const line_plan> tw = acquire_line_plan(sk, static_cast<int>(n), flags);
    if (!p1 || !p2 || !tw) return -1;
    split_line s;
    s.n1 = n1;
    s.n2 = n2;
    s.columns = p1->core;
    s.rows = p2->core;
    s.turn = tw.get();
    s.in = in;
    s.ib = ib;
    s.pitch = n2 + pad;
    s.out = out;
    s.ob = ob;
    s.scale = scale;
    if (unpack) {
        s.unpack = unpack->twiddle.data();
        s.unpack_hi = unpack->twiddle_hi.data();
    }
    s.streamed = static_cast<std::size_t>(n) * c >= streamed_min_bytes;
    s.slot_bytes = s.scratch_bytes();
    const std::ptrdiff_t most = std::min<std::ptrdiff_t>(threads, s.row_blocks());
    const int participants = static_cast<int>(std::max<std::ptrdiff_t>(most, 1));
    kept_buffer middle(static_cast<std::size_t>(n1 * s.pitch * c));
    const std::size_t factor_bytes = static_cast<std::size_t>(block * n1 * c);
    kept_buffer scratch(factor_bytes + s.slot_bytes * static_cast<std::size_t>(participants));
    if (!middle.get() || !scratch.get()) return -1;
    s.middle = reinterpret_cast<vrex_complex *>(middle.get());
    vrex_complex *factors = reinterpret_cast<vrex_complex *>(scratch.get());
    {
        const line_plan &t = *tw;
        const std::uint64_t mask = (std::uint64_t{1} << t.shift) - 1;
        for (int l = 0; l < block; ++l)
            for (std::ptrdiff_t k = 0; k < n1; ++k) {
                const std::uint64_t e =
                    static_cast<std::uint64_t>(l) * static_cast<std::uint64_t>(k);
                const vrex_complex u = t.twiddle_hi[e >> t.shift], v = t.twiddle[e & mask];
                factors[k * block + l] = times(u, v);
            }
    }
    s.factors = factors;
    s.scratch = scratch.get() + factor_bytes;
    if (!run_parallel(static_cast<std::size_t>(s.column_blocks()), participants, column_block, &s))
        return -1;
    if (!run_parallel(static_cast<std::size_t>(s.row_blocks()), participants,
                      unpack ? real_row_block : row_block, &s))
        return -1;
    return 0;
}

// The packing step of a long c2r line before its complex line of m: pairs
// [1 + i * pairs_per_task, ...) of pack_half per task, task 0 with t[0].
// Each task makes the factors of its pairs in its slot of `factors`
// (pairs_per_task entries each): w^k for k = k1 + N1 k2 is lo[k1] hi[k2].
struct real_steps {
    const vrex_complex *from = nullptr;
    vrex_complex *to = nullptr;
    const vrex_complex *lo = nullptr, *hi = nullptr;
    int n1 = 0;
    vrex_complex *factors = nullptr;
    int m = 0;
    double scale = 1;

    std::size_t tasks() const {
        const int pairs = m / 2;
        return static_cast<std::size_t>((pairs + pairs_per_task - 1) / pairs_per_task);
    }
};

void real_task(void *context, std::size_t i, int slot) {
    const real_steps &r = *static_cast<const real_steps *>(context);
    const int m = r.m, first = 1 + static_cast<int>(i) * pairs_per_task;
    const int end = std::min(first + pairs_per_task, m / 2 + 1);
    const real f = r.scale;
    if (i == 0) {
        const real a = r.from[0].re, b = r.from[m].re;
        r.to[0] = vrex_complex{(a + b) * f, (a - b) * f};
    }
    vrex_complex *w = r.factors + static_cast<std::ptrdiff_t>(slot) * pairs_per_task;
    // Along each stretch of one k2: lo times one entry of hi.
    for (int k = first; k < end;) {
        const int k1 = k % r.n1, count = std::min(end - k, r.n1 - k1);
        const vrex_complex v = r.hi[k / r.n1];
        const vrex_complex *u = r.lo + k1;
        vrex_complex *to = w + (k - first);
        for (int j = 0; j < count; ++j) to[j] = times(u[j], v);
        k += count;
    }
    pack_half_pairs(r.from, w, m, r.to, f, first, end);
}

bool run_real_steps(real_steps &r, int threads) {
    const std::size_t tasks = r.tasks();
    const int participants = static_cast<int>(
        std::min<std::size_t>(tasks, static_cast<std::size_t>(std::max(threads, 1))));
    // The caller's own scratch (kept per thread) where it is large enough.
    std::unique_ptr<kept_buffer> temporary;
    char *factors = caller_scratch(
        static_cast<std::size_t>(participants) * pairs_per_task * sizeof(vrex_complex), temporary);
    if (!factors) return false;
    r.factors = reinterpret_cast<vrex_complex *>(factors);
    return run_parallel(tasks, participants, real_task, &r);
}

}  // namespace

int split_rows(std::ptrdiff_t n) {
    if (n < split_from) return 0;
    int best = 0;
    for (std::ptrdiff_t d = 64; d * d <= n; ++d)
        if (n % d == 0) best = static_cast<int>(d);
    return best;
}

int long_complex_line(std::ptrdiff_t n, int rows, const char *in, std::ptrdiff_t ib, char *out,
                      std::ptrdiff_t ob, double scale, int flags, line_kind lk, int threads) {
    return run_split(n, rows, in, ib, out, ob, scale, flags, lk, threads);
}

int long_real_line(bool forward, std::ptrdiff_t n, int rows, const char *in, std::ptrdiff_t ib,
                   char *out, std::ptrdiff_t ob, double scale, int flags, line_kind lk,
                   int threads) {
    const std::ptrdiff_t m = n / 2;
    constexpr std::ptrdiff_t d = sizeof(real);
    // The factors alone: the four steps plan the transform of m themselves.
    const std::shared_ptr<const line_plan> plan =
        acquire_real_tables(lk, static_cast<int>(n), rows);
    if (!plan) return -1;
    const line_kind ck = forward ? line_kind::forward : line_kind::backward;
    const std::size_t bytes = static_cast<std::size_t>(m) * sizeof(vrex_complex);
    if (forward) {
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
        // A dense output straight from the rows of the split; any other
        // through a dense copy of it.
        if (ob == c)
            return run_split(m, rows, from, c, out, c, scale, flags, ck, threads, plan.get());
        kept_buffer work(bytes + sizeof(vrex_complex));
        if (!work.get() ||
            run_split(m, rows, from, c, work.get(), c, scale, flags, ck, threads, plan.get()) != 0)
            return -1;
        const vrex_complex *x = reinterpret_cast<const vrex_complex *>(work.get());
        for (std::ptrdiff_t k = 0; k <= m; ++k) store(out + k * ob, x[k]);
        return 0;
    }
    kept_buffer work(bytes);
    if (!work.get()) return -1;
    real_steps steps;
    steps.lo = plan->twiddle.data();
    steps.hi = plan->twiddle_hi.data();
    steps.n1 = rows;
    steps.m = static_cast<int>(m);
    steps.scale = scale;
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
    steps.from = line;
    steps.to = reinterpret_cast<vrex_complex *>(work.get());
    if (!run_real_steps(steps, threads)) return -1;
    copy.reset();
    if (ob == d) return run_split(m, rows, work.get(), c, out, c, 1.0, flags, ck, threads);
    kept_buffer result(bytes);
    if (!result.get() ||
        run_split(m, rows, work.get(), c, result.get(), c, 1.0, flags, ck, threads) != 0)
        return -1;
    const real *x = reinterpret_cast<const real *>(result.get());
    for (std::ptrdiff_t k = 0; k < n; ++k) store_real(out + k * ob, x[k]);
    return 0;
}

}  // namespace vrex_array

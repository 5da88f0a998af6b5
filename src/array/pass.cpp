#include "pass.h"

#include <emmintrin.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "column_tiles.h"
#include "r2r_lines.h"
#include "real_lines.h"
#include "streamed_store.h"
#include "unaligned.h"
#include "vector_level.h"

namespace vrex_array {

namespace {

// Lines per block: enough to make a column gather read whole cache lines
// (at least 128 bytes of every row up to 4096 points: wider rows stream from
// memory far better than single cache lines 64 KiB apart), few enough that
// the block stays in the caches. Depends on the size only.
int block_for(int m) {
    const int b = 32768 / m;
    return b < 1 ? 1 : b > 16 ? 16 : b;
}

std::size_t round_up(std::size_t n) { return (n + 63) & ~static_cast<std::size_t>(63); }

// The distance, in elements, between the lines of a block in the buffers.
// Lines a multiple of 4 KiB apart fall into the same sets of the caches, and
// the core then transforms them one at a time instead of side by side (which
// it does up to 1024 points); a few elements more keep them apart.
constexpr int side_by_side_max = 1024;
// The longest lines that pass through the block buffers one at a time: the
// line and its transform together within the second-level cache.
constexpr int buffered_line_max = 32768;
int pitch_for(int m) { return m % 256 == 0 && m <= side_by_side_max ? m + 8 : m; }

// Copies `count` lines of m elements, line j at src + off[j] with `step`
// bytes between elements, into buf (line j at buf + j pitch). Row by row: lines
// of a column pass lie side by side, so each row is read from a few cache
// lines.
void gather(vrex_complex *buf, int m, int pitch, int count, const std::ptrdiff_t *off,
            const char *src, std::ptrdiff_t step) {
    const std::size_t pp = static_cast<std::size_t>(pitch);
    if (step == static_cast<std::ptrdiff_t>(sizeof(vrex_complex)) || count == 1) {
        for (int j = 0; j < count; ++j) {
            const char *p = src + off[j];
            vrex_complex *t = buf + j * pp;
            if (step == static_cast<std::ptrdiff_t>(sizeof(vrex_complex)))
                std::memcpy(t, p, static_cast<std::size_t>(m) * sizeof(vrex_complex));
            else
                for (int k = 0; k < m; ++k) t[k] = load(p + k * step);
        }
        return;
    }
    for (int k = 0; k < m; ++k) {
        const std::ptrdiff_t at = k * step;
        for (int j = 0; j < count; ++j) buf[j * pp + k] = load(src + off[j] + at);
    }
}

// The inverse of gather, every element multiplied by f (exact when f is 1).
void scatter(const vrex_complex *buf, int m, int pitch, int count, const std::ptrdiff_t *off,
             char *dst, std::ptrdiff_t step, real f) {
    const std::size_t pp = static_cast<std::size_t>(pitch);
    if (step == static_cast<std::ptrdiff_t>(sizeof(vrex_complex)) || count == 1) {
        for (int j = 0; j < count; ++j) {
            char *p = dst + off[j];
            const vrex_complex *t = buf + j * pp;
            if (f == 1.0 && step == static_cast<std::ptrdiff_t>(sizeof(vrex_complex)))
                std::memcpy(p, t, static_cast<std::size_t>(m) * sizeof(vrex_complex));
            else if (f == 1.0)
                for (int k = 0; k < m; ++k) store(p + k * step, t[k]);
            else
                for (int k = 0; k < m; ++k)
                    store(p + k * step, vrex_complex{t[k].re * f, t[k].im * f});
        }
        return;
    }
    for (int k = 0; k < m; ++k) {
        const std::ptrdiff_t at = k * step;
        for (int j = 0; j < count; ++j) {
            const vrex_complex v = buf[j * pp + k];
            store(dst + off[j] + at, vrex_complex{v.re * f, v.im * f});
        }
    }
}

// Element k of line first+j times exp(sign 2 pi i (first+j) k / n).
void turn(vrex_complex *buf, int m, int pitch, int count, std::ptrdiff_t first,
          const line_plan &split) {
    const vrex_complex *lo = split.twiddle.data(), *hi = split.twiddle_hi.data();
    const std::uint64_t mask = (std::uint64_t{1} << split.shift) - 1;
    for (int j = 0; j < count; ++j) {
        const std::uint64_t l = static_cast<std::uint64_t>(first + j);
        vrex_complex *t = buf + static_cast<std::size_t>(j) * static_cast<std::size_t>(pitch);
        for (int k = 1; k < m; ++k) {
            const std::uint64_t e = l * static_cast<std::uint64_t>(k);
            const vrex_complex a = hi[e >> split.shift], b = lo[e & mask];
            const real wr = a.re * b.re - a.im * b.im, wi = a.re * b.im + a.im * b.re;
            const vrex_complex v = t[k];
            t[k] = vrex_complex{v.re * wr - v.im * wi, v.re * wi + v.im * wr};
        }
    }
}

// Columns (lines side by side whose elements lie at least this many bytes
// apart) go through blocks of adjacent columns: see pass::run_columns.
constexpr std::ptrdiff_t columns_from = 1024;

// Columns of up to this many points stay in the layout of their rows in the
// block buffer: the core's packed kernels take adjacent columns into their
// vector lanes, whole cache lines at a time. Longer ones are transposed into
// contiguous lines, which the core transforms one at a time.
constexpr int rows_layout_max = 1024;

// Columns per block, a multiple of 4 (whole cache lines of 64-byte aligned
// rows): wide enough that each row copied is several cache lines of one
// page. In the rows' layout few enough that the block and its transform stay
// within the second-level cache; transposed (one buffer and one line), up to
// 32 columns within 2 MiB: there the pages touched per column count more
// than the cache. Depends on the size only.
int columns_block(int m) {
    const std::size_t c = sizeof(vrex_complex);
    std::size_t b;
    if (m <= rows_layout_max)
        b = (std::size_t{640} << 10) / (2 * c * static_cast<std::size_t>(m)) - 4;
    else
        b = (std::size_t{2} << 20) / (c * static_cast<std::size_t>(m));
    b = b < 4 ? 4 : b > 32 ? 32 : b;
    return static_cast<int>(b / 4 * 4);
}

// The distance, in elements, between the rows (rows layout) or the lines of
// a column block in its buffers: one cache line more than the block, and off
// multiples of 4 KiB, so that the rows or lines a kernel reads together do
// not share cache sets.
int columns_pitch(int m, int block) {
    if (m <= rows_layout_max) return block + 4;
    // Transposed: a multiple of 8 elements (whole cache lines, for the
    // tiles' aligned stores), one cache line or more past the line.
    const int pitch = (m + 7) / 8 * 8 + 8;
    return pitch * sizeof(vrex_complex) % 4096 == 0 ? pitch + 8 : pitch;
}

// Whether the tiles of column_tiles.h run here: the layer's loops run at
// the AVX-512 level. Either way the same bits.
bool column_tiles_active() { return simd_level_active() >= level_avx512; }

// Rows a column block's copies fetch ahead of the row they copy: every row
// of a column is in a page of its own, which the hardware does not fetch
// ahead of time.
constexpr int rows_ahead = 12;

void fetch_row(const char *p, std::size_t bytes) {
    for (std::size_t o = 0; o < bytes; o += 64) __builtin_prefetch(p + o, 0, 3);
    __builtin_prefetch(p + bytes - 1, 0, 3);
}

void fetch_row_for_write(const char *p, std::size_t bytes) {
    for (std::size_t o = 0; o < bytes; o += 64) __builtin_prefetch(p + o, 1, 3);
    __builtin_prefetch(p + bytes - 1, 1, 3);
}

// bytes adjacent bytes; kept from the compiler's view of the bound (see the
// core's own row copies: a known small bound makes it emit a string
// instruction, slower here than memcpy).
inline void copy_bytes(void *dst, const void *src, std::size_t bytes) {
    asm("" : "+r"(bytes));
    std::memcpy(dst, src, bytes);
}

// Element k of line first+j (at buf[k pitch + j], the rows layout) times
// exp(sign 2 pi i (first+j) k / n): the same products as turn().
void turn_rows(vrex_complex *buf, int m, int pitch, int count, std::ptrdiff_t first,
               const line_plan &split) {
    const vrex_complex *lo = split.twiddle.data(), *hi = split.twiddle_hi.data();
    const std::uint64_t mask = (std::uint64_t{1} << split.shift) - 1;
    for (int k = 1; k < m; ++k) {
        vrex_complex *row = buf + static_cast<std::size_t>(k) * static_cast<std::size_t>(pitch);
        for (int j = 0; j < count; ++j) {
            const std::uint64_t e =
                static_cast<std::uint64_t>(first + j) * static_cast<std::uint64_t>(k);
            const vrex_complex a = hi[e >> split.shift], b = lo[e & mask];
            const real wr = a.re * b.re - a.im * b.im, wi = a.re * b.im + a.im * b.re;
            const vrex_complex v = row[j];
            row[j] = vrex_complex{v.re * wr - v.im * wi, v.re * wi + v.im * wr};
        }
    }
}

void scale_line(char *p, std::ptrdiff_t step, int m, real f) {
    for (int k = 0; k < m; ++k) {
        vrex_complex v = load(p + k * step);
        store(p + k * step, vrex_complex{v.re * f, v.im * f});
    }
}

}  // namespace

bool pass::set(const line_plan *p, int rank, const std::ptrdiff_t *shape, int axis,
               const char *source, const std::ptrdiff_t *src_bytes, char *target,
               const std::ptrdiff_t *dst_bytes, bool apply_scale, double factor, bool apart) {
    plan = p;
    src = source;
    dst = target;
    src_step = src_bytes[axis];
    dst_step = dst_bytes[axis];
    scaled = apply_scale && factor != 1.0;
    scale = factor;
    separate = apart;
    const std::size_t r = static_cast<std::size_t>(rank);
    if (!extent.resize(r) || !src_dim.resize(r) || !dst_dim.resize(r)) return false;
    dims = 0;
    lines = 1;
    for (int i = rank - 1; i >= 0; --i) {
        if (i == axis || shape[i] == 1) continue;
        // Insertion by output stride, smallest first (ties: the later axis).
        const std::ptrdiff_t key = dst_bytes[i] < 0 ? -dst_bytes[i] : dst_bytes[i];
        int at = dims;
        while (at > 0) {
            const std::ptrdiff_t prev = dst_dim[at - 1] < 0 ? -dst_dim[at - 1] : dst_dim[at - 1];
            if (prev <= key) break;
            extent[at] = extent[at - 1];
            src_dim[at] = src_dim[at - 1];
            dst_dim[at] = dst_dim[at - 1];
            --at;
        }
        extent[at] = shape[i];
        src_dim[at] = src_bytes[i];
        dst_dim[at] = dst_bytes[i];
        ++dims;
        lines *= shape[i];
    }
    block = block_for(plan->m);
    blocks = (lines + block - 1) / block;
    constexpr std::ptrdiff_t c = sizeof(vrex_complex);
    stream_output = static_cast<std::size_t>(lines * plan->m * c) >= streamed_from_bytes;
    auto far = [](std::ptrdiff_t s) { return (s < 0 ? -s : s) >= columns_from; };
    columns = (plan->kind == line_kind::forward || plan->kind == line_kind::backward) && dims > 0 &&
              extent[0] >= 4 && src_dim[0] == c && dst_dim[0] == c && far(src_step) &&
              far(dst_step);
    if (columns) {
        block = columns_block(plan->m);
        if (extent[0] < block) block = static_cast<int>((extent[0] + 3) / 4 * 4);
        row_blocks = (extent[0] + block - 1) / block;
        blocks = row_blocks * (lines / extent[0]);
    }
    return true;
}

std::size_t pass::scratch_bytes() const {
    const std::size_t m = static_cast<std::size_t>(plan->m);
    if (columns) {
        // Rows layout: the block and its transform; transposed: the block's
        // lines and one more.
        const std::size_t pitch = static_cast<std::size_t>(columns_pitch(plan->m, block));
        if (plan->m <= rows_layout_max) return 2 * round_up(m * pitch * sizeof(vrex_complex));
        return round_up((static_cast<std::size_t>(block) + 1) * pitch * sizeof(vrex_complex));
    }
    const std::size_t p = static_cast<std::size_t>(pitch_for(plan->m));
    const std::size_t b = static_cast<std::size_t>(block);
    return 2 * round_up(b * p * sizeof(vrex_complex)) + round_up((m + 1) * sizeof(vrex_complex)) +
           2 * round_up(b * sizeof(std::ptrdiff_t));
}

void pass::make_resident() {
    resident = true;
    if (!columns) return;
    columns = false;
    block = block_for(plan->m);
    blocks = (lines + block - 1) / block;
}

bool pass::run_whole(char *scratch, std::ptrdiff_t src_shift, std::ptrdiff_t dst_shift) const {
    constexpr std::ptrdiff_t c = sizeof(vrex_complex);
    auto fits = [](std::ptrdiff_t bytes) {
        return bytes % c == 0 && bytes / c >= -INT_MAX && bytes / c <= INT_MAX;
    };
    if (!resident || !in_place || split || columns || dims != 1 || lines > INT_MAX ||
        src_step != dst_step || src_dim[0] != dst_dim[0] || !fits(dst_step) || !fits(dst_dim[0]) ||
        src + src_shift != dst + dst_shift)
        return false;
    char *x = dst + dst_shift;
    // The start of the scratch serves as the core's scratch of m elements.
    vrex(in_place->core, static_cast<int>(lines), reinterpret_cast<vrex_complex *>(x),
         static_cast<int>(dst_step / c), static_cast<int>(dst_dim[0] / c),
         reinterpret_cast<vrex_complex *>(scratch), 1, 0);
    if (scaled)
        for (std::ptrdiff_t j = 0; j < lines; ++j)
            scale_line(x + j * dst_dim[0], dst_step, plan->m, static_cast<real>(scale));
    return true;
}

bool pass::columns_in_place(const char *from, const char *to, int count, std::ptrdiff_t ddist,
                            bool even) const {
    // The pass's own steps were checked when in_place was set.
    return even && from == to && count >= 4 && ddist > 0 &&
           ddist % static_cast<std::ptrdiff_t>(sizeof(vrex_complex)) == 0 &&
           ddist * count <= dst_step;
}

void pass::run_columns(const char *from, char *to, int count, std::ptrdiff_t first,
                       char *scratch) const {
    const int m = plan->m;
    const int pitch = columns_pitch(m, block);
    const std::size_t pp = static_cast<std::size_t>(pitch);
    vrex_complex *a = reinterpret_cast<vrex_complex *>(scratch);
    const real f = scaled ? scale : 1.0;
    const std::size_t row = static_cast<std::size_t>(count) * sizeof(vrex_complex);
    const int ahead = m < rows_ahead ? m : rows_ahead;
    for (int k = 0; k < ahead; ++k) fetch_row(from + k * src_step, row);
    if (m <= rows_layout_max) {
        vrex_complex *z = reinterpret_cast<vrex_complex *>(
            scratch + round_up(static_cast<std::size_t>(m) * pp * sizeof(vrex_complex)));
        // Row k of the block at a + k pitch: each row one copy of whole lines.
        for (int k = 0; k < m; ++k) {
            if (k + ahead < m) fetch_row(from + (k + ahead) * src_step, row);
            copy_bytes(a + k * pp, from + k * src_step, row);
        }
        vrex(plan->core, count, a, pitch, 1, z, pitch, 1);
        if (split) turn_rows(z, m, pitch, count, first, *split);
        // Rows written past the caches where the pass's output is larger
        // than they hold, the rows aligned to the element's size and not
        // the block's own source (those were just read, and are in the
        // cache): the write then does not read the rows first.
        constexpr std::ptrdiff_t c = sizeof(vrex_complex);
        if (stream_output && to != from && reinterpret_cast<std::uintptr_t>(to) % c == 0 &&
            dst_step % c == 0) {
            for (int k = 0; k < m; ++k)
                stream_line(reinterpret_cast<vrex_complex *>(to + k * dst_step), z + k * pp, count,
                            f);
            _mm_sfence();
            return;
        }
        for (int k = 0; k < ahead; ++k) fetch_row_for_write(to + k * dst_step, row);
        for (int k = 0; k < m; ++k) {
            char *t = to + k * dst_step;
            if (k + ahead < m) fetch_row_for_write(to + (k + ahead) * dst_step, row);
            const vrex_complex *r = z + k * pp;
            if (f == 1.0) {
                copy_bytes(t, r, row);
            } else {
                for (int j = 0; j < count; ++j)
                    store(t + j * sizeof(vrex_complex), vrex_complex{r[j].re * f, r[j].im * f});
            }
        }
        return;
    }
    // The transposed layout: column j of the block gathered into line j + 1
    // of the buffer, row by row (whole cache lines of each row), and
    // transformed from there into line j, so that the block's transforms
    // land in order without a copy. Tiles of four rows by four columns where
    // the processor has the registers for them; the rest one element at a
    // time.
    const bool tiles = column_tiles_active();
    const int tile_rows = tiles ? m & ~3 : 0, tile_cols = tiles ? count & ~3 : 0;
    constexpr std::size_t c = sizeof(vrex_complex);
    if (tiles) gather_column_tiles(a + pp, pp, m, count, from, src_step, ahead);
    for (int k = 0; k < m; ++k) {
        const int j0 = k < tile_rows ? tile_cols : 0;
        if (j0 == count) continue;
        const char *s = from + k * src_step;
        if (!tiles && k + ahead < m) fetch_row(from + (k + ahead) * src_step, row);
        for (int j = j0; j < count; ++j) a[(j + 1) * pp + k] = load(s + j * c);
    }
    for (int j = 0; j < count; ++j) {
        vrex(plan->core, 1, a + (j + 1) * pp, 1, 0, a + j * pp, 1, 0);
        if (split) turn(a + j * pp, m, pitch, 1, first + j, *split);
    }
    // Rows written past the caches where the pass's output is larger than
    // they are (and the rows aligned for it): the write then does not read
    // the rows first. In place too: the block's rows, read a block of 2 MiB
    // ago, have left the nearer caches.
    auto aligned = [&](std::size_t bytes) {
        return reinterpret_cast<std::uintptr_t>(to) % bytes == 0 &&
               dst_step % static_cast<std::ptrdiff_t>(bytes) == 0;
    };
    const tile_store how = !stream_output   ? tile_store::cached
                           : aligned(4 * c) ? tile_store::streamed
                           : aligned(c)     ? tile_store::streamed_elements
                                            : tile_store::cached;
    const bool streamed = tiles && how != tile_store::cached;
    if (tiles) scatter_column_tiles(a, pp, m, count, to, dst_step, f, how);
    if (!streamed)
        for (int k = 0; k < ahead; ++k) fetch_row_for_write(to + k * dst_step, row);
    for (int k = 0; k < m; ++k) {
        const int j0 = k < tile_rows ? tile_cols : 0;
        if (j0 == count) continue;
        char *t = to + k * dst_step;
        if (!tiles && k + ahead < m) fetch_row_for_write(to + (k + ahead) * dst_step, row);
        for (int j = j0; j < count; ++j) {
            const vrex_complex v = a[j * pp + k];
            store(t + j * c, vrex_complex{v.re * f, v.im * f});
        }
    }
    if (streamed) _mm_sfence();
}

void pass::run_block(std::ptrdiff_t b, char *scratch, std::ptrdiff_t src_shift,
                     std::ptrdiff_t dst_shift) const {
    if (columns) {
        // The block's first column, its line number and offsets.
        const std::ptrdiff_t at = (b % row_blocks) * block;
        const std::ptrdiff_t first = (b / row_blocks) * extent[0] + at;
        const int count = static_cast<int>(extent[0] - at < block ? extent[0] - at : block);
        std::ptrdiff_t rest = first, so = src_shift, dof = dst_shift;
        for (int k = 0; k < dims; ++k) {
            const std::ptrdiff_t d = rest % extent[k];
            rest /= extent[k];
            so += d * src_dim[k];
            dof += d * dst_dim[k];
        }
        run_columns(src + so, dst + dof, count, first, scratch);
        return;
    }
    const int m = plan->m, n = plan->n;
    const int pitch = pitch_for(m);
    const std::size_t mm = static_cast<std::size_t>(m), bb = static_cast<std::size_t>(block);
    const std::size_t pp = static_cast<std::size_t>(pitch);
    constexpr std::size_t e = sizeof(vrex_complex);
    vrex_complex *a = reinterpret_cast<vrex_complex *>(scratch);
    vrex_complex *z = reinterpret_cast<vrex_complex *>(scratch + round_up(bb * pp * e));
    vrex_complex *line = reinterpret_cast<vrex_complex *>(scratch + 2 * round_up(bb * pp * e));
    std::ptrdiff_t *soff = reinterpret_cast<std::ptrdiff_t *>(scratch + 2 * round_up(bb * pp * e) +
                                                              round_up((mm + 1) * e));
    std::ptrdiff_t *doff = soff + round_up(bb * sizeof(std::ptrdiff_t)) / sizeof(std::ptrdiff_t);

    // The offsets of the block's lines.
    const std::ptrdiff_t first = b * block;
    const int count = static_cast<int>(lines - first < block ? lines - first
                                                             : static_cast<std::ptrdiff_t>(block));
    {
        std::ptrdiff_t digit[64];
        small_array<std::ptrdiff_t, 64> more;
        std::ptrdiff_t *d = digit;
        if (dims > 64) {
            if (!more.resize(static_cast<std::size_t>(dims))) std::abort();
            d = more.data();
        }
        std::ptrdiff_t rest = first, so = src_shift, dof = dst_shift;
        for (int k = 0; k < dims; ++k) {
            d[k] = rest % extent[k];
            rest /= extent[k];
            so += d[k] * src_dim[k];
            dof += d[k] * dst_dim[k];
        }
        for (int j = 0; j < count; ++j) {
            soff[j] = so;
            doff[j] = dof;
            for (int k = 0; k < dims; ++k) {
                so += src_dim[k];
                dof += dst_dim[k];
                if (++d[k] < extent[k]) break;
                so -= extent[k] * src_dim[k];
                dof -= extent[k] * dst_dim[k];
                d[k] = 0;
            }
        }
    }

    // Lines the core can read (or write) where they are: the element step
    // and the distance between the block's lines whole complex elements
    // that fit an int. Decided by the problem only.
    const std::ptrdiff_t sdist = count > 1 ? soff[1] - soff[0] : 0;
    const std::ptrdiff_t ddist = count > 1 ? doff[1] - doff[0] : 0;
    bool s_even = true, d_even = true;
    for (int j = 2; j < count; ++j) {
        s_even = s_even && soff[j] - soff[j - 1] == sdist;
        d_even = d_even && doff[j] - doff[j - 1] == ddist;
    }
    constexpr std::ptrdiff_t c = sizeof(vrex_complex);
    auto fits = [](std::ptrdiff_t bytes) {
        return bytes % c == 0 && bytes / c >= -INT_MAX && bytes / c <= INT_MAX;
    };
    const bool s_direct = s_even && fits(sdist), d_direct = d_even && fits(ddist);

    const real s = scale;
    switch (plan->kind) {
        case line_kind::forward:
        case line_kind::backward: {
            if (resident && in_place && !split && d_direct && fits(dst_step) &&
                src + soff[0] == dst + doff[0] && sdist == ddist && src_step == dst_step) {
                // Lines of a slab that stays in the cache, transformed over
                // themselves: the core works on them where they are, without
                // copies. (A slab's first pass reads memory and goes through
                // the buffers.)
                vrex_complex *x = reinterpret_cast<vrex_complex *>(dst + doff[0]);
                vrex(in_place->core, count, x, static_cast<int>(dst_step / c),
                     static_cast<int>(ddist / c), z, 1, 0);  // z: its scratch
                if (scaled)
                    for (int j = 0; j < count; ++j) scale_line(dst + doff[j], dst_step, m, s);
                break;
            }
            if (in_place &&
                columns_in_place(src + soff[0], dst + doff[0], count, ddist, s_even && d_even)) {
                vrex_complex *x = reinterpret_cast<vrex_complex *>(dst + doff[0]);
                const int stride = static_cast<int>(dst_step / c),
                          dist = static_cast<int>(ddist / c);
                vrex(in_place->core, count, x, stride, dist, z, 1, 0);  // z: its scratch
                if (scaled)
                    for (int j = 0; j < count; ++j) scale_line(dst + doff[j], dst_step, m, s);
                break;
            }
            if (m > side_by_side_max && m <= buffered_line_max) {
                // Lines the core transforms one at a time anyway, each copied
                // into the buffer, transformed there and copied out: the
                // copies stream, and the transform's passes over its input
                // and output stay in the cache (read where they are, a
                // transform's first steps would wait on memory).
                // Contiguous output lines of a pass larger than the caches
                // are written past them, unless they are the lines just read.
                const real f = scaled ? s : 1.0;
                const bool streamed = stream_output && dst_step == c;
                bool fence = false;
                for (int j = 0; j < count; ++j) {
                    gather(a, m, pitch, 1, soff + j, src, src_step);
                    vrex(plan->core, 1, a, 1, 0, z, 1, 0);
                    if (split) turn(z, m, pitch, 1, first + j, *split);
                    char *p = dst + doff[j];
                    if (streamed && p != src + soff[j] &&
                        reinterpret_cast<std::uintptr_t>(p) % c == 0) {
                        stream_line(reinterpret_cast<vrex_complex *>(p), z, m, f);
                        fence = true;
                    } else {
                        scatter(z, m, pitch, 1, doff + j, dst, dst_step, f);
                    }
                }
                if (fence) _mm_sfence();
                break;
            }
            // Strided lines longer than the core runs side by side are
            // gathered: read where they are, one at a time, every element
            // would be a cache line of its own, and at a power-of-two stride
            // they fall into a few sets of the caches. Contiguous lines of a
            // few hundred points and more are copied too: the copy streams.
            const bool read_in_place =
                s_direct && fits(src_step) && m <= side_by_side_max && (src_step != c || m < 256);
            // Short lines are written through the cache-resident buffer: the
            // core's passes over its output then stay in the cache, and the
            // copy out streams. Lines beyond the second-level cache are
            // written where they belong.
            const bool write_in_place =
                separate && d_direct && fits(dst_step) && !split && m > buffered_line_max;
            vrex_complex *from = a;
            int from_stride = 1, from_dist = pitch;
            if (read_in_place && fetch_ahead && src_step == c && count > 1) {
                // As many lines again after the block, evenly spaced as in it.
                const std::size_t bytes = mm * e;
                const std::uintptr_t next = reinterpret_cast<std::uintptr_t>(src + soff[0]) +
                                            static_cast<std::uintptr_t>(count * sdist);
                for (int j = 0; j < count; ++j)
                    fetch_row(reinterpret_cast<const char *>(
                                  next + static_cast<std::uintptr_t>(j * sdist)),
                              bytes);
            }
            if (read_in_place) {
                from = reinterpret_cast<vrex_complex *>(const_cast<char *>(src + soff[0]));
                from_stride = static_cast<int>(src_step / c);
                from_dist = static_cast<int>(sdist / c);
            } else {
                gather(a, m, pitch, count, soff, src, src_step);
            }
            if (write_in_place) {
                vrex(plan->core, count, from, from_stride, from_dist,
                     reinterpret_cast<vrex_complex *>(dst + doff[0]),
                     static_cast<int>(dst_step / c), static_cast<int>(ddist / c));
                if (scaled)
                    for (int j = 0; j < count; ++j) scale_line(dst + doff[j], dst_step, m, s);
            } else {
                vrex(plan->core, count, from, from_stride, from_dist, z, 1, pitch);
                if (split) turn(z, m, pitch, count, first, *split);
                scatter(z, m, pitch, count, doff, dst, dst_step, scaled ? s : 1.0);
            }
            break;
        }
        case line_kind::real_forward: {
            const std::ptrdiff_t d = sizeof(real);
            // Lines a multiple of 4 KiB apart that the core would run side by
            // side: it runs fewer of them at a time, as they share cache sets.
            const bool apart_4k =
                count > 1 && sdist % 4096 == 0 && m >= 256 && m <= side_by_side_max;
            if (plan->half && src_step == d && m > side_by_side_max && m <= buffered_line_max &&
                stream_output) {
                // Dense lines the core transforms one at a time, of a pass
                // too large for the caches: each copied into the buffer first
                // (the copy streams from memory; read where it is, the
                // transform's first steps would wait on it).
                for (int j = 0; j < count; ++j) {
                    std::memcpy(a, src + soff[j], static_cast<std::size_t>(m) * c);
                    vrex(plan->core, 1, a, 1, 0, z + j * pp, 1, 0);
                }
            } else if (plan->half && src_step == d && s_direct && !apart_4k) {
                // The real line read as m complex numbers x[2j] + i x[2j+1].
                vrex(plan->core, count,
                     reinterpret_cast<vrex_complex *>(const_cast<char *>(src + soff[0])), 1,
                     static_cast<int>(sdist / c), z, 1, pitch);
            } else if (plan->half && src_step == d) {
                // Such lines are copied in: the buffer's pitch keeps them apart.
                gather(a, m, pitch, count, soff, src, c);
                vrex(plan->core, count, a, 1, pitch, z, 1, pitch);
            } else {
                for (int j = 0; j < count; ++j) {
                    const char *p = src + soff[j];
                    if (plan->half) {
                        real *t = reinterpret_cast<real *>(a + j * pp);
                        for (int k = 0; k < n; ++k) t[k] = load_real(p + k * src_step);
                    } else {
                        // Odd n: lines 2q and 2q+1 of the block as the real and
                        // imaginary parts of one complex line.
                        real *t = reinterpret_cast<real *>(a + (j / 2) * pp) + (j % 2);
                        for (int k = 0; k < n; ++k) t[2 * k] = load_real(p + k * src_step);
                        if (j == count - 1 && j % 2 == 0)
                            for (int k = 0; k < n; ++k) t[2 * k + 1] = 0;
                    }
                }
                vrex(plan->core, plan->half ? count : (count + 1) / 2, a, 1, pitch, z, 1, pitch);
            }
            const real f = scaled ? s : 1.0;
            // Dense outputs of a pass larger than the caches (not over their
            // input): each line completed in the cache and written past it.
            const bool streamed = plan->half && dst_step == c && stream_output;
            bool fence = false;
            for (int j = 0; j < count; ++j) {
                char *p = dst + doff[j];
                const vrex_complex *t = z + j * pp;
                if (streamed && p != src + soff[j] &&
                    reinterpret_cast<std::uintptr_t>(p) % c == 0) {
                    unpack_half_dense(t, plan->twiddle.data(), m, line, f);
                    stream_line(reinterpret_cast<vrex_complex *>(p), line, m + 1, 1.0);
                    fence = true;
                } else if (plan->half && dst_step == c)
                    unpack_half_dense(t, plan->twiddle.data(), m,
                                      reinterpret_cast<vrex_complex *>(p), f);
                else if (plan->half)
                    unpack_half(t, plan->twiddle.data(), m, p, dst_step, f);
                else
                    unpack_pair(z + (j / 2) * pp, n, j % 2, j == count - 1 && j % 2 == 0, p,
                                dst_step, f);
            }
            if (fence) _mm_sfence();
            break;
        }
        case line_kind::real_backward: {
            const int h = n / 2;
            // The scale goes into the complex values, before the transform.
            const real f = scaled ? s : 1.0;
            for (int j = 0; j < count; ++j) {
                const char *p = src + soff[j];
                for (int k = 0; k <= h; ++k) line[k] = load(p + k * src_step);
                line[0].im = 0;
                vrex_complex *t = a + j * pp;
                if (!plan->half) {
                    // Odd n: the Hermitian lines X (line 2q) and Y (line 2q+1)
                    // as one complex line X + i Y.
                    t = a + (j / 2) * pp;
                    pack_pair(line, n, j % 2, t, f);
                    continue;
                }
                line[h].im = 0;
                pack_half(line, plan->twiddle.data(), m, t, f);
            }
            const std::ptrdiff_t d = sizeof(real);
            if (plan->half && dst_step == d && d_direct) {
                // x[2j] + i x[2j+1] written as the m complex numbers of the line.
                vrex(plan->core, count, a, 1, pitch,
                     reinterpret_cast<vrex_complex *>(dst + doff[0]), 1,
                     static_cast<int>(ddist / c));
                break;
            }
            vrex(plan->core, plan->half ? count : (count + 1) / 2, a, 1, pitch, z, 1, pitch);
            for (int j = 0; j < count; ++j) {
                char *p = dst + doff[j];
                const vrex_complex *t = z + j * pp;
                if (!plan->half) {
                    const real *u = reinterpret_cast<const real *>(z + (j / 2) * pp) + j % 2;
                    for (int k = 0; k < n; ++k) store_real(p + k * dst_step, u[2 * k]);
                } else {
                    for (int k = 0; k < m; ++k) {
                        store_real(p + (2 * k) * dst_step, t[k].re);
                        store_real(p + (2 * k + 1) * dst_step, t[k].im);
                    }
                }
            }
            break;
        }
        case line_kind::split_forward:
        case line_kind::split_backward:
            break;  // tables only, never the plan of a pass
        case line_kind::dct1:
        case line_kind::dct2:
        case line_kind::dct3:
        case line_kind::dct4:
        case line_kind::dst1:
        case line_kind::dst2:
        case line_kind::dst3:
        case line_kind::dst4:
        case line_kind::dht:
            run_real_to_real(*plan, r2r_block{count, src, soff, src_step, dst, doff, dst_step,
                                              scaled ? s : 1.0, a, z, pitch, line});
            break;
    }
}

}  // namespace vrex_array

// The two-pass walk of large twiddle chains.
#include "plans/split_walk.h"

#include <emmintrin.h>

#include <cstdint>
#include <cstring>

#include "codelets/simd/kernels.h"
#include "codelets/twiddle.h"
#include "plans/executor.h"
#include "plans/stream_copy.h"

namespace {

// The sub-transforms below the split have at most this many points: the
// chain is split at the first node whose sub-plan is that small, so that the
// top steps keep few rows (a block of top_block columns of 256 rows is
// 136 KiB; of 4096 rows, as splitting 2^20 at 256 points would give, 2.2 MiB,
// more than the second-level cache holds).
constexpr int split_max_bottom = 4096;
// The top steps run on blocks of top_block columns where n1 allows, else of
// top_min_block (multiples of eight, so that blocks start at whole blocks of
// the factor copies of four or eight lanes), in rows padded so that a step's elements do
// not fall at multiples of 4 KiB. A block of 32 columns reads 512 contiguous
// bytes of each row of the output, and 1024 rows of them still fit the
// second-level cache.
constexpr int top_block = 32;
constexpr int top_min_block = 16;
constexpr int top_pad = 2;
// The sub-transforms gather this many columns of the input at a time, into
// lines padded the same way.
constexpr int bottom_block = 16;
constexpr int bottom_pad = 8;
constexpr int max_levels = 32;
// The gathers read one short piece of each row, the rows a page or more
// apart, where the hardware's prefetchers do not follow: each touches the
// piece prefetch_ahead_bytes / (bytes of a piece) rows ahead first, at
// least prefetch_min_rows.
constexpr int prefetch_ahead_bytes = 4096;
constexpr int prefetch_min_rows = 8;
inline int prefetch_rows(int count) {
    const int rows = prefetch_ahead_bytes / (count * static_cast<int>(sizeof(vrex_complex)));
    return rows > prefetch_min_rows ? rows : prefetch_min_rows;
}

// Touches the bytes of count elements at stride `stride` from p, a cache
// line at a time (every element where the stride is not 1).
inline void prefetch_piece(const vrex_complex *p, int count, int stride) {
    if (stride == 1) {
        const char *c = reinterpret_cast<const char *>(p);
        const size_t bytes = static_cast<size_t>(count) * sizeof(vrex_complex);
        for (size_t at = 0; at < bytes; at += 64) __builtin_prefetch(c + at);
        __builtin_prefetch(c + bytes - 1);
    } else {
        for (int b = 0; b < count; ++b) __builtin_prefetch(p + static_cast<ptrdiff_t>(b) * stride);
    }
}

struct split_shape {
    int levels;                        // L
    int n2;                            // r1 ... rL
    const plan_node *top[max_levels];  // root first
    const plan_node *bottom;           // the sub-plan of size n / n2
};

bool split_of(int n, const plan_node *root, split_shape *s) {
    if (n < split_min_n) return false;
    s->levels = 0;
    s->n2 = 1;
    const plan_node *node = root;
    while (n / s->n2 > split_max_bottom) {
        if (node->kind != VREX_TWIDDLE || !node->u.twiddle.twiddles || s->levels == max_levels)
            return false;
        s->top[s->levels++] = node;
        s->n2 *= node->u.twiddle.size;
        node = node->u.twiddle.child;
    }
    s->bottom = node;
    return s->levels > 0 && (n / s->n2) % top_min_block == 0;
}

// Copies count contiguous elements to dst past the caches (16-byte pieces
// where dst allows): the sub-transforms' results are read again only by the
// top steps, after the whole first pass, so their lines need not be read
// from memory before they are written.
void stream_line(int count, const vrex_complex *src, vrex_complex *dst) {
    stream_copy(dst, src, static_cast<size_t>(count) * sizeof(vrex_complex));
}

}  // namespace

bool walks_split(int n, const plan_node *root) {
    split_shape s{};
    return split_of(n, root, &s);
}

size_t split_work_length(int n, const plan_node *root) {
    split_shape s{};
    if (!split_of(n, root, &s)) return 0;
    const size_t n1 = static_cast<size_t>(n / s.n2);
    return bottom_block * (n1 + bottom_pad) + (top_block + top_pad) * static_cast<size_t>(s.n2) +
           n1;
}

void execute_split(int n, const vrex_complex *in, int istride, vrex_complex *out, int ostride,
                   const plan_node *root, vrex_complex *work) {
    split_shape s{};
    if (!split_of(n, root, &s)) return;
    const int n2 = s.n2, n1 = n / n2;
    const int columns = n1 % top_block == 0 ? top_block : top_min_block;
    const int top_pitch = columns + top_pad;
    const int lanes = widest_lanes();  // of the factor copies

    // The sub-transforms: j2 reads in[(j2 + n2 j1) istride] and fills the
    // block its digits select in the mixed-radix order of the chain:
    // j2 = i1 + r1 i2 + r1 r2 i3 + ...  ->  i1 n2/r1 + i2 n2/(r1 r2) + ... + iL.
    vrex_complex *lines = work;
    // A dense output takes each sub-transform's result through a line of
    // n1 elements that the caches hold, then streamed into place.
    vrex_complex *result = ostride == 1
                               ? work + static_cast<ptrdiff_t>(bottom_block) * (n1 + bottom_pad) +
                                     static_cast<ptrdiff_t>(top_block + top_pad) * n2
                               : nullptr;
    for (int j0 = 0; j0 < n2; j0 += bottom_block) {
        const int count = n2 - j0 < bottom_block ? n2 - j0 : bottom_block;
        const int ahead = prefetch_rows(count);
        for (int j1 = 0; j1 < n1; ++j1) {
            const vrex_complex *row = in + (static_cast<ptrdiff_t>(j1) * n2 + j0) * istride;
            if (j1 + ahead < n1)
                prefetch_piece(row + static_cast<ptrdiff_t>(ahead) * n2 * istride, count, istride);
            for (int b = 0; b < count; ++b)
                lines[static_cast<ptrdiff_t>(b) * (n1 + bottom_pad) + j1] =
                    row[static_cast<ptrdiff_t>(b) * istride];
        }
        for (int b = 0; b < count; ++b) {
            int rest = j0 + b, place = 0, span = n2;
            for (int l = 0; l < s.levels; ++l) {
                const int r = s.top[l]->u.twiddle.size;
                span /= r;
                place += (rest % r) * span;
                rest /= r;
            }
            const vrex_complex *line = lines + static_cast<ptrdiff_t>(b) * (n1 + bottom_pad);
            vrex_complex *target = out + static_cast<ptrdiff_t>(place) * n1 * ostride;
            if (result) {
                execute_node(n1, line, result, s.bottom, 1, 1);
                stream_line(n1, result, target);
            } else {
                execute_node(n1, line, target, s.bottom, 1, ostride);
            }
        }
    }
    if (result) _mm_sfence();

    // The top steps, column block by column block, the lowest step first.
    // Element q of column k1 (the output index k1 + q n1) is buf[q*top_pitch
    // + k1 - k0]. A step of radix r with m groups completes transforms of
    // size m r, n / (m r) instances of them side by side; in instance i its
    // group g = k1 + n1 u holds the rows i m r / n1 + u + (m / n1) j.
    vrex_complex *buf = work + static_cast<ptrdiff_t>(bottom_block) * (n1 + bottom_pad);
    const int ahead = prefetch_rows(columns);
    for (int k0 = 0; k0 < n1; k0 += columns) {
        for (int q = 0; q < n2; ++q) {
            const vrex_complex *row = out + (static_cast<ptrdiff_t>(q) * n1 + k0) * ostride;
            if (q + ahead < n2)
                prefetch_piece(row + static_cast<ptrdiff_t>(ahead) * n1 * ostride, columns,
                               ostride);
            for (int b = 0; b < columns; ++b)
                buf[static_cast<ptrdiff_t>(q) * top_pitch + b] =
                    row[static_cast<ptrdiff_t>(b) * ostride];
        }
        int size = n1;
        for (int l = s.levels - 1; l >= 0; --l) {
            const plan_node *node = s.top[l];
            const int r = node->u.twiddle.size;
            const int m = size;  // groups of one instance of this step
            size *= r;           // the size the step completes
            const twiddle_table *t = node->u.twiddle.twiddles;
            const int rows = m / n1, instances = n / size;
            const int iostride = rows * top_pitch;
            for (int i = 0; i < instances; ++i)
                for (int u = 0; u < rows; ++u) {
                    vrex_complex *A = buf + (static_cast<ptrdiff_t>(i) * rows * r + u) * top_pitch;
                    const int g = k0 + n1 * u;
                    int done = 0;
                    if (t->lane_factors && node->u.twiddle.generated)
                        done = twiddle_block_lanes(
                            r, node->u.twiddle.desc->dir, A,
                            t->lane_factors +
                                static_cast<ptrdiff_t>(g / lanes) * (r - 1) * 2 * lanes,
                            iostride, columns);
                    if (done < columns)
                        node->u.twiddle.codelet(
                            A + done, t->factors + static_cast<ptrdiff_t>(g + done) * (r - 1),
                            iostride, columns - done, 1);
                }
        }
        for (int q = 0; q < n2; ++q) {
            vrex_complex *row = out + (static_cast<ptrdiff_t>(q) * n1 + k0) * ostride;
            for (int b = 0; b < columns; ++b)
                row[static_cast<ptrdiff_t>(b) * ostride] =
                    buf[static_cast<ptrdiff_t>(q) * top_pitch + b];
        }
    }
}

// Decimation in time: a node of radix r lets its child compute r
// sub-transforms of size n/r into consecutive blocks of the output, then
// combines the blocks in place with its codelet.
//
// How the work is laid out is the executor's own choice: disjoint transforms
// of one plan (several transforms of a call, or the sub-transforms of a node)
// run four at a time in the vector lanes, and transforms larger than the
// caches gather their sub-transforms' inputs into contiguous blocks first.
#include "plans/executor.h"

#include <emmintrin.h>

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "codelets/rader_codelet.h"
#include "codelets/simd/kernels.h"
#include "codelets/twiddle.h"
#include "frame/memory.h"
#include "plans/split_walk.h"
#include "plans/stream_copy.h"

namespace {

// Whether howmany transforms of n elements at stride `stride`, `dist` apart,
// are disjoint, so that several of them may run side by side: either each
// lies wholly before the next, or they interleave element by element.
bool disjoint(int n, int howmany, int stride, int dist) {
    const long long s = stride < 0 ? -(long long)stride : stride;
    const long long d = dist < 0 ? -(long long)dist : dist;
    if (howmany <= 1) return true;
    if (d == 0) return false;
    return d >= s * n || (s != 0 && s >= d * howmany);
}

// Leaf roots over many transforms: whole vectors of transforms side by side,
// then the rest one by one. Returns how many were done side by side.
int leaf_lanes(const plan_node *root, int n, int howmany, const vrex_complex *in, int istride,
               int idist, vrex_complex *out, int ostride, int odist) {
    if (howmany < 2 || !disjoint(n, howmany, istride, idist) ||
        !disjoint(n, howmany, ostride, odist))
        return 0;
    const codelet_info *desc = root->u.notw.desc;
    return notw_lanes(desc->size, desc->dir, in, idist, istride, out, odist, ostride, howmany);
}

// Plans of leaves and twiddle steps up to this size run packed_lanes()
// transforms at a time through a buffer of the lanes' layout, of at most
// 128 KiB (eight lanes of 1024 points), which the second-level cache holds.
// The limits count reals and keep their bytes in single precision, where a
// register holds twice the lanes.
constexpr int packed_max_n = 1024;
constexpr int reals_per_double = static_cast<int>(sizeof(double) / sizeof(vrex_real));
constexpr int packed_max_reals = 16 * packed_max_n * reals_per_double;
// Buffers up to this many reals (4 KiB: 64 points with 4 lanes of doubles)
// live on the stack; larger ones come from the heap, once per call of
// packed_transforms, so that an execution never takes more than a few KiB of
// the caller's stack.
constexpr int packed_stack_reals = 512 * reals_per_double;

// Lanes a multiple of 4 KiB apart fall into the same sets of the first-level
// cache; from this many points over all lanes (1024 points in four lanes, 512
// in eight), the elements of such lanes that a step reads or writes together
// no longer fit, and fewer lanes, or one transform at a time, are faster.
constexpr int conflict_min_points = 4096;
bool set_conflicts(int n, int dist, int lanes) {
    const long long bytes =
        static_cast<long long>(dist) * static_cast<long long>(sizeof(vrex_complex));
    return static_cast<long long>(n) * lanes >= conflict_min_points && dist != 1 && dist != -1 &&
           bytes % 4096 == 0;
}

bool leaves_and_twiddles(const plan_node *node) {
    while (node->kind == VREX_TWIDDLE) node = node->u.twiddle.child;
    return node->kind == VREX_NOTW;
}

// The r sub-transforms of a twiddle node of size n, side by side in the
// lanes: element k of lane q is in[q*lane + k*elem]; sub-transform i fills
// elements i*m ... i*m + m-1 of the buffer.
void packed_children(int n, const vrex_complex *in, ptrdiff_t lane, ptrdiff_t elem, vrex_real *buf,
                     int width, const plan_node *node) {
    const int r = node->u.twiddle.size;
    const int m = n / r;
    const plan_node *child = node->u.twiddle.child;
    const ptrdiff_t block = static_cast<ptrdiff_t>(m) * width;
    if (child->kind == VREX_NOTW) {
        const codelet_info *desc = child->u.notw.desc;
        notw_packed(width / 2, desc->size, desc->dir, in, lane, elem * r, buf, r, elem, block);
        return;
    }
    for (int i = 0; i < r; ++i) {
        vrex_real *sub = buf + i * block;
        packed_children(m, in + i * elem, lane, elem * r, sub, width, child);
        const int rc = child->u.twiddle.size;
        twiddle_packed(width / 2, rc, child->u.twiddle.desc->dir, sub,
                       child->u.twiddle.twiddles->factors, m / rc, m / rc);
    }
}

// Rows of adjacent elements go through the buffer once more than the
// element-by-element gathers and scatters, which they save the shuffles of.
// On the AMD EPYC (Zen 5) this pays from 512 points (eight lanes of 1000
// points: 8 to 15 percent), where the lanes span 64 KiB and more, and costs up
// to a fifth below (batches of 64 and 256 points in the caches).
constexpr int rows_min_n = 512;

// The whole transforms of `node` (size n) for packed_rows() sub-transforms
// whose inputs are adjacent: sub-transform j reads lane q's element k at
// in[j + q*lane + k*elem] and fills the buffer at buf + j*step. Each element
// of the leaves is gathered for all of them at once with wide loads into the
// buffer, where the leaves then run in place; the steps above follow for
// each, as in packed_children.
void packed_rows_children(int n, const vrex_complex *in, ptrdiff_t lane, ptrdiff_t elem,
                          vrex_real *buf, int width, const plan_node *node, ptrdiff_t step) {
    const int lanes = width / 2;
    const int rows = packed_rows(lanes);
    if (node->kind == VREX_NOTW) {
        pack_rows(lanes, in, lane, elem, n, buf, width, step);
        notw_packed(lanes, n, node->u.notw.desc->dir, nullptr, 0, 0, buf, rows, 0, step);
        return;
    }
    const int r = node->u.twiddle.size;
    const int m = n / r;
    const ptrdiff_t block = static_cast<ptrdiff_t>(m) * width;
    for (int i = 0; i < r; ++i)
        packed_rows_children(m, in + i * elem, lane, elem * r, buf + i * block, width,
                             node->u.twiddle.child, step);
    for (int j = 0; j < rows; ++j)
        twiddle_packed(lanes, r, node->u.twiddle.desc->dir, buf + j * step,
                       node->u.twiddle.twiddles->factors, m, m);
}

// The r sub-transforms of the root (size n, radix r) of transforms whose
// elements are adjacent (elem 1): packed_rows() of them at a time with wide
// loads, the rest as packed_children does.
void packed_root_children(int n, const vrex_complex *in, ptrdiff_t lane, vrex_real *buf, int width,
                          const plan_node *root) {
    const int r = root->u.twiddle.size;
    const int m = n / r;
    const plan_node *child = root->u.twiddle.child;
    const ptrdiff_t block = static_cast<ptrdiff_t>(m) * width;
    const int rows = packed_rows(width / 2);
    int i = 0;
    for (; i + rows <= r; i += rows)
        packed_rows_children(m, in + i, lane, r, buf + i * block, width, child, block);
    for (; i < r; ++i) {
        vrex_real *sub = buf + i * block;
        if (child->kind == VREX_NOTW) {
            notw_packed(width / 2, m, child->u.notw.desc->dir, in + i, lane, r, sub, 1, 0, 0);
            continue;
        }
        packed_children(m, in + i, lane, r, sub, width, child);
        const int rc = child->u.twiddle.size;
        twiddle_packed(width / 2, rc, child->u.twiddle.desc->dir, sub,
                       child->u.twiddle.twiddles->factors, m / rc, m / rc);
    }
}

// The root's step (radix r, m groups) out of the buffer into transforms
// whose elements are adjacent (out_elem 1): packed_rows() groups at a time
// in place, then stored with wide stores, the rest straight out.
void packed_root_step_rows(int lanes, const plan_node *root, int m, vrex_real *buf,
                           vrex_complex *out, ptrdiff_t out_lane) {
    const int r = root->u.twiddle.size;
    const int dir = root->u.twiddle.desc->dir;
    const vrex_complex *W = root->u.twiddle.twiddles->factors;
    const int rows = packed_rows(lanes);
    const int width = 2 * lanes;
    const ptrdiff_t stride = static_cast<ptrdiff_t>(m) * width;
    int i = 0;
    for (; i + rows <= m; i += rows) {
        vrex_real *b = buf + static_cast<ptrdiff_t>(i) * width;
        twiddle_packed(lanes, r, dir, b, W + static_cast<ptrdiff_t>(i) * (r - 1), m, rows);
        unpack_rows(lanes, b, stride, width, r, out + i, out_lane, m);
    }
    if (i < m)
        twiddle_packed_out(lanes, r, dir, buf + static_cast<ptrdiff_t>(i) * width,
                           W + static_cast<ptrdiff_t>(i) * (r - 1), m, m - i, out + i, out_lane, 1);
}

// Whole transforms packed_lanes() at a time, as long as whole groups remain,
// then packed_lanes_below() at a time for what is left: each group reads all
// its input before the root's step writes any output, so disjoint transforms
// may also be transformed in place. Returns how many were done.
__attribute__((noinline)) int packed_transforms(const plan_node *root, int n, int howmany,
                                                const vrex_complex *in, int istride, int idist,
                                                vrex_complex *out, int ostride, int odist) {
    if (howmany < 2 || root->kind != VREX_TWIDDLE) return 0;
    int lanes = packed_lanes();
    if (lanes == 0 || n > packed_max_n || !leaves_and_twiddles(root) ||
        !disjoint(n, howmany, istride, idist) || !disjoint(n, howmany, ostride, odist))
        return 0;
    while (lanes > 0 && (howmany < lanes || n * 2 * lanes > packed_max_reals ||
                         set_conflicts(n, idist, lanes) || set_conflicts(n, odist, lanes)))
        lanes = packed_lanes_below(lanes);
    if (lanes == 0) return 0;
    alignas(64) vrex_real local[packed_stack_reals];
    vrex_real *buf = local;
    void *block = nullptr;
    // Reals per buffer element: the real, then the imaginary vector of the
    // widest lanes used.
    const size_t reals = static_cast<size_t>(n) * static_cast<size_t>(2 * lanes);
    if (reals > packed_stack_reals) {
        // The kernels load whole 64-byte vectors: align the heap block.
        block = vrex_malloc_or_die(reals * sizeof(vrex_real) + 64);
        const uintptr_t at = reinterpret_cast<uintptr_t>(block);
        buf = reinterpret_cast<vrex_real *>((at + 63) & ~static_cast<uintptr_t>(63));
    }
    const int r = root->u.twiddle.size;
    const int m = n / r;
    int s = 0;
    for (; lanes > 0; lanes = packed_lanes_below(lanes)) {
        // Lanes apart from one another whose elements are adjacent are
        // gathered and scattered a few elements at a time with wide loads and
        // stores; adjacent lanes already take whole registers.
        const bool rows = n >= rows_min_n && packed_rows(lanes) > 0;
        const bool rows_in = rows && istride == 1 && idist != 1 && idist != -1;
        const bool rows_out = rows && ostride == 1 && odist != 1 && odist != -1;
        for (; s + lanes <= howmany; s += lanes) {
            const vrex_complex *x = in + static_cast<ptrdiff_t>(s) * idist;
            vrex_complex *y = out + static_cast<ptrdiff_t>(s) * odist;
            if (rows_in)
                packed_root_children(n, x, idist, buf, 2 * lanes, root);
            else
                packed_children(n, x, idist, istride, buf, 2 * lanes, root);
            if (rows_out)
                packed_root_step_rows(lanes, root, m, buf, y, odist);
            else
                twiddle_packed_out(lanes, r, root->u.twiddle.desc->dir, buf,
                                   root->u.twiddle.twiddles->factors, m, m, y, odist, ostride);
        }
    }
    if (block) vrex_free(block);
    return s;
}

// Sub-transform i of size m reads input index i, i + r, i + 2r, ... and
// fills the block of m elements at out + i*m*ostride. Leaf children are
// called directly, saving a level of recursion.
void sub_transforms(int m, int r, const vrex_complex *in, vrex_complex *out, const plan_node *child,
                    int istride, int ostride) {
    const int child_istride = r * istride;
    const ptrdiff_t block = static_cast<ptrdiff_t>(m) * ostride;
    if (child->kind == VREX_NOTW) {
        // The leaves run side by side, as many as fill whole vectors; the
        // rest go one by one.
        const no_twiddle_fn leaf = child->u.notw.codelet;
        const codelet_info *desc = child->u.notw.desc;
        int i =
            notw_lanes(desc->size, desc->dir, in, istride, child_istride, out, block, ostride, r);
        for (; i < r; ++i)
            leaf(in + static_cast<ptrdiff_t>(i) * istride, out + i * block, child_istride, ostride);
    } else {
        // The sub-transforms are disjoint transforms of one plan: as many as
        // fill whole groups run side by side, the rest one by one.
        int i = 0;
        if (m <= packed_max_n && block <= INT_MAX && block >= -INT_MAX)
            i = packed_transforms(child, m, r, in, child_istride, istride, out, ostride,
                                  static_cast<int>(block));
        for (; i < r; ++i)
            execute_node(m, in + static_cast<ptrdiff_t>(i) * istride, out + i * block, child,
                         child_istride, ostride);
    }
}

// The combining step of a non-leaf node over the r blocks of m = n/r
// elements at out.
void combine(int n, vrex_complex *out, const plan_node *node, int ostride) {
    switch (node->kind) {
        case VREX_TWIDDLE: {
            const int m = n / node->u.twiddle.size;
            node->u.twiddle.codelet(out, node->u.twiddle.twiddles->factors, m * ostride, m,
                                    ostride);
            return;
        }
        case VREX_GENERIC: {
            const int r = node->u.generic.size;
            node->u.generic.codelet(out, node->u.generic.twiddles->factors, n / r, r, n, ostride);
            return;
        }
        case VREX_RADER: {
            const int r = node->u.rader.size;
            node->u.rader.codelet(out, node->u.rader.twiddles->factors, n / r, r, ostride,
                                  node->u.rader.rader);
            return;
        }
        default:
            vrex_die("BUG in executor: invalid plan\n");
            return;
    }
}

}  // namespace

void execute_node(int n, const vrex_complex *in, vrex_complex *out, const plan_node *node,
                  int istride, int ostride) {
    switch (node->kind) {
        case VREX_NOTW:
            node->u.notw.codelet(in, out, istride, ostride);
            return;
        case VREX_TWIDDLE: {
            const int r = node->u.twiddle.size;
            const int m = n / r;
            sub_transforms(m, r, in, out, node->u.twiddle.child, istride, ostride);
            const twiddle_table *t = node->u.twiddle.twiddles;
            // Adjacent groups of a generated codelet take their factors from
            // the table's vector copy where it has one; the codelet does the rest.
            int done = 0;
            if (t->lane_factors && ostride == 1 && node->u.twiddle.generated)
                done =
                    twiddle_block_lanes(r, node->u.twiddle.desc->dir, out, t->lane_factors, m, m);
            if (done < m)
                node->u.twiddle.codelet(out + done * static_cast<ptrdiff_t>(ostride),
                                        t->factors + done * static_cast<ptrdiff_t>(r - 1),
                                        m * ostride, m - done, ostride);
            return;
        }
        case VREX_GENERIC:
        case VREX_RADER: {
            const int r = node_size(node);
            // A prime-size Rader transform reads its input in place of the
            // copy its one-point child would make.
            if (node->kind == VREX_RADER && n == r && node->u.rader.child->kind == VREX_NOTW) {
                rader_prime_transform(node, in, istride, out, ostride);
                return;
            }
            sub_transforms(n / r, r, in, out, node_child(node), istride, ostride);
            combine(n, out, node, ostride);
            return;
        }
        default:
            vrex_die("BUG in executor: invalid plan\n");
            return;
    }
}

namespace {

// Transforms larger than the caches: sub-transform i of the root reads every
// r-th input element, one element per cache line and per page, and its
// neighbours, which share those lines, come long after. Gathering each
// sub-transform's input into a contiguous block first (one pass over the
// input, tile by tile) lets every sub-transform work within its own block.
constexpr int gathered_min_n = 1 << 18;

bool gathers_root(int n, const plan_node *root) {
    return n >= gathered_min_n && root->kind != VREX_NOTW;
}

// blocks[i*m + k] = in[(k*r + i)*istride]
void gather_blocks(int m, int r, const vrex_complex *in, int istride, vrex_complex *blocks) {
    constexpr int tile = 16;
    for (int k0 = 0; k0 < m; k0 += tile) {
        const int k1 = k0 + tile < m ? k0 + tile : m;
        for (int i = 0; i < r; ++i) {
            vrex_complex *dst = blocks + static_cast<ptrdiff_t>(i) * m;
            for (int k = k0; k < k1; ++k)
                dst[k] = in[(static_cast<ptrdiff_t>(k) * r + i) * istride];
        }
    }
}

// Below the root, sub-transforms still larger than the second-level cache
// gather their own sub-transforms the same way.
constexpr int gathered_child_min_n = 1 << 17;

// Whether the sub-transforms (of size m) of a gathering node gather theirs.
bool gathers_below(int m, const plan_node *node) {
    return m >= gathered_child_min_n && node_child(node)->kind != VREX_NOTW;
}

// The elements execute_gathered needs for its blocks: n for the root's, and
// as many again as each gathering level below has.
size_t gathered_length(int n, const plan_node *root) {
    size_t length = static_cast<size_t>(n);
    for (int m = n / node_size(root); gathers_below(m, root); m /= node_size(root)) {
        length += static_cast<size_t>(m);
        root = node_child(root);
    }
    return length;
}

// execute_node for such a root. blocks holds gathered_length elements (the
// first n for the root's blocks, the rest for the levels below), or only n
// when below is false and no level below gathers. The input is read in full
// before anything is written, so out may be in.
void execute_gathered(int n, const vrex_complex *in, vrex_complex *out, const plan_node *root,
                      int istride, int ostride, vrex_complex *blocks, bool below = true) {
    const int r = node_size(root);
    const int m = n / r;
    gather_blocks(m, r, in, istride, blocks);
    const plan_node *child = node_child(root);
    below = below && gathers_below(m, root);
    for (int i = 0; i < r; ++i) {
        const vrex_complex *x = blocks + static_cast<ptrdiff_t>(i) * m;
        vrex_complex *y = out + static_cast<ptrdiff_t>(i) * m * ostride;
        if (below)
            execute_gathered(m, x, y, child, 1, ostride, blocks + n);
        else
            execute_node(m, x, y, child, 1, ostride);
    }
    combine(n, out, root, ostride);
}

// What the large walks need beyond the data: the two-pass walk's buffers,
// or the gathered blocks; 0 for every other transform.
size_t large_work_length(int n, const plan_node *root) {
    if (n < gathered_min_n && n < split_min_n) return 0;  // the common case, without a call
    if (walks_split(n, root)) return split_work_length(n, root);
    if (gathers_root(n, root)) return gathered_length(n, root);
    return 0;
}

// execute_node for a root with a large walk, work of large_work_length.
void execute_large(int n, const vrex_complex *in, vrex_complex *out, const plan_node *root,
                   int istride, int ostride, vrex_complex *work) {
    if (walks_split(n, root))
        execute_split(n, in, istride, out, ostride, root, work);
    else
        execute_gathered(n, in, out, root, istride, ostride, work);
}

// One in-place transform with the scratch array of n elements. A two-pass
// one copies the input into the scratch array and walks from there (work:
// its buffers). Another large one gathers the root's sub-transforms into the
// scratch array and writes the results straight over the input; any other
// computes into the scratch array and copies back.
void transform_in_place(int n, vrex_complex *x, int istride, const plan_node *root,
                        vrex_complex *scratch, vrex_complex *work) {
    if (work && walks_split(n, root)) {
        for (int k = 0; k < n; ++k) scratch[k] = x[static_cast<ptrdiff_t>(k) * istride];
        execute_split(n, scratch, 1, x, istride, root, work);
        return;
    }
    if (istride > 0 && gathers_root(n, root)) {
        execute_gathered(n, x, x, root, istride, istride, scratch, false);
        return;
    }
    execute_node(n, x, scratch, root, istride, 1);
    copy_to_strided(n, scratch, istride, x);
}

// In-place transforms interleaved element by element whose elements lie far
// apart (the passes of N-D transforms along a strided axis): transform i is
// x[i*dist + k*stride] with dist * howmany <= stride. One at a time, every
// element read is a cache line and, at a stride of a page or more, a page of
// its own. Instead, blocks of transforms are copied row by row into a small
// padded array, transformed there and copied back row by row.
constexpr int columns_min_stride_bytes = 4096;
constexpr int columns_min_block = 4;

bool runs_as_columns(int n, int howmany, int stride, int dist, const plan_node *root) {
    return howmany >= columns_min_block && stride > 0 && dist > 0 &&
           static_cast<long long>(dist) * howmany <= stride &&
           static_cast<long long>(stride) * static_cast<long long>(sizeof(vrex_complex)) >=
               columns_min_stride_bytes &&
           root->kind != VREX_NOTW && !gathers_root(n, root) && !walks_split(n, root);
}

// Plans the packed kernels run keep the rows: a block of 32 columns keeps
// its layout, row k of the block at rows + k*pitch, and the packed kernels
// take packed_lanes() adjacent columns at a time into their vector lanes,
// loading whole cache lines. Each row copied is eight whole cache lines, and
// the block (at most 1024 rows of 576 bytes) stays in the second-level
// cache. The pitch is a whole number of cache lines plus one, so that the
// rows a codelet reads together do not share cache sets.
constexpr int rows_block = 32;                       // a multiple of every lane count
constexpr int rows_pad = 64 / sizeof(vrex_complex);  // one cache line

bool keeps_rows(int n, const plan_node *root) {
    return packed_lanes() > 0 && n <= packed_max_n && root->kind == VREX_TWIDDLE &&
           leaves_and_twiddles(root);
}

// count adjacent elements. Knowing that count is at most a block, the
// compiler would copy with a string instruction, several times slower for
// rows of a few hundred bytes than the library's memcpy; the empty asm hides
// the bound.
inline void copy_row(int count, const vrex_complex *src, vrex_complex *dst) {
    size_t bytes = static_cast<size_t>(count) * sizeof(vrex_complex);
    asm("" : "+r"(bytes));
    std::memcpy(dst, src, bytes);
}

// count elements of each of n rows: element b of row k at
// from[k*from_row + b*from_col] goes to to[k*to_row + b*to_col].
void copy_rows(int n, int count, const vrex_complex *from, ptrdiff_t from_row, ptrdiff_t from_col,
               vrex_complex *to, ptrdiff_t to_row, ptrdiff_t to_col) {
    for (int k = 0; k < n; ++k) {
        const vrex_complex *src = from + k * from_row;
        vrex_complex *dst = to + k * to_row;
        if (from_col == 1 && to_col == 1)
            copy_row(count, src, dst);
        else
            for (int b = 0; b < count; ++b) dst[b * to_col] = src[b * from_col];
    }
}

// copy_rows into rows far apart that are read again only after the whole
// batch: written past the caches (16-byte pieces where the target allows),
// so that the output is not first read from memory line by line.
constexpr size_t streamed_min_bytes = size_t{8} << 20;

void stream_rows(int n, int count, const vrex_complex *from, ptrdiff_t from_row, vrex_complex *to,
                 ptrdiff_t to_row) {
    const size_t bytes = static_cast<size_t>(count) * sizeof(vrex_complex);
    for (int k = 0; k < n; ++k) stream_copy(to + k * to_row, from + k * from_row, bytes);
}

void transform_rows(int n, int howmany, const vrex_complex *x, int stride, int dist,
                    vrex_complex *y, int ostride, int odist, const plan_node *root,
                    vrex_complex *scratch) {
    const int block = rows_block;
    const int pitch = block + rows_pad;
    // 64-byte aligned, so that each group of adjacent lanes is whole lines.
    void *memory = vrex_malloc_or_die(static_cast<size_t>(n) * pitch * sizeof(vrex_complex) + 64);
    const uintptr_t at = reinterpret_cast<uintptr_t>(memory);
    vrex_complex *rows = reinterpret_cast<vrex_complex *>((at + 63) & ~static_cast<uintptr_t>(63));
    // Out of place into a large output of adjacent columns.
    const bool streamed =
        y != x && odist == 1 &&
        static_cast<size_t>(n) * static_cast<size_t>(howmany) * sizeof(vrex_complex) >=
            streamed_min_bytes;
    for (int s = 0; s < howmany; s += block) {
        const int count = howmany - s < block ? howmany - s : block;
        copy_rows(n, count, x + static_cast<ptrdiff_t>(s) * dist, stride, dist, rows, pitch, 1);
        int b = packed_transforms(root, n, count, rows, pitch, 1, rows, pitch, 1);
        for (; b < count; ++b) {
            execute_node(n, rows + b, scratch, root, pitch, 1);
            copy_to_strided(n, scratch, pitch, rows + b);
        }
        vrex_complex *target = y + static_cast<ptrdiff_t>(s) * odist;
        if (streamed)
            stream_rows(n, count, rows, pitch, target, ostride);
        else
            copy_rows(n, count, rows, pitch, 1, target, ostride, odist);
    }
    if (streamed) _mm_sfence();
    vrex_free(memory);
}

// Other plans: blocks of up to 32 transforms are gathered row by row into
// contiguous lines (several whole cache lines per row read), transformed
// there one by one and scattered back row by row.
constexpr size_t columns_block_bytes = 2 << 20;
constexpr int columns_max_block = 32;
constexpr int columns_pad = 8;  // the lines' pitch, off multiples of 4 KiB

void transform_lines(int n, int howmany, const vrex_complex *x, int stride, int dist,
                     vrex_complex *y, int ostride, int odist, const plan_node *root,
                     vrex_complex *scratch) {
    const size_t line_bytes = static_cast<size_t>(n) * sizeof(vrex_complex);
    int block = static_cast<int>(columns_block_bytes / line_bytes);
    block = block < columns_min_block   ? columns_min_block
            : block > columns_max_block ? columns_max_block
                                        : block;
    const int pitch = n + columns_pad;
    // Out of place into a large output of adjacent columns, element by
    // element where an element is 16 bytes.
    const bool streamed =
        sizeof(vrex_complex) == 16 && y != x && odist == 1 &&
        static_cast<size_t>(n) * static_cast<size_t>(howmany) * sizeof(vrex_complex) >=
            streamed_min_bytes;
    vrex_complex *lines =
        vrex_new_array<vrex_complex>(static_cast<size_t>(block) * static_cast<size_t>(pitch));
    for (int s = 0; s < howmany; s += block) {
        const int count = howmany - s < block ? howmany - s : block;
        const vrex_complex *first = x + static_cast<ptrdiff_t>(s) * dist;
        for (int k = 0; k < n; ++k) {
            const vrex_complex *row = first + static_cast<ptrdiff_t>(k) * stride;
            for (int b = 0; b < count; ++b)
                lines[static_cast<ptrdiff_t>(b) * pitch + k] =
                    row[static_cast<ptrdiff_t>(b) * dist];
        }
        for (int b = 0; b < count; ++b) {
            vrex_complex *line = lines + static_cast<ptrdiff_t>(b) * pitch;
            execute_node(n, line, scratch, root, 1, 1);
            for (int k = 0; k < n; ++k) line[k] = scratch[k];
        }
        vrex_complex *target = y + static_cast<ptrdiff_t>(s) * odist;
        for (int k = 0; k < n; ++k) {
            vrex_complex *row = target + static_cast<ptrdiff_t>(k) * ostride;
            // One element a 16-byte store: double precision only.
            if (sizeof(vrex_complex) == 16 && streamed &&
                reinterpret_cast<uintptr_t>(row) % 16 == 0)
                for (int b2 = 0; b2 < count; ++b2)
                    _mm_stream_si128(reinterpret_cast<__m128i *>(row + b2),
                                     _mm_loadu_si128(reinterpret_cast<const __m128i *>(
                                         lines + static_cast<ptrdiff_t>(b2) * pitch + k)));
            else
                for (int b2 = 0; b2 < count; ++b2)
                    row[static_cast<ptrdiff_t>(b2) * odist] =
                        lines[static_cast<ptrdiff_t>(b2) * pitch + k];
        }
    }
    if (streamed) _mm_sfence();
    vrex_free(lines);
}

// Transforms runs_as_columns accepts (for the input's layout and, out of
// place, the output's), from x to y (which may be x), with scratch of n
// elements.
void transform_columns(int n, int howmany, const vrex_complex *x, int stride, int dist,
                       vrex_complex *y, int ostride, int odist, const plan_node *root,
                       vrex_complex *scratch) {
    if (keeps_rows(n, root))
        transform_rows(n, howmany, x, stride, dist, y, ostride, odist, root, scratch);
    else
        transform_lines(n, howmany, x, stride, dist, y, ostride, odist, root, scratch);
}

}  // namespace

void copy_to_strided(int n, const vrex_complex *src, int stride, vrex_complex *dst) {
    const int lead = n % 4;
    int k = 0;
    for (; k < lead; ++k) dst[static_cast<ptrdiff_t>(k) * stride] = src[k];
    for (; k < n; k += 4) {
        vrex_complex *d = dst + static_cast<ptrdiff_t>(k) * stride;
        d[0] = src[k];
        d[stride] = src[k + 1];
        d[2 * static_cast<ptrdiff_t>(stride)] = src[k + 2];
        d[3 * static_cast<ptrdiff_t>(stride)] = src[k + 3];
    }
}

void vrex(vrex_plan plan, int howmany, vrex_complex *in, int istride, int idist, vrex_complex *out,
          int ostride, int odist) {
    const int n = plan->n;
    const plan_node *root = plan->root;

    if (!(plan->flags & VREX_SAME_ARRAY)) {
        // Columns far apart on both sides: the blocks of the in-place route,
        // read from the input and written to the output.
        if (runs_as_columns(n, howmany, istride, idist, root) &&
            runs_as_columns(n, howmany, ostride, odist, root)) {
            vrex_complex *scratch = vrex_new_array<vrex_complex>(static_cast<size_t>(n));
            transform_columns(n, howmany, in, istride, idist, out, ostride, odist, root, scratch);
            vrex_free(scratch);
            return;
        }
        int s = 0;
        if (howmany > 1)
            s = root->kind == VREX_NOTW
                    ? leaf_lanes(root, n, howmany, in, istride, idist, out, ostride, odist)
                    : packed_transforms(root, n, howmany, in, istride, idist, out, ostride, odist);
        const size_t large = s < howmany ? large_work_length(n, root) : 0;
        vrex_complex *blocks = large ? vrex_new_array<vrex_complex>(large) : nullptr;
        for (; s < howmany; ++s) {
            const vrex_complex *x = in + static_cast<ptrdiff_t>(s) * idist;
            vrex_complex *y = out + static_cast<ptrdiff_t>(s) * odist;
            if (root->kind == VREX_NOTW) {
                root->u.notw.codelet(x, y, istride, ostride);
            } else if (blocks) {
                execute_large(n, x, y, root, istride, ostride, blocks);
            } else {
                execute_node(n, x, y, root, istride, ostride);
            }
        }
        if (blocks) vrex_free(blocks);
        return;
    }

    if (root->kind == VREX_NOTW) {
        // Every no-twiddle codelet reads all its input before writing any
        // output, so a leaf transforms in place without scratch.
        int s = leaf_lanes(root, n, howmany, in, istride, idist, in, istride, idist);
        for (; s < howmany; ++s) {
            vrex_complex *x = in + static_cast<ptrdiff_t>(s) * idist;
            root->u.notw.codelet(x, x, istride, istride);
        }
        return;
    }

    // One scratch array per call, not per transform.
    vrex_complex *scratch = out ? out : vrex_new_array<vrex_complex>(static_cast<size_t>(n));
    if (runs_as_columns(n, howmany, istride, idist, root)) {
        transform_columns(n, howmany, in, istride, idist, in, istride, idist, root, scratch);
        if (scratch != out) vrex_free(scratch);
        return;
    }
    int s = packed_transforms(root, n, howmany, in, istride, idist, in, istride, idist);
    vrex_complex *work = s < howmany && walks_split(n, root)
                             ? vrex_new_array<vrex_complex>(split_work_length(n, root))
                             : nullptr;
    for (; s < howmany; ++s) {
        transform_in_place(n, in + static_cast<ptrdiff_t>(s) * idist, istride, root, scratch, work);
    }
    if (work) vrex_free(work);
    if (scratch != out) vrex_free(scratch);
}

void vrex_one(vrex_plan plan, vrex_complex *in, vrex_complex *out) {
    const int n = plan->n;
    const plan_node *root = plan->root;

    if (!(plan->flags & VREX_SAME_ARRAY)) {
        // A plan of one codelet: the codelet and nothing else.
        // From 32 points the kernel that puts the parts of each value in the
        // lanes of a vector, where the size has one (the codelet's bits);
        // smaller leaves gain less than the dispatch costs.
        if (root->kind == VREX_NOTW) {
            const codelet_info *desc = root->u.notw.desc;
            if (desc->size < 32 || notw_lanes(desc->size, desc->dir, in, 0, 1, out, 0, 1, 1) == 0)
                root->u.notw.codelet(in, out, 1, 1);
            return;
        }
        if (const size_t large = large_work_length(n, root)) {
            vrex_complex *blocks = vrex_new_array<vrex_complex>(large);
            execute_large(n, in, out, root, 1, 1, blocks);
            vrex_free(blocks);
        } else {
            execute_node(n, in, out, root, 1, 1);
        }
        return;
    }
    if (root->kind == VREX_NOTW) {
        root->u.notw.codelet(in, in, 1, 1);
        return;
    }
    vrex_complex *scratch = out ? out : vrex_new_array<vrex_complex>(static_cast<size_t>(n));
    vrex_complex *work = n >= split_min_n && walks_split(n, root)
                             ? vrex_new_array<vrex_complex>(split_work_length(n, root))
                             : nullptr;
    transform_in_place(n, in, 1, root, scratch, work);
    if (work) vrex_free(work);
    if (scratch != out) vrex_free(scratch);
}

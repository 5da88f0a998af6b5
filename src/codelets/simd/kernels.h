// Kernels that run one codelet body on several transforms or groups side by
// side, with the widest vectors the processor offers. Each returns how many it
// did (a multiple of its vector width, at most count); the caller finishes the
// rest with the scalar codelets.
#ifndef VREX_CODELETS_SIMD_KERNELS_H
#define VREX_CODELETS_SIMD_KERNELS_H

#include <cstddef>

#include "vrex.h"

// count transforms of size n (direction dir): transform t reads
// in[t*in_lane + k*in_elem] and writes out[t*out_lane + k*out_elem]. The
// transforms must not overlap one another; out may equal in.
int notw_lanes(int n, int dir, const vrex_complex *in, std::ptrdiff_t in_lane,
               std::ptrdiff_t in_elem, vrex_complex *out, std::ptrdiff_t out_lane,
               std::ptrdiff_t out_elem, int count);

// The first groups of a twiddle codelet of radix r (direction dir), as many
// as fill whole vectors: group i is A[i*dist + j*iostride], its factors
// W[i*(r-1) + j-1].
int twiddle_lanes(int r, int dir, vrex_complex *A, const vrex_complex *W, int iostride, int m,
                  int dist);

// The fused codelets' twiddle groups: as many as fill whole vectors of the
// widest kernels, then of AVX2 (both round as the fused codelets do).
int fused_twiddle_lanes(int r, int dir, vrex_complex *A, const vrex_complex *W, int iostride, int m,
                        int dist);

// Whole plans on several transforms at once, through a buffer of the lanes'
// own layout: `lanes` transforms at a time, element k of the buffer taking
// 2 * lanes reals (the real vector, then the imaginary one; 64-byte
// aligned). packed_lanes() is the widest such count the processor runs, or 0
// where it offers too few lanes for it to pay; packed_lanes_below(lanes) the
// next narrower one (0 if none), for what is left over of a batch.
int packed_lanes();
int packed_lanes_below(int lanes);
// count leaves of size n (direction dir): in leaf c, lane q reads
// in[c*in_step + q*in_lane + k*in_elem] and element k goes to element k of
// the buffer at buf + c*buf_step reals. With in null the leaves are already
// in the buffer and are transformed there.
void notw_packed(int lanes, int n, int dir, const vrex_complex *in, std::ptrdiff_t in_lane,
                 std::ptrdiff_t in_elem, vrex_real *buf, int count, std::ptrdiff_t in_step,
                 std::ptrdiff_t buf_step);
// The first `groups` of the m groups of a twiddle step of radix r in the
// buffer, in place: group i is elements i + j*m, its factors
// W[i*(r-1) + j-1], shared by the lanes.
void twiddle_packed(int lanes, int r, int dir, vrex_real *buf, const vrex_complex *W, int m,
                    int groups);
// The same step with its results going out of the buffer: element k of lane
// q to out[q*out_lane + k*out_elem].
void twiddle_packed_out(int lanes, int r, int dir, const vrex_real *buf, const vrex_complex *W,
                        int m, int groups, vrex_complex *out, std::ptrdiff_t out_lane,
                        std::ptrdiff_t out_elem);
// How many adjacent elements of each lane pack_rows() and unpack_rows() move
// at a time with `lanes` lanes; 0 where they do not pay (four lanes, whose
// element-by-element gathers and scatters are as cheap) or do not run.
int packed_rows(int lanes);
// The elements of `packed_rows(lanes)` packed lines j side by side, with
// wide loads: element k of line j (at buf + j*buf_step + k*buf_elem reals)
// takes in[q*in_lane + k*in_elem + j] of each lane q, for k < count.
void pack_rows(int lanes, const vrex_complex *in, std::ptrdiff_t in_lane, std::ptrdiff_t in_elem,
               int count, vrex_real *buf, std::ptrdiff_t buf_elem, std::ptrdiff_t buf_step);
// The converse, with wide stores: out[q*out_lane + k*out_elem + j] from
// element k of line j.
void unpack_rows(int lanes, const vrex_real *buf, std::ptrdiff_t buf_elem, std::ptrdiff_t buf_step,
                 int count, vrex_complex *out, std::ptrdiff_t out_lane, std::ptrdiff_t out_elem);

// The twiddle factors of a table of m rows of c factors, copied for
// twiddle_block_lanes in the layout of the widest kernels; null where those
// kernels do not run (no AVX2, or fewer rows than lanes). Allocated with
// vrex_malloc.
vrex_real *twiddle_lane_copy(const vrex_complex *w, int m, int c);
// The first groups of a twiddle step of radix r (direction dir) in place,
// the groups adjacent (group i at A + i, its elements iostride apart), as
// many as fill whole vectors, with the factors from twiddle_lane_copy of the
// step's table (c = r - 1). Returns how many groups were done.
int twiddle_block_lanes(int r, int dir, vrex_complex *A, const vrex_real *lane_factors,
                        int iostride, int m);

// Whether the processor has AVX2 and FMA (and they are not turned off): there
// the vector kernels of four or eight lanes run, and with them the codelets
// compiled for those instructions (fused.cpp).
bool fused_kernels_available();
// The vector width of the widest kernels that run: 2, 4 or 8 lanes.
int widest_lanes();

// The same kernels for one instruction set each.
namespace simd_sse2 {
int twiddle(int r, int dir, vrex_complex *A, const vrex_complex *W, int iostride, int m, int dist);
}  // namespace simd_sse2
// Two lanes with FMA (compiled for AVX2 and FMA): whole transforms where too
// few remain for the wider kernels, rounding as they do.
namespace simd_fma2 {
int notw(int n, int dir, const vrex_complex *in, std::ptrdiff_t in_lane, std::ptrdiff_t in_elem,
         vrex_complex *out, std::ptrdiff_t out_lane, std::ptrdiff_t out_elem, int count);
}  // namespace simd_fma2
// Whole transforms one line at a time, the real and imaginary parts of each
// value in the two lanes of a vector (two transforms in a 256-bit register,
// one in a 128-bit one), for the sizes that have such kernels (0 for the
// others): all count transforms but, for 8 points or fewer, a lone last one,
// which is as fast in the scalar codelet; rounding as the fused codelets do.
// Returns how many it did.
namespace simd_pairs {
int notw(int n, int dir, const vrex_complex *in, std::ptrdiff_t in_lane, std::ptrdiff_t in_elem,
         vrex_complex *out, std::ptrdiff_t out_lane, std::ptrdiff_t out_elem, int count);
}  // namespace simd_pairs
// The same compiled for AVX-512VL, whose 32 registers hold the larger
// programs with fewer spills.
namespace simd_pairs_avx512 {
int notw(int n, int dir, const vrex_complex *in, std::ptrdiff_t in_lane, std::ptrdiff_t in_elem,
         vrex_complex *out, std::ptrdiff_t out_lane, std::ptrdiff_t out_elem, int count);
}  // namespace simd_pairs_avx512
#define VREX_SIMD_KERNELS_OF_A_SET                                                                 \
    int notw(int n, int dir, const vrex_complex *in, std::ptrdiff_t in_lane,                       \
             std::ptrdiff_t in_elem, vrex_complex *out, std::ptrdiff_t out_lane,                   \
             std::ptrdiff_t out_elem, int count);                                                  \
    int twiddle(int r, int dir, vrex_complex *A, const vrex_complex *W, int iostride, int m,       \
                int dist);                                                                         \
    int notw_packed(int n, int dir, const vrex_complex *in, std::ptrdiff_t in_lane,                \
                    std::ptrdiff_t in_elem, vrex_real *buf, int count, std::ptrdiff_t in_step,     \
                    std::ptrdiff_t buf_step);                                                      \
    int twiddle_packed(int r, int dir, vrex_real *buf, const vrex_complex *W, int m, int groups,   \
                       vrex_complex *out, std::ptrdiff_t out_lane, std::ptrdiff_t out_elem);       \
    int twiddle_blocks(int r, int dir, vrex_complex *A, const vrex_real *Wb, int iostride, int m); \
    vrex_real *lane_factor_copy(const vrex_complex *w, int m, int c);
namespace simd_avx2 {
VREX_SIMD_KERNELS_OF_A_SET
}  // namespace simd_avx2
namespace simd_avx512 {
VREX_SIMD_KERNELS_OF_A_SET
void pack_rows(const vrex_complex *in, std::ptrdiff_t in_lane, std::ptrdiff_t in_elem, int count,
               vrex_real *buf, std::ptrdiff_t buf_elem, std::ptrdiff_t buf_step);
void unpack_rows(const vrex_real *buf, std::ptrdiff_t buf_elem, std::ptrdiff_t buf_step, int count,
                 vrex_complex *out, std::ptrdiff_t out_lane, std::ptrdiff_t out_elem);
}  // namespace simd_avx512
#undef VREX_SIMD_KERNELS_OF_A_SET

#endif

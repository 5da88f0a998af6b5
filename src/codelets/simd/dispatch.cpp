// Chooses the widest kernels the processor runs (or the narrower ones
// VREX_SIMD asks for), once, at first use, and hands what the widest leave
// over of a batch to the next narrower ones.
#include "codelets/simd/kernels.h"
#include "frame/simd_level.h"

namespace {

simd_level level() { return simd_level_active(); }

// The lanes of a register are counted in reals: in single precision every
// width holds twice the lanes of double precision.
constexpr int per_double = static_cast<int>(sizeof(double) / sizeof(vrex_real));
constexpr int avx512_lanes = 8 * per_double, avx2_lanes = 4 * per_double;

}  // namespace

int notw_lanes(int n, int dir, const vrex_complex *in, std::ptrdiff_t in_lane,
               std::ptrdiff_t in_elem, vrex_complex *out, std::ptrdiff_t out_lane,
               std::ptrdiff_t out_elem, int count) {
    // Whole transforms side by side only with fused multiply-adds: with two
    // lanes of SSE2 the larger leaves lose to the scalar code. Eight lanes,
    // then four; what is left (a node of radix 2 or 3 has only that many
    // leaves) runs one line at a time with the parts of each value in the
    // lanes where the size has such kernels, else two lanes side by side.
    const simd_level l = level();
    if (l < level_avx2) return 0;
    // A kernel is called only where it has whole vectors to do: the calls
    // of the wider ones cost as much as a small leaf.
    int done = 0;
    if (l >= level_avx512 && count >= avx512_lanes)
        done = simd_avx512::notw(n, dir, in, in_lane, in_elem, out, out_lane, out_elem, count);
    if (count - done >= avx2_lanes)
        done += simd_avx2::notw(n, dir, in + done * in_lane, in_lane, in_elem,
                                out + done * out_lane, out_lane, out_elem, count - done);
    if (done == count) return done;
    const int paired = (l >= level_avx512 ? simd_pairs_avx512::notw : simd_pairs::notw)(
        n, dir, in + done * in_lane, in_lane, in_elem, out + done * out_lane, out_lane, out_elem,
        count - done);
    if (paired > 0) return done + paired;
    return done + simd_fma2::notw(n, dir, in + done * in_lane, in_lane, in_elem,
                                  out + done * out_lane, out_lane, out_elem, count - done);
}

bool fused_kernels_available() { return level() >= level_avx2; }

int widest_lanes() {
    switch (level()) {
        case level_avx512:
            return avx512_lanes;
        case level_avx2:
            return avx2_lanes;
        default:
            return 2 * per_double;
    }
}

int twiddle_lanes(int r, int dir, vrex_complex *A, const vrex_complex *W, int iostride, int m,
                  int dist) {
    // The baseline codelets that call this do not fuse: their vector share is
    // the two lanes of SSE2, which round as they do. Where the processor has
    // AVX2 and FMA, the plans run the fused copies with wider lanes instead.
    return simd_sse2::twiddle(r, dir, A, W, iostride, m, dist);
}

int fused_twiddle_lanes(int r, int dir, vrex_complex *A, const vrex_complex *W, int iostride, int m,
                        int dist) {
    int done = 0;
    if (level() >= level_avx512) done = simd_avx512::twiddle(r, dir, A, W, iostride, m, dist);
    return done + simd_avx2::twiddle(r, dir, A + static_cast<std::ptrdiff_t>(done) * dist,
                                     W + static_cast<std::ptrdiff_t>(done) * (r - 1), iostride,
                                     m - done, dist);
}

int packed_lanes() { return level() >= level_avx2 ? widest_lanes() : 0; }

int packed_lanes_below(int lanes) { return lanes == avx512_lanes ? avx2_lanes : 0; }

void notw_packed(int lanes, int n, int dir, const vrex_complex *in, std::ptrdiff_t in_lane,
                 std::ptrdiff_t in_elem, vrex_real *buf, int count, std::ptrdiff_t in_step,
                 std::ptrdiff_t buf_step) {
    if (lanes == avx512_lanes)
        simd_avx512::notw_packed(n, dir, in, in_lane, in_elem, buf, count, in_step, buf_step);
    else
        simd_avx2::notw_packed(n, dir, in, in_lane, in_elem, buf, count, in_step, buf_step);
}

void twiddle_packed(int lanes, int r, int dir, vrex_real *buf, const vrex_complex *W, int m,
                    int groups) {
    if (lanes == avx512_lanes)
        simd_avx512::twiddle_packed(r, dir, buf, W, m, groups, nullptr, 0, 0);
    else
        simd_avx2::twiddle_packed(r, dir, buf, W, m, groups, nullptr, 0, 0);
}

void twiddle_packed_out(int lanes, int r, int dir, const vrex_real *buf, const vrex_complex *W,
                        int m, int groups, vrex_complex *out, std::ptrdiff_t out_lane,
                        std::ptrdiff_t out_elem) {
    vrex_real *b = const_cast<vrex_real *>(buf);
    if (lanes == avx512_lanes)
        simd_avx512::twiddle_packed(r, dir, b, W, m, groups, out, out_lane, out_elem);
    else
        simd_avx2::twiddle_packed(r, dir, b, W, m, groups, out, out_lane, out_elem);
}

#if defined(VREX_SINGLE)
// Single precision keeps the element-by-element gathers and scatters.
int packed_rows(int) { return 0; }
void pack_rows(int, const vrex_complex *, std::ptrdiff_t, std::ptrdiff_t, int, vrex_real *,
               std::ptrdiff_t, std::ptrdiff_t) {}
void unpack_rows(int, const vrex_real *, std::ptrdiff_t, std::ptrdiff_t, int, vrex_complex *,
                 std::ptrdiff_t, std::ptrdiff_t) {}
#else
// Eight lanes gather and scatter each element with three to four shuffles
// per four lanes; rows of four elements take three per element.
int packed_rows(int lanes) { return lanes == avx512_lanes ? 4 : 0; }

void pack_rows(int, const vrex_complex *in, std::ptrdiff_t in_lane, std::ptrdiff_t in_elem,
               int count, vrex_real *buf, std::ptrdiff_t buf_elem, std::ptrdiff_t buf_step) {
    simd_avx512::pack_rows(in, in_lane, in_elem, count, buf, buf_elem, buf_step);
}

void unpack_rows(int, const vrex_real *buf, std::ptrdiff_t buf_elem, std::ptrdiff_t buf_step,
                 int count, vrex_complex *out, std::ptrdiff_t out_lane, std::ptrdiff_t out_elem) {
    simd_avx512::unpack_rows(buf, buf_elem, buf_step, count, out, out_lane, out_elem);
}
#endif

vrex_real *twiddle_lane_copy(const vrex_complex *w, int m, int c) {
    const simd_level l = level();
    if (l < level_avx2 || c < 1) return nullptr;
    if (l >= level_avx512)
        return m < avx512_lanes ? nullptr : simd_avx512::lane_factor_copy(w, m, c);
    return m < avx2_lanes ? nullptr : simd_avx2::lane_factor_copy(w, m, c);
}

int twiddle_block_lanes(int r, int dir, vrex_complex *A, const vrex_real *lane_factors,
                        int iostride, int m) {
    const simd_level l = level();
    if (l >= level_avx512) return simd_avx512::twiddle_blocks(r, dir, A, lane_factors, iostride, m);
    if (l >= level_avx2) return simd_avx2::twiddle_blocks(r, dir, A, lane_factors, iostride, m);
    return 0;
}

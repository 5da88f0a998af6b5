// Chooses the widest kernels the processor runs, once, at first use.
#include "codelets/simd/kernels.h"

namespace {

bool have_avx2() {
    static const bool yes = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    }();
    return yes;
}

}  // namespace

int notw_lanes(int n, int dir, const vrex_complex *in, std::ptrdiff_t in_lane,
               std::ptrdiff_t in_elem, vrex_complex *out, std::ptrdiff_t out_lane,
               std::ptrdiff_t out_elem, int count) {
    // Whole transforms side by side only in four lanes: with two lanes of
    // SSE2 the larger leaves run out of registers and lose to the scalar code.
    if (!have_avx2()) return 0;
    return simd_avx2::notw(n, dir, in, in_lane, in_elem, out, out_lane, out_elem, count);
}

bool fused_kernels_available() { return have_avx2(); }

int twiddle_lanes(int r, int dir, vrex_complex *A, const vrex_complex *W, int iostride, int m,
                  int dist) {
    // The baseline codelets that call this do not fuse: their vector share is
    // the two lanes of SSE2, which round as they do. Where the processor has
    // AVX2 and FMA, the plans run the fused copies with four lanes instead.
    return simd_sse2::twiddle(r, dir, A, W, iostride, m, dist);
}

int packed_lanes() { return have_avx2() ? 4 : 0; }

void notw_packed(int n, int dir, const vrex_complex *in, std::ptrdiff_t in_lane,
                 std::ptrdiff_t in_elem, double *buf, int count, std::ptrdiff_t in_step,
                 std::ptrdiff_t buf_step) {
    simd_avx2::notw_packed(n, dir, in, in_lane, in_elem, buf, count, in_step, buf_step);
}

void twiddle_packed(int r, int dir, double *buf, const vrex_complex *W, int m) {
    simd_avx2::twiddle_packed(r, dir, buf, W, m, nullptr, 0, 0);
}

void twiddle_packed_out(int r, int dir, const double *buf, const vrex_complex *W, int m,
                        vrex_complex *out, std::ptrdiff_t out_lane, std::ptrdiff_t out_elem) {
    simd_avx2::twiddle_packed(r, dir, const_cast<double *>(buf), W, m, out, out_lane, out_elem);
}

double *twiddle_lane_copy(const vrex_complex *w, int m, int c) {
    if (!have_avx2() || m < 4 || c < 1) return nullptr;
    return simd_avx2::lane_factor_copy(w, m, c);
}

int twiddle_block_lanes(int r, int dir, vrex_complex *A, const double *lane_factors, int iostride,
                        int m) {
    if (!have_avx2()) return 0;
    return simd_avx2::twiddle_blocks(r, dir, A, lane_factors, iostride, m);
}

// The complex-pair kernels of one size: a generated pairs_N.cpp defines
// VREX_PAIR_SIZE, includes its body (pairs_N.h), then this. Compiled with
// AVX2 and FMA (namespace simd_pairs), or with AVX-512VL for its 32 vector
// registers (pairs_avx512_N.cpp, VREX_PAIR_NAMESPACE simd_pairs_avx512); run
// only where the processor has them.
#ifndef VREX_CODELETS_SIMD_PAIR_UNIT_H
#define VREX_CODELETS_SIMD_PAIR_UNIT_H

#include "codelets/simd/kernels.h"

#if !defined(VREX_SINGLE)
#include "codelets/simd/pair_vec.h"

#define VREX_PAIR_CAT2(a, b) a##b
#define VREX_PAIR_CAT(a, b) VREX_PAIR_CAT2(a, b)
#define VREX_PAIR_BODY VREX_PAIR_CAT(pairs_, VREX_PAIR_SIZE)

namespace {

template <bool Swap, bool InAdjacent, bool OutAdjacent>
int run_pairs_on(const vrex_complex *in, std::ptrdiff_t in_lane, std::ptrdiff_t in_elem,
                 vrex_complex *out, std::ptrdiff_t out_lane, std::ptrdiff_t out_elem, int count) {
    const std::ptrdiff_t in_bytes = in_elem * static_cast<std::ptrdiff_t>(sizeof(vrex_complex));
    const std::ptrdiff_t out_bytes = out_elem * static_cast<std::ptrdiff_t>(sizeof(vrex_complex));
    int t = 0;
    for (; t + 2 <= count; t += 2)
        VREX_PAIR_BODY<pair_two, Swap>(pair_io<pair_two, InAdjacent, OutAdjacent>{
            in + t * in_lane, in_lane, in_bytes, out + t * out_lane, out_lane, out_bytes});
    // A lone line of 8 points or fewer is as fast in the scalar codelet.
    if (t < count && VREX_PAIR_SIZE > 8)
        VREX_PAIR_BODY<pair_one, Swap>(pair_io<pair_one, false, false>{
            in + t * in_lane, in_lane, in_bytes, out + t * out_lane, out_lane, out_bytes});
    return VREX_PAIR_SIZE > 8 ? count : t;
}

template <bool Swap>
int run_pairs(const vrex_complex *in, std::ptrdiff_t in_lane, std::ptrdiff_t in_elem,
              vrex_complex *out, std::ptrdiff_t out_lane, std::ptrdiff_t out_elem, int count) {
    if (in_lane == 1)
        return run_pairs_on<Swap, true, false>(in, 1, in_elem, out, out_lane, out_elem, count);
    if (out_lane == 1)
        return run_pairs_on<Swap, false, true>(in, in_lane, in_elem, out, 1, out_elem, count);
    return run_pairs_on<Swap, false, false>(in, in_lane, in_elem, out, out_lane, out_elem, count);
}

}  // namespace

#if !defined(VREX_PAIR_NAMESPACE)
#define VREX_PAIR_NAMESPACE simd_pairs
#endif

namespace VREX_PAIR_NAMESPACE {

int VREX_PAIR_CAT(notw_, VREX_PAIR_SIZE)(int dir, const vrex_complex *in, std::ptrdiff_t in_lane,
                                         std::ptrdiff_t in_elem, vrex_complex *out,
                                         std::ptrdiff_t out_lane, std::ptrdiff_t out_elem,
                                         int count) {
    return dir > 0 ? run_pairs<true>(in, in_lane, in_elem, out, out_lane, out_elem, count)
                   : run_pairs<false>(in, in_lane, in_elem, out, out_lane, out_elem, count);
}

}  // namespace VREX_PAIR_NAMESPACE

#undef VREX_PAIR_BODY
#undef VREX_PAIR_CAT
#undef VREX_PAIR_CAT2
#endif

#endif

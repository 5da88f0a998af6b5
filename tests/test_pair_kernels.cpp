// The complex-pair kernels (one line at a time, the real and imaginary parts
// of each value in the two lanes of a vector) must give, for every size they
// serve, the bits of the narrow path they replace: the fused codelet on each
// transform alone and the two-lane kernel across transforms; and the fused
// codelet's results are checked against the long-double reference, so that
// agreeing bits are right bits. Lines of signed zeros catch a lane whose
// operation differs from the scalar one only in the sign of a zero.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "codelets/codelet_info.h"
#include "codelets/generated/pair_sizes.h"
#include "codelets/simd/kernels.h"
#include "frame/simd_level.h"
#include "reference.h"
#include "vrex.h"

namespace {

using cvec = std::vector<vrex_complex>;

bool is_pair_size(int n) {
    switch (n) {
#define VREX_CASE(N) case N:
        VREX_PAIR_SIZES(VREX_CASE)
#undef VREX_CASE
        return true;
        default:
            return false;
    }
}

// count lines of n points: random, then zeros of either sign, then an
// impulse of -0 imaginary parts elsewhere.
cvec lines_of(int n, int count, int kind, unsigned seed) {
    cvec x = ref::random_signal(n * count, seed);
    if (kind == 1)
        for (size_t i = 0; i < x.size(); ++i) x[i] = {i % 3 ? 0.0 : -0.0, i % 2 ? -0.0 : 0.0};
    if (kind == 2)
        for (size_t i = 0; i < x.size(); ++i) x[i] = {i % static_cast<size_t>(n) ? 0.0 : 1.0, -0.0};
    return x;
}

struct Layout {
    std::ptrdiff_t in_lane, in_elem, out_lane, out_elem;
    bool in_place;
};

using pair_fn = int (*)(int, int, const vrex_complex *, std::ptrdiff_t, std::ptrdiff_t,
                        vrex_complex *, std::ptrdiff_t, std::ptrdiff_t, int);

TEST(PairKernels, GiveTheBitsOfTheNarrowPathAndTheReference) {
    if (simd_level_supported() < level_avx2) GTEST_SKIP() << "no AVX2 and FMA";
    // The kernels for AVX2 and, where the processor has it, for AVX-512.
    std::vector<std::pair<const char *, pair_fn>> kernels = {{"avx2", simd_pairs::notw}};
    if (simd_level_supported() >= level_avx512)
        kernels.push_back({"avx512", simd_pairs_avx512::notw});
    int served = 0;
    for (int i = 0; i < codelet_registry_length; ++i) {
        const codelet_info &d = *codelet_registry[i];
        if (d.kind != 0 || !is_pair_size(d.size)) continue;
        const int n = d.size;
        const no_twiddle_fn fused = codelet_registry_copies[i].fused.notw;
        ++served;
        for (int count : {1, 2, 3}) {
            // Leaves of a node of radix count (lanes adjacent on the input,
            // blocks on the output), the transposed layout, lines one after
            // another, and the same in place.
            const Layout layouts[] = {{1, count, n, 1, false},
                                      {n, 1, 1, count, false},
                                      {n, 1, n, 1, false},
                                      {n, 1, n, 1, true}};
            for (const Layout &l : layouts)
                for (int kind = 0; kind < 3; ++kind) {
                    const std::string label =
                        std::string(d.name) + " count " + std::to_string(count) + " in_lane " +
                        std::to_string(l.in_lane) + (l.in_place ? " in place" : "") + " input " +
                        std::to_string(kind);
                    const cvec in = lines_of(n, count, kind, 7u * n + count);
                    cvec want(in.size()), narrow(in.size()), got(in.size());
                    for (int t = 0; t < count; ++t)
                        fused(in.data() + t * l.in_lane, want.data() + t * l.out_lane,
                              static_cast<int>(l.in_elem), static_cast<int>(l.out_elem));
                    for (int t = 0; kind == 0 && t < count; ++t)
                        EXPECT_LE(ref::rms_rel_error(
                                      want.data() + t * l.out_lane, static_cast<int>(l.out_elem),
                                      ref::dft(ref::to_ld(in.data() + t * l.in_lane, n,
                                                          static_cast<int>(l.in_elem)),
                                               d.dir)),
                                  2e-16 * std::log2(2.0 * n))
                            << label;
                    // The two-lane kernel on the pairs, the fused codelet on
                    // the last line of an odd count.
                    const int two = simd_fma2::notw(n, d.dir, in.data(), l.in_lane, l.in_elem,
                                                    narrow.data(), l.out_lane, l.out_elem, count);
                    for (int t = two; t < count; ++t)
                        fused(in.data() + t * l.in_lane, narrow.data() + t * l.out_lane,
                              static_cast<int>(l.in_elem), static_cast<int>(l.out_elem));
                    EXPECT_EQ(std::memcmp(narrow.data(), want.data(), want.size() * sizeof want[0]),
                              0)
                        << label;
                    // The pair kernels may leave a lone last line of a small
                    // size to the fused codelet.
                    for (const auto &[name, kernel] : kernels) {
                        got = l.in_place ? in : cvec(in.size());
                        const vrex_complex *src = l.in_place ? got.data() : in.data();
                        const int done = kernel(n, d.dir, src, l.in_lane, l.in_elem, got.data(),
                                                l.out_lane, l.out_elem, count);
                        EXPECT_EQ(done, n > 8 ? count : count - count % 2) << label << " " << name;
                        for (int t = done; t < count; ++t)
                            fused(src + t * l.in_lane, got.data() + t * l.out_lane,
                                  static_cast<int>(l.in_elem), static_cast<int>(l.out_elem));
                        EXPECT_EQ(
                            std::memcmp(got.data(), want.data(), want.size() * sizeof want[0]), 0)
                            << label << " " << name;
                    }
                }
        }
    }
    EXPECT_GT(served, 0);
}

}  // namespace

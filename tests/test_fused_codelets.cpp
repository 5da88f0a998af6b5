// The two copies of every built-in codelet: the baseline one and the one
// compiled for AVX2 and FMA. The registry holds the one the processor runs;
// both compute the transform, and within one copy a group of a twiddle step
// gives the same bits whether it runs in the vector lanes or alone.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "codelets/codelet_info.h"
#include "codelets/simd/kernels.h"
#include "reference.h"

namespace {

using cvec = std::vector<vrex_complex>;

struct Copy {
    const char *label;
    codelet_entry codelet_copies::*member;
};

// The copies this processor can run: the fused one only with AVX2 and FMA.
std::vector<Copy> runnable_copies() {
    std::vector<Copy> v = {{"plain", &codelet_copies::plain}};
    if (fused_kernels_available()) v.push_back({"fused", &codelet_copies::fused});
    return v;
}

TEST(FusedCodelets, RegistryHoldsTheCopyTheProcessorRuns) {
    const bool fused = fused_kernels_available();
    for (int i = 0; i < codelet_registry_length; ++i) {
        const codelet_info &d = *codelet_registry[i];
        const codelet_copies &c = codelet_registry_copies[i];
        EXPECT_NE(c.plain.notw, c.fused.notw) << d.name;
        EXPECT_EQ(d.entry.notw, fused ? c.fused.notw : c.plain.notw) << d.name;
    }
}

TEST(FusedCodelets, EveryNoTwiddleCopyMatchesTheDirectTransform) {
    for (const Copy &copy : runnable_copies())
        for (int i = 0; i < codelet_registry_length; ++i) {
            const codelet_info &d = *codelet_registry[i];
            if (d.kind != 0) continue;
            const int n = d.size;
            const cvec x = ref::random_signal(2 * n, 5u * n + 1);
            cvec y(3 * n, vrex_complex{0, 0});
            (codelet_registry_copies[i].*copy.member).notw(x.data(), y.data(), 2, 3);
            const auto want = ref::dft(ref::to_ld(x.data(), n, 2), d.dir);
            EXPECT_LE(ref::rms_rel_error(y.data(), 3, want), 1e-15) << d.name << " " << copy.label;
        }
}

// Group i of m at A[i*dist + j*iostride], factors of unit modulus.
struct groups {
    cvec A, W;
    groups(int r, int m, int iostride, int dist, unsigned seed)
        : A(ref::random_signal((m - 1) * dist + (r - 1) * iostride + 1, seed)),
          W(static_cast<size_t>(m) * (r - 1)) {
        for (size_t t = 0; t < W.size(); ++t)
            W[t] = {std::cos(0.53 * t + 0.2), std::sin(0.53 * t + 0.2)};
    }
};

TEST(FusedCodelets, TwiddleGroupsGiveTheSameBitsInTheLanesAndAlone) {
    // m = 7: one whole vector of four lanes (or pairs of two), the rest alone.
    const int m = 7;
    for (const Copy &copy : runnable_copies())
        for (int i = 0; i < codelet_registry_length; ++i) {
            const codelet_info &d = *codelet_registry[i];
            if (d.kind != 1) continue;
            const int r = d.size;
            const twiddle_fn f = (codelet_registry_copies[i].*copy.member).twiddle;
            for (const int dist : {1, r}) {
                const int iostride = dist == 1 ? m : 1;
                groups all(r, m, iostride, dist, 7u * r + dist);
                const groups input = all;
                f(all.A.data(), all.W.data(), iostride, m, dist);
                // The direct formula for the whole step, in long double.
                std::vector<ref::cld> want = ref::to_ld(input.A.data(), (int)input.A.size());
                for (int g = 0; g < m; ++g) {
                    std::vector<ref::cld> x(r);
                    for (int j = 0; j < r; ++j) {
                        x[j] = want[g * dist + j * iostride];
                        if (j > 0) {
                            const vrex_complex w = input.W[g * (r - 1) + j - 1];
                            x[j] *= ref::cld(w.re, d.dir < 0 ? w.im : -w.im);
                        }
                    }
                    const auto y = ref::dft(x, d.dir);
                    for (int k = 0; k < r; ++k) want[g * dist + k * iostride] = y[k];
                }
                EXPECT_LE(ref::rms_rel_error(all.A.data(), 1, want), 1e-15)
                    << d.name << " " << copy.label << " dist=" << dist;
                // Each group on its own (m = 1) takes the one-group path.
                groups alone = input;
                for (int g = 0; g < m; ++g)
                    f(alone.A.data() + g * dist, alone.W.data() + g * (r - 1), iostride, 1, dist);
                EXPECT_EQ(
                    std::memcmp(alone.A.data(), all.A.data(), all.A.size() * sizeof(vrex_complex)),
                    0)
                    << d.name << " " << copy.label << " dist=" << dist;
            }
        }
}

}  // namespace

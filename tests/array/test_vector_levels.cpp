// Real transforms give the same bits at the AVX2 and AVX-512 levels
// (VREX_SIMD): the real-line loops of four and two pairs a register compute
// the operations of the SSE2 loop, and the core's kernels round alike at both
// widths. Each level runs in a child process of this program (the level is
// chosen once per process), checking its outputs against the long-double
// reference.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "level_outputs.h"
#include "reference.h"
#include "vrex_array.h"

namespace {

using cvec = std::vector<vrex_complex>;

// Rows of n real points, r2c along the last axis (dense output: the
// vector loops), then c2r back.
struct RealCase {
    std::ptrdiff_t rows, n;
};
const RealCase kCases[] = {{1, 64}, {1, 1000}, {1, 4096}, {1, 65536}, {5, 1024}, {3, 250}};

// r2c then c2r of every case: the bytes of both outputs.
std::map<std::string, std::vector<char>> real_outputs() {
    std::map<std::string, std::vector<char>> out;
    for (const RealCase &c : kCases) {
        const std::ptrdiff_t h = c.n / 2 + 1;
        const cvec z = ref::random_signal(static_cast<int>(c.rows * c.n), 3u * c.n + c.rows);
        std::vector<double> x(static_cast<size_t>(c.rows * c.n));
        for (size_t i = 0; i < x.size(); ++i) x[i] = z[i].re;
        std::vector<std::complex<double>> y(static_cast<size_t>(c.rows * h));
        std::vector<double> back(x.size());
        vrexpp::array::r2c({c.rows, c.n}, x.data(), y.data(), {1});
        vrexpp::array::c2r({c.rows, c.n}, y.data(), back.data(), {1});
        if (c.n <= 4096) {
            // The last row's spectrum against the reference, and the round
            // trip (scale n).
            std::vector<ref::cld> line(static_cast<size_t>(c.n));
            for (std::ptrdiff_t k = 0; k < c.n; ++k) line[k] = x[(c.rows - 1) * c.n + k];
            const std::vector<ref::cld> want = ref::dft(line, VREX_DIR_FORWARD);
            const std::vector<ref::cld> half(want.begin(), want.begin() + h);
            EXPECT_LE(
                ref::rms_rel_error(
                    reinterpret_cast<const vrex_complex *>(y.data()) + (c.rows - 1) * h, 1, half),
                1e-15)
                << c.n;
            double worst = 0;
            for (std::ptrdiff_t k = 0; k < c.n; ++k)
                worst = std::max(worst, std::fabs(back[(c.rows - 1) * c.n + k] -
                                                  c.n * x[(c.rows - 1) * c.n + k]));
            EXPECT_LE(worst, 1e-12 * c.n) << c.n;
        }
        const std::string name = std::to_string(c.rows) + "x" + std::to_string(c.n);
        const char *p = reinterpret_cast<const char *>(y.data());
        out[name + " r2c"].assign(p, p + y.size() * sizeof y[0]);
        p = reinterpret_cast<const char *>(back.data());
        out[name + " c2r"].assign(p, p + back.size() * sizeof back[0]);
    }
    return out;
}

// Run only in the child processes: writes every output to the file named by
// VREX_TEST_LEVEL_OUTPUT.
TEST(ArrayVectorLevels, DISABLED_WriteRealOutputs) { level_outputs::write(real_outputs); }

level_outputs::table run_at(const char *level) {
    return level_outputs::run_at(level, "vrex-array",
                                 "ArrayVectorLevels.DISABLED_WriteRealOutputs");
}

TEST(ArrayVectorLevels, RealTransformsGiveTheSameBitsAtAvx2AndAvx512) {
    // Every level checks its outputs against the reference.
    EXPECT_EQ(run_at("sse2").size(), 2 * std::size(kCases));
    __builtin_cpu_init();
    if (!__builtin_cpu_supports("avx512f")) GTEST_SKIP() << "no AVX-512: one fused level only";
    const auto avx2 = run_at("avx2"), avx512 = run_at("avx512");
    ASSERT_EQ(avx2.size(), 2 * std::size(kCases));
    level_outputs::expect_same_bits(avx2, avx512);
}

}  // namespace

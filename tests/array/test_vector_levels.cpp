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
TEST(ArrayVectorLevels, DISABLED_WriteRealOutputs) {
    const char *path = std::getenv("VREX_TEST_LEVEL_OUTPUT");
    ASSERT_NE(path, nullptr);
    std::ofstream f(path, std::ios::binary);
    for (const auto &[name, bytes] : real_outputs()) {
        f << name << "\n" << bytes.size() << "\n";
        f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        f << "\n";
    }
    ASSERT_TRUE(f.good());
}

std::map<std::string, std::vector<char>> run_at(const char *level) {
    char exe[4096];
    const ssize_t len = readlink("/proc/self/exe", exe, sizeof exe - 1);
    const std::string program = len > 0 ? std::string(exe, static_cast<size_t>(len)) : "";
    const std::string file = ::testing::TempDir() + "vrex-array-level-" + level + "-" +
                             std::to_string(static_cast<long>(getpid())) + ".bin";
    const std::string cmd = std::string("VREX_SIMD=") + level + " VREX_TEST_LEVEL_OUTPUT=\"" +
                            file + "\" \"" + program + "\" --gtest_also_run_disabled_tests " +
                            "--gtest_filter=ArrayVectorLevels.DISABLED_WriteRealOutputs >/dev/null";
    const int status = std::system(cmd.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << cmd;
    std::map<std::string, std::vector<char>> out;
    std::ifstream f(file, std::ios::binary);
    std::string name;
    size_t count = 0;
    while (std::getline(f >> std::ws, name) && f >> count) {
        f.get();
        std::vector<char> bytes(count);
        f.read(bytes.data(), static_cast<std::streamsize>(count));
        out[name] = bytes;
    }
    std::remove(file.c_str());
    return out;
}

TEST(ArrayVectorLevels, RealTransformsGiveTheSameBitsAtAvx2AndAvx512) {
    // Every level checks its outputs against the reference.
    EXPECT_EQ(run_at("sse2").size(), 2 * std::size(kCases));
    __builtin_cpu_init();
    if (!__builtin_cpu_supports("avx512f")) GTEST_SKIP() << "no AVX-512: one fused level only";
    const auto avx2 = run_at("avx2"), avx512 = run_at("avx512");
    ASSERT_EQ(avx2.size(), 2 * std::size(kCases));
    ASSERT_EQ(avx512.size(), avx2.size());
    for (const auto &[name, bytes] : avx2) {
        const auto other = avx512.find(name);
        ASSERT_NE(other, avx512.end()) << name;
        EXPECT_TRUE(bytes == other->second) << name;
    }
}

}  // namespace

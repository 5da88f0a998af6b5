// The vector levels of one processor (SSE2, AVX2, AVX-512; VREX_SIMD) and
// the promise between them: the kernels of two (with FMA), four and eight
// lanes and the fused codelets compute the same operations in the same order, so AVX2 and
// AVX-512 give the same bits, kernel by kernel and for whole plans. The whole
// plans run in child processes of this program, one per level (the level is
// chosen once per process); their outputs are also checked against the
// long-double reference, so that agreeing bits are right bits.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "codelets/codelet_info.h"
#include "codelets/simd/kernels.h"
#include "frame/simd_level.h"
#include "reference.h"
#include "vrex.h"

namespace {

using cvec = std::vector<vrex_complex>;

bool same_bits(const cvec &a, const cvec &b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof a[0]) == 0;
}

TEST(VectorLevels, EnvironmentNarrowsTheLevelButNeverWidensIt) {
    struct Case {
        simd_level supported;
        const char *request;
        simd_level chosen;
    };
    const Case cases[] = {
        {level_avx512, nullptr, level_avx512}, {level_avx512, "sse2", level_sse2},
        {level_avx512, "avx2", level_avx2},    {level_avx512, "avx512", level_avx512},
        {level_avx2, "avx512", level_avx2},    {level_sse2, "avx2", level_sse2},
        {level_avx2, "", level_avx2},          {level_avx512, "AVX2", level_avx512},
        {level_avx512, "avx", level_avx512},   {level_avx2, "sse2 ", level_avx2},
    };
    for (const Case &c : cases)
        EXPECT_EQ(simd_level_choose(c.supported, c.request), c.chosen)
            << (c.request ? c.request : "(unset)") << " on level " << c.supported;
}

TEST(VectorLevels, ProcessLevelSetsTheKernelWidths) {
    const simd_level l = simd_level_active();
    EXPECT_EQ(simd_level_active(),
              simd_level_choose(simd_level_supported(), std::getenv("VREX_SIMD")));
    EXPECT_EQ(fused_kernels_available(), l >= level_avx2);
    EXPECT_EQ(widest_lanes(), l == level_avx512 ? 8 : l == level_avx2 ? 4 : 2);
    EXPECT_EQ(packed_lanes(), l == level_avx512 ? 8 : l == level_avx2 ? 4 : 0);
    EXPECT_EQ(packed_lanes_below(8), 4);
    EXPECT_EQ(packed_lanes_below(4), 0);
}

// The kernels of one width on count transforms or groups.
struct Width {
    const char *name;
    int lanes;
    int (*notw)(int, int, const vrex_complex *, std::ptrdiff_t, std::ptrdiff_t, vrex_complex *,
                std::ptrdiff_t, std::ptrdiff_t, int);
    int (*twiddle)(int, int, vrex_complex *, const vrex_complex *, int, int, int);
    double *(*lane_factor_copy)(const vrex_complex *, int, int);
    int (*twiddle_blocks)(int, int, vrex_complex *, const double *, int, int);
};

// The widths this processor runs, whatever the process level.
std::vector<Width> runnable_widths() {
    std::vector<Width> v;
    const simd_level s = simd_level_supported();
    if (s >= level_avx2) v.push_back({"fma2", 2, simd_fma2::notw, nullptr, nullptr, nullptr});
    if (s >= level_avx2)
        v.push_back({"avx2", 4, simd_avx2::notw, simd_avx2::twiddle, simd_avx2::lane_factor_copy,
                     simd_avx2::twiddle_blocks});
    if (s >= level_avx512)
        v.push_back({"avx512", 8, simd_avx512::notw, simd_avx512::twiddle,
                     simd_avx512::lane_factor_copy, simd_avx512::twiddle_blocks});
    return v;
}

constexpr int kCount = 16;  // two vectors of eight lanes, four of four

// Every no-twiddle kernel, with the lanes adjacent on the input, on the
// output and on neither: each width gives the bits of the fused codelet run
// on each transform alone.
TEST(VectorLevels, NoTwiddleKernelsOfEveryWidthRoundAsTheFusedCodelets) {
    const std::vector<Width> widths = runnable_widths();
    if (widths.empty()) GTEST_SKIP() << "no AVX2 and FMA: only the baseline level";
    for (int i = 0; i < codelet_registry_length; ++i) {
        const codelet_info &d = *codelet_registry[i];
        if (d.kind != 0) continue;
        const int n = d.size;
        const no_twiddle_fn fused = codelet_registry_copies[i].fused.notw;
        struct Layout {
            std::ptrdiff_t in_lane, in_elem, out_lane, out_elem;
        };
        const Layout layouts[] = {{1, kCount, n, 1}, {n, 1, 1, kCount}, {n, 1, n, 1}};
        for (const Layout &l : layouts) {
            const cvec in = ref::random_signal(n * kCount, 31u * n + 1);
            cvec want(in.size());
            for (int t = 0; t < kCount; ++t)
                fused(in.data() + t * l.in_lane, want.data() + t * l.out_lane,
                      static_cast<int>(l.in_elem), static_cast<int>(l.out_elem));
            EXPECT_LE(ref::rms_rel_error(
                          want.data() + 0, static_cast<int>(l.out_elem),
                          ref::dft(ref::to_ld(in.data(), n, static_cast<int>(l.in_elem)), d.dir)),
                      1e-15)
                << d.name;
            for (const Width &w : widths) {
                cvec got(in.size());
                EXPECT_EQ(w.notw(n, d.dir, in.data(), l.in_lane, l.in_elem, got.data(), l.out_lane,
                                 l.out_elem, kCount),
                          kCount)
                    << d.name << " " << w.name;
                EXPECT_TRUE(same_bits(got, want))
                    << d.name << " " << w.name << " in_lane=" << l.in_lane;
            }
        }
    }
}

// Every twiddle kernel, groups adjacent (dist 1) or apart (dist r), and the
// column-block form with the factors copied in the lanes' layout: each width
// gives the bits of the fused codelet run on each group alone.
TEST(VectorLevels, TwiddleKernelsOfEveryWidthRoundAsTheFusedCodelets) {
    const std::vector<Width> widths = runnable_widths();
    if (widths.empty()) GTEST_SKIP() << "no AVX2 and FMA: only the baseline level";
    const int m = kCount;
    for (int i = 0; i < codelet_registry_length; ++i) {
        const codelet_info &d = *codelet_registry[i];
        if (d.kind != 1) continue;
        const int r = d.size;
        const twiddle_fn fused = codelet_registry_copies[i].fused.twiddle;
        cvec W(static_cast<size_t>(m) * (r - 1));
        for (size_t t = 0; t < W.size(); ++t)
            W[t] = {std::cos(0.41 * t + 0.3), std::sin(0.41 * t + 0.3)};
        for (const int dist : {1, r}) {
            const int iostride = dist == 1 ? m : 1;
            const cvec input = ref::random_signal((m - 1) * dist + (r - 1) * iostride + 1, 5u * r);
            cvec want = input;
            for (int g = 0; g < m; ++g)
                fused(want.data() + g * dist, W.data() + g * (r - 1), iostride, 1, dist);
            for (const Width &w : widths) {
                if (!w.twiddle) continue;  // whole transforms only
                cvec got = input;
                EXPECT_EQ(w.twiddle(r, d.dir, got.data(), W.data(), iostride, m, dist), m)
                    << d.name << " " << w.name;
                EXPECT_TRUE(same_bits(got, want)) << d.name << " " << w.name << " dist=" << dist;
                if (dist != 1) continue;
                double *copy = w.lane_factor_copy(W.data(), m, r - 1);
                got = input;
                EXPECT_EQ(w.twiddle_blocks(r, d.dir, got.data(), copy, iostride, m), m)
                    << d.name << " " << w.name;
                vrex_free(copy);
                EXPECT_TRUE(same_bits(got, want)) << d.name << " " << w.name << " blocks";
            }
        }
    }
}

// Whole plans by estimate (the same plans at every level), run in the
// child processes: batches of 13 take a vector of eight lanes, one of four
// and one transform alone; the sizes cover the leaves and twiddle steps, the
// packed kernels, the column blocks, the split walk and the Rader product.
struct PlanCase {
    std::vector<int> dims;
    int howmany, stride, dist;  // of the batch (dist 0: contiguous lines)
};

const PlanCase kPlanCases[] = {
    {{64}, 1, 1, 0},     {{256}, 1, 1, 0},       {{1000}, 1, 1, 0},    {{1009}, 1, 1, 0},
    {{4096}, 1, 1, 0},   {{1 << 16}, 1, 1, 0},   {{1 << 18}, 1, 1, 0}, {{64}, 13, 1, 0},
    {{256}, 13, 1, 0},   {{1000}, 13, 1, 0},     {{1024}, 13, 1, 0},   {{128}, 13, 13, 1},
    {{1024}, 13, 16, 1}, {{16, 32, 8}, 1, 1, 0}, {{64, 64}, 1, 1, 0},  {{64, 64, 64}, 1, 1, 0},
};

std::string case_name(const PlanCase &c) {
    std::ostringstream s;
    for (size_t i = 0; i < c.dims.size(); ++i) s << (i ? "x" : "") << c.dims[i];
    s << "/" << c.howmany << "/" << c.stride << "/" << c.dist;
    return s.str();
}

// The outputs of every case, forward and backward.
std::map<std::string, cvec> plan_outputs() {
    std::map<std::string, cvec> out;
    for (const PlanCase &c : kPlanCases)
        for (const vrex_direction dir : {VREX_DIR_FORWARD, VREX_DIR_BACKWARD}) {
            int points = 1;
            for (int d : c.dims) points *= d;
            const int dist = c.dist ? c.dist : points;
            const size_t size = static_cast<size_t>(c.howmany - 1) * dist +
                                static_cast<size_t>(points - 1) * c.stride + 1;
            cvec in = ref::random_signal(static_cast<int>(size), 11u * points + c.howmany);
            cvec y(size);
            const int rank = static_cast<int>(c.dims.size());
            if (rank == 1) {
                vrex_plan p = vrex_create_plan(c.dims[0], dir, VREX_BY_ESTIMATE);
                vrex(p, c.howmany, in.data(), c.stride, dist, y.data(), c.stride, dist);
                vrex_destroy_plan(p);
                if (points <= 4096) {
                    // The first and the last line against the reference.
                    for (int t : {0, c.howmany - 1})
                        EXPECT_LE(
                            ref::rms_rel_error(
                                y.data() + t * dist, c.stride,
                                ref::dft(ref::to_ld(in.data() + t * dist, points, c.stride), dir)),
                            1e-15)
                            << case_name(c) << " line " << t;
                }
            } else {
                vrexnd_plan p = vrexnd_create_plan(rank, c.dims.data(), dir, 0);
                vrexnd(p, c.howmany, in.data(), c.stride, dist, y.data(), c.stride, dist);
                vrexnd_destroy_plan(p);
            }
            out[case_name(c) + (dir < 0 ? " forward" : " backward")] = y;
        }
    return out;
}

// Run only in the child processes (VectorLevels.PlansGiveTheSameBitsAtAvx2AndAvx512):
// writes the level and every output to the file named by VREX_TEST_LEVEL_OUTPUT.
TEST(VectorLevels, DISABLED_WritePlanOutputs) {
    const char *path = std::getenv("VREX_TEST_LEVEL_OUTPUT");
    ASSERT_NE(path, nullptr);
    std::ofstream f(path, std::ios::binary);
    f << widest_lanes() << "\n";
    for (const auto &[name, y] : plan_outputs()) {
        f << name << "\n" << y.size() << "\n";
        f.write(reinterpret_cast<const char *>(y.data()),
                static_cast<std::streamsize>(y.size() * sizeof(vrex_complex)));
        f << "\n";
    }
    ASSERT_TRUE(f.good());
}

struct LevelRun {
    int lanes = 0;
    std::map<std::string, cvec> outputs;
};

std::string this_program() {
    char path[4096];
    const ssize_t len = readlink("/proc/self/exe", path, sizeof path - 1);
    return len > 0 ? std::string(path, static_cast<size_t>(len)) : std::string();
}

// This program again, at the level VREX_SIMD names, writing its outputs.
LevelRun run_at(const char *level) {
    const std::string file = ::testing::TempDir() + "vrex-level-" + level + "-" +
                             std::to_string(static_cast<long>(getpid())) + ".bin";
    const std::string cmd = std::string("VREX_SIMD=") + level + " VREX_TEST_LEVEL_OUTPUT=\"" +
                            file + "\" \"" + this_program() +
                            "\" --gtest_also_run_disabled_tests " +
                            "--gtest_filter=VectorLevels.DISABLED_WritePlanOutputs >/dev/null";
    const int status = std::system(cmd.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << cmd;
    LevelRun run;
    std::ifstream f(file, std::ios::binary);
    f >> run.lanes;
    std::string name;
    size_t count = 0;
    while (std::getline(f >> std::ws, name) && f >> count) {
        f.get();
        cvec y(count);
        f.read(reinterpret_cast<char *>(y.data()),
               static_cast<std::streamsize>(count * sizeof(vrex_complex)));
        run.outputs[name] = y;
    }
    std::remove(file.c_str());
    return run;
}

TEST(VectorLevels, PlansGiveTheSameBitsAtAvx2AndAvx512) {
    const simd_level s = simd_level_supported();
    // Every level runs and checks its outputs against the reference; each
    // child runs at the level it asked for.
    const LevelRun sse2 = run_at("sse2");
    EXPECT_EQ(sse2.lanes, 2);
    EXPECT_EQ(sse2.outputs.size(), 2 * std::size(kPlanCases));
    if (s < level_avx512) GTEST_SKIP() << "no AVX-512: one fused level only";
    const LevelRun avx2 = run_at("avx2"), avx512 = run_at("avx512");
    EXPECT_EQ(avx2.lanes, 4);
    EXPECT_EQ(avx512.lanes, 8);
    ASSERT_EQ(avx2.outputs.size(), 2 * std::size(kPlanCases));
    ASSERT_EQ(avx512.outputs.size(), avx2.outputs.size());
    for (const auto &[name, y] : avx2.outputs) {
        const auto other = avx512.outputs.find(name);
        ASSERT_NE(other, avx512.outputs.end()) << name;
        EXPECT_TRUE(same_bits(y, other->second)) << name;
    }
}

}  // namespace

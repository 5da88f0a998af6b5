// vrex-wisdom's real sizes (r1024, r64x64x64) plan exactly the requests that
// the array layer's real transforms make: with the tool's text imported, the
// layer's measured planning adds no entry to the store.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "vrex_array.h"

namespace {

struct outcome {
    int status;
    std::string out;
};

// Runs the tool through the shell with its standard output sent to a temporary file, then reads
// that file back whole. The arguments are not quoted, so the shell splits "--quick 1000 12x80
// r256" into four.
outcome run_tool(const std::string &args) {
    // A writable array, because mkstemp replaces the X's in place; the redirection, the read and
    // the removal all use the resulting name.
    char name[] = "/tmp/vrex-array-wisdom.XXXXXX";
    const int fd = mkstemp(name);
    EXPECT_GE(fd, 0);
    const std::string cmd = "'" VREX_WISDOM_TOOL "' " + args + " >" + name + " 2>/dev/null";
    const int raw = std::system(cmd.c_str());
    std::ifstream f(name, std::ios::binary);
    // WEXITSTATUS means something only after a normal exit. Otherwise the status is -1, which no
    // exit code (0 to 255) can equal.
    outcome o{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1,
              std::string(std::istreambuf_iterator<char>(f), {})};
    std::remove(name);
    return o;
}

// The parenthesized entries of a wisdom text, as a multiset: order is ignored, but a repeated
// entry still counts.
std::multiset<std::string> entries(const std::string &text) {
    std::multiset<std::string> all;
    // The search starts at index 1 to step over the parenthesis that opens the whole text: "(w (a)
    // (b))" gives "(a)" and "(b)". An empty text gives an empty set.
    for (std::size_t at = text.find('(', 1); at != std::string::npos; at = text.find('(', at + 1))
        all.insert(text.substr(at, text.find(')', at) - at + 1));
    return all;
}

std::multiset<std::string> store() {
    char *text = vrex_array_export_wisdom();
    std::multiset<std::string> e = entries(text ? text : "");
    vrex_free(text);
    return e;
}

TEST(WisdomToolReal, PlansWhatTheLayerAsksFor) {
    const outcome o = run_tool("r2x8");
    ASSERT_EQ(o.status, 0);
    vrex_array_forget_plans();
    vrex_array_forget_wisdom();
    ASSERT_EQ(vrex_array_import_wisdom(o.out.c_str()), 0);
    // The baseline is exported from the store, not cut from the tool's text, so both sides of the
    // final comparison come from the same writer.
    const std::multiset<std::string> imported = store();
    ASSERT_FALSE(imported.empty());

    const std::ptrdiff_t shape[] = {2, 8};
    const int axes[] = {0, 1};
    std::vector<double> x(16, 0.5), back(16);
    // Two rows of 8 / 2 + 1 = 5 complex values.
    std::vector<vrex_complex> y(10);
    const int flags = VREX_BY_MEASUREMENT | VREX_CONSULT_WISDOM;
    ASSERT_EQ(
        vrex_array_r2c(2, shape, x.data(), nullptr, y.data(), nullptr, 2, axes, 1.0, flags, 1), 0);
    ASSERT_EQ(vrex_array_c2r(2, shape, y.data(), nullptr, back.data(), nullptr, 2, axes, 1.0 / 16,
                             flags, 1),
              0);
    // The first output is the sum of the input, 16 * 0.5 = 8; the scale 1/16 on the way back
    // restores 0.5.
    EXPECT_DOUBLE_EQ(y[0].re, 8.0);
    EXPECT_DOUBLE_EQ(back[3], 0.5);
    EXPECT_EQ(store(), imported);
    vrex_array_forget_plans();
    vrex_array_forget_wisdom();
}

// --quick plans the layer's requests by quick measurement: with the tool's
// text imported, the layer's quick planning of those transforms (complex along
// every axis, real) adds no entry, and their results are right.
TEST(WisdomToolReal, QuickPlansWhatTheLayerAsksFor) {
    const outcome o = run_tool("--quick 1000 12x80 r256");
    ASSERT_EQ(o.status, 0);
    vrex_array_forget_plans();
    vrex_array_forget_wisdom();
    ASSERT_EQ(vrex_array_import_wisdom(o.out.c_str()), 0);
    const std::multiset<std::string> imported = store();
    // The real size 256 is expected to appear as a complex entry of half the length, 128.
    for (const char *n : {"(1000 529 -1 ", "(1000 529 1 ", "(80 529 -1 ", "(128 529 1 "})
        EXPECT_EQ(o.out.find(n) == std::string::npos, false) << n << " in " << o.out;

    const int flags = VREX_ARRAY_QUICK | VREX_CONSULT_WISDOM;
    // The 12x80 grid uses the first 960 of these 1000 elements. It also overwrites y, so the
    // line's result is checked before the grid runs.
    std::vector<vrex_complex> x(1000, vrex_complex{0, 0}), y(1000);
    x[1].re = 1;
    for (int dir : {VREX_DIR_FORWARD, VREX_DIR_BACKWARD}) {
        const std::ptrdiff_t line[] = {1000}, grid[] = {12, 80};
        const int one[] = {0}, both[] = {0, 1};
        ASSERT_EQ(vrex_array_c2c(1, line, x.data(), nullptr, y.data(), nullptr, 1, one, dir, 1.0,
                                 flags, 1),
                  0);
        EXPECT_NEAR(y[250].re, 0.0, 1e-14);  // exp(dir 2 pi i 250 / 1000) = dir i
        EXPECT_NEAR(y[250].im, dir, 1e-14);
        ASSERT_EQ(vrex_array_c2c(2, grid, x.data(), nullptr, y.data(), nullptr, 2, both, dir, 1.0,
                                 flags, 1),
                  0);
    }
    const std::ptrdiff_t shape[] = {256};
    const int axes[] = {0};
    std::vector<double> r(256, 0.25), back(256);
    std::vector<vrex_complex> h(129);
    ASSERT_EQ(vrex_array_r2c(1, shape, r.data(), nullptr, h.data(), nullptr, 1, axes, 1.0, flags, 1),
              0);
    ASSERT_EQ(vrex_array_c2r(1, shape, h.data(), nullptr, back.data(), nullptr, 1, axes,
                             1.0 / 256, flags, 1),
              0);
    // 256 * 0.25 = 64.
    EXPECT_DOUBLE_EQ(h[0].re, 64.0);
    EXPECT_DOUBLE_EQ(back[7], 0.25);
    EXPECT_EQ(store(), imported);
    vrex_array_forget_plans();
    vrex_array_forget_wisdom();
}

TEST(WisdomToolReal, RefusesMalformedRealSizes) {
    // In order: no size, an empty first factor, zero, a trailing x, a negative size and a doubled
    // prefix.
    for (const char *bad : {"r", "rx8", "r0", "r8x", "r-4", "rr8"})
        EXPECT_EQ(run_tool(bad).status, 2) << bad;
}

}  // namespace

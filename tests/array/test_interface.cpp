// The library's surface: exactly its eight names exported, the one wisdom
// store of the core, strides beyond INT_MAX.
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <climits>
#include <cstdio>
#include <set>
#include <string>

#include "array_case.h"
#include "exported_names.h"
#include "vrex_array.h"

namespace {

// The entries of a wisdom text, in any order: "(...)" groups after the header.
std::multiset<std::string> entries(const std::string &text) {
    std::multiset<std::string> all;
    for (std::size_t at = text.find('(', 1); at != std::string::npos; at = text.find('(', at + 1))
        all.insert(text.substr(at, text.find(')', at) - at + 1));
    return all;
}

TEST(Interface, SharedLibraryExportsExactlyTheNamesOfItsHeader) {
    const std::set<std::string> expected = {
        "vrex_array_c2c",           "vrex_array_r2c",           "vrex_array_c2r",
        "vrex_array_r2r",           "vrex_array_last_error",    "vrex_array_export_wisdom",
        "vrex_array_import_wisdom", "vrex_array_forget_wisdom", "vrex_array_forget_plans"};
    std::set<std::string> exported;
    ASSERT_TRUE(exported_names(VREX_ARRAY_SHARED_LIBRARY, &exported)) << VREX_ARRAY_SHARED_LIBRARY;
    EXPECT_EQ(exported, expected);
}

TEST(Interface, MeasuredDecisionsGoToTheCoresWisdomStore) {
    vrex_array_forget_plans();
    vrex_array_forget_wisdom();
    char *empty = vrex_array_export_wisdom();
    ASSERT_NE(empty, nullptr);
    std::vector<double> x(64, 1.0);
    std::vector<vrex_complex> y(33);
    const std::ptrdiff_t shape[] = {64};
    const int axes[] = {0};
    ASSERT_EQ(vrex_array_r2c(1, shape, x.data(), nullptr, y.data(), nullptr, 1, axes, 1.0,
                             VREX_BY_MEASUREMENT | VREX_CONSULT_WISDOM, 1),
              0);
    EXPECT_DOUBLE_EQ(y[0].re, 64.0);
    char *learned = vrex_array_export_wisdom();
    char *core = vrex_export_wisdom_to_string();
    ASSERT_NE(learned, nullptr);
    ASSERT_NE(core, nullptr);
    EXPECT_GT(std::string(learned).size(), std::string(empty).size());
    EXPECT_EQ(std::string(learned), std::string(core));
    // Forgotten, then read back: the store holds the same text again.
    vrex_array_forget_wisdom();
    char *after = vrex_array_export_wisdom();
    EXPECT_EQ(std::string(after), std::string(empty));
    EXPECT_EQ(vrex_array_import_wisdom(learned), 0);
    char *again = vrex_array_export_wisdom();
    EXPECT_EQ(entries(again), entries(learned));
    for (char *s : {empty, learned, core, after, again}) vrex_free(s);
    vrex_array_forget_wisdom();
}

// Strides beyond INT_MAX, in a sparse mapping of which only the touched
// pages are ever backed.
TEST(Interface, StridesBeyondIntMax) {
    const std::ptrdiff_t far = static_cast<std::ptrdiff_t>(INT_MAX) + 7;  // in complex elements
    const std::size_t bytes = static_cast<std::size_t>(3 * far + 64) * sizeof(vrex_complex);
    void *map = mmap(nullptr, bytes, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (map == MAP_FAILED) GTEST_SKIP() << "no sparse mapping of " << bytes << " bytes";
    vrex_complex *base = static_cast<vrex_complex *>(map);

    // c2c of 3 points, the input `far` apart (running backwards from the
    // end), the output 1 apart; then r2c of 4 real points on two lines
    // `far` complex elements apart.
    const std::ptrdiff_t shape[] = {3};
    const int axes[] = {0};
    vrex_complex *in = base + 2 * far + 32;
    const std::ptrdiff_t istride[] = {-far}, ostride[] = {1};
    const vrex_complex x[3] = {{1, 2}, {-0.5, 0.25}, {3, -1}};
    for (int k = 0; k < 3; ++k) in[-k * far] = x[k];
    vrex_complex *out = base + 2 * far + 40;
    ASSERT_EQ(
        vrex_array_c2c(1, shape, in, istride, out, ostride, 1, axes, VREX_DIR_FORWARD, 1.0, 0, 1),
        0);
    std::vector<arr::cld> want = ref::dft({{1, 2}, {-0.5, 0.25}, {3, -1}}, -1);
    EXPECT_LT(ref::rms_rel_error(out, 1, want), 1e-15);

    const std::ptrdiff_t rshape[] = {2, 4}, rstrides[] = {2 * far, 1}, cstrides[] = {far, 1};
    const int raxes[] = {1};
    double *r = reinterpret_cast<double *>(base + 8);
    const double rv[2][4] = {{1, 2, 3, 4}, {0.5, -1, 0, 2}};
    for (int l = 0; l < 2; ++l)
        for (int k = 0; k < 4; ++k) r[l * 2 * far + k] = rv[l][k];
    vrex_complex *c = base + far + 100;  // after the real array's whole range
    ASSERT_EQ(vrex_array_r2c(2, rshape, r, rstrides, c, cstrides, 1, raxes, 1.0, 0, 2), 0);
    for (int l = 0; l < 2; ++l) {
        std::vector<arr::cld> line;
        for (int k = 0; k < 4; ++k) line.emplace_back(rv[l][k], 0);
        std::vector<arr::cld> full = ref::dft(line, -1);
        full.resize(3);
        EXPECT_LT(ref::rms_rel_error(c + l * far, 1, full), 1e-15) << "line " << l;
    }
    munmap(map, bytes);
}

}  // namespace

// One plan and one input line give the same output bits whatever call runs
// the line: vrex_one, any position of a batch (the lanes and what is left
// over), any stride and distance, in place with or without a scratch array,
// and the same for multi-dimensional plans. The first line of every case is
// also checked against the long-double reference, so that agreeing bits are
// right bits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "observe.h"
#include "reference.h"
#include "vrex.h"

namespace {

using cvec = std::vector<vrex_complex>;

constexpr int kLines = 9;  // two whole groups of four lanes, and one left over

// Where a line sits in a batch: element k of transform t at t*dist + k*stride
// from the first element of transform 0 (strides may be negative).
struct layout {
    int howmany, stride, dist;
};

const char *direction_name(int dir) { return dir < 0 ? "forward" : "backward"; }

// Index of the first element of got (at stride) whose bits differ from
// want[k], or -1.
int first_difference(const vrex_complex *got, std::ptrdiff_t stride, const vrex_complex *want,
                     int n) {
    for (int k = 0; k < n; ++k)
        if (std::memcmp(&got[k * stride], &want[k], sizeof(vrex_complex)) != 0) return k;
    return -1;
}

// The lines of a layout in one array, line t at position t.
struct batch {
    layout l;
    int n;
    cvec data;
    std::ptrdiff_t base = 0;  // where transform 0 starts

    batch(const std::vector<cvec> &lines, int n_, const layout &l_) : l(l_), n(n_) {
        const std::ptrdiff_t last_line = static_cast<std::ptrdiff_t>(l.howmany - 1) * l.dist;
        const std::ptrdiff_t last_elem = static_cast<std::ptrdiff_t>(n - 1) * l.stride;
        const std::ptrdiff_t lo =
            std::min<std::ptrdiff_t>(0, last_line) + std::min<std::ptrdiff_t>(0, last_elem);
        const std::ptrdiff_t hi =
            std::max<std::ptrdiff_t>(0, last_line) + std::max<std::ptrdiff_t>(0, last_elem);
        base = -lo;
        data.assign(static_cast<size_t>(hi - lo + 1), vrex_complex{0, 0});
        for (int t = 0; t < l.howmany; ++t)
            for (int k = 0; k < n; ++k)
                line(t)[static_cast<std::ptrdiff_t>(k) * l.stride] = lines[t][k];
    }
    vrex_complex *line(int t) {
        return data.data() + base + static_cast<std::ptrdiff_t>(t) * l.dist;
    }

    // Checks position t against want[t], for every t.
    void expect_bits(const char *what, const std::string &label, const std::vector<cvec> &want) {
        for (int t = 0; t < l.howmany; ++t) {
            const int k = first_difference(line(t), l.stride, want[t].data(), n);
            EXPECT_EQ(k, -1) << label << ": " << what << " (howmany " << l.howmany << ", stride "
                             << l.stride << ", distance " << l.dist << "), position " << t
                             << " differs from the single transform from element " << k;
            if (k >= 0) return;  // one message per batch
        }
    }
};

std::vector<cvec> random_lines(int n, int count, unsigned seed) {
    std::vector<cvec> lines;
    for (int t = 0; t < count; ++t) lines.push_back(ref::random_signal(n, seed * 31u + t));
    return lines;
}

double tolerance(int n) { return 2e-15 * std::max(1.0, std::log2(static_cast<double>(n))); }

// The out-of-place plan and the in-place plan of one size, direction and
// planning mode, on kLines distinct lines.
void expect_same_bits_1d(int n, int dir, int flags) {
    const std::string label = "n=" + std::to_string(n) + " " + direction_name(dir) +
                              (flags & VREX_BY_MEASUREMENT ? " measured" : " estimated");
    const std::vector<cvec> lines =
        random_lines(n, kLines, static_cast<unsigned>(n * 2 + (dir > 0)));

    // Out of place: vrex_one of each line is what every batch must give.
    vrex_plan plan = vrex_create_plan(n, dir, flags);
    ASSERT_NE(plan, nullptr) << label;
    std::vector<cvec> single(kLines, cvec(n));
    for (int t = 0; t < kLines; ++t) {
        cvec x = lines[t];
        vrex_one(plan, x.data(), single[t].data());
    }
    const std::vector<ref::cld> want = ref::fft(ref::to_ld(lines[0].data(), n), dir);
    EXPECT_LE(ref::rms_rel_error(single[0].data(), 1, want), tolerance(n)) << label;
    // Contiguous lines; lines interleaved element by element; a mix of the two.
    const layout contiguous{kLines, 1, n}, interleaved{kLines, kLines, 1};
    for (const auto &[from, to] :
         {std::pair{contiguous, contiguous}, std::pair{interleaved, interleaved},
          std::pair{interleaved, contiguous}}) {
        batch x(lines, n, from), y(lines, n, to);
        vrex(plan, kLines, x.line(0), from.stride, from.dist, y.line(0), to.stride, to.dist);
        y.expect_bits("out of place", label, single);
    }
    vrex_destroy_plan(plan);

    // In place: vrex_one without scratch is what every other call must give.
    plan = vrex_create_plan(n, dir, flags | VREX_SAME_ARRAY);
    ASSERT_NE(plan, nullptr) << label;
    cvec scratch(n);
    for (int t = 0; t < kLines; ++t) {
        single[t] = lines[t];
        vrex_one(plan, single[t].data(), nullptr);
        cvec x = lines[t];
        vrex_one(plan, x.data(), scratch.data());
        const int k = first_difference(x.data(), 1, single[t].data(), n);
        EXPECT_EQ(k, -1) << label << ": in place with scratch, line " << t
                         << " differs from element " << k;
    }
    EXPECT_LE(ref::rms_rel_error(single[0].data(), 1, want), tolerance(n)) << label << " in place";
    // Lines one after another, three or nine interleaved, each line backwards.
    const layout reversed{kLines, -1, n};
    for (const layout &l : {contiguous, layout{3, 3, 1}, interleaved, reversed})
        for (vrex_complex *s : {static_cast<vrex_complex *>(nullptr), scratch.data()}) {
            batch x(lines, n, l);
            vrex(plan, l.howmany, x.line(0), l.stride, l.dist, s, 1, 0);
            x.expect_bits(s ? "in place with scratch" : "in place", label, single);
        }
    vrex_destroy_plan(plan);
}

TEST(SameBits, EstimatedPlansOfEverySizeUpTo1100) {
    for (int n = 1; n <= 1100; ++n)
        for (int dir : {VREX_DIR_FORWARD, VREX_DIR_BACKWARD}) expect_same_bits_1d(n, dir, 0);
}

// Powers beyond the packed buffer and the caches (2^18 and up gather their
// sub-transforms), odd composites, Rader sizes.
TEST(SameBits, EstimatedPlansOfLargeSizes) {
    for (int n : {2048, 4096, 8192, 65536, 1 << 18, 1 << 20, 2187, 15625, 2310, 1009, 10007, 65537})
        for (int dir : {VREX_DIR_FORWARD, VREX_DIR_BACKWARD}) expect_same_bits_1d(n, dir, 0);
}

// Plans made by measurement take other shapes than the estimate's (other
// radices, other chains, in place and out of place apart). This wisdom was
// written by planning these sizes once with VREX_BY_MEASUREMENT |
// VREX_CONSULT_WISDOM, both directions, in and out of place, so that the
// test times nothing.
constexpr char kMeasuredWisdom[] =
    "(VREX-2.1.3 (4096 537 1 0 1 1 1 99 0) (4096 529 1 0 1 1 1 99 0) "
    "(4096 537 -1 0 1 1 1 176 0) (4096 529 -1 0 1 1 1 44 0) (2048 529 -1 0 1 1 1 88 0) "
    "(2310 537 1 0 1 1 1 77 0) (770 537 1 0 1 1 1 121 0) (154 537 1 0 1 1 1 165 0) "
    "(22 537 1 0 1 1 1 55 0) (11 537 1 0 1 1 0 254 0) (2310 529 1 0 1 1 1 121 0) "
    "(462 529 1 0 1 1 1 165 0) (66 529 1 0 1 1 1 143 0) (11 529 1 0 1 1 0 254 0) "
    "(2310 537 -1 0 1 1 1 110 0) (462 537 -1 0 1 1 1 154 0) (66 537 -1 0 1 1 1 132 0) "
    "(11 537 -1 0 1 1 0 243 0) (2310 529 -1 0 1 1 1 132 0) (385 529 -1 0 1 1 1 110 0) "
    "(77 529 -1 0 1 1 1 154 0) (11 529 -1 0 1 1 0 243 0) (1024 537 1 0 1 1 1 99 0) "
    "(256 537 1 0 1 1 1 55 0) (128 537 1 0 1 1 1 99 0) (32 537 1 0 1 1 1 99 0) "
    "(1024 529 1 0 1 1 1 99 0) (256 529 1 0 1 1 1 99 0) (64 529 1 0 1 1 1 187 0) "
    "(1024 537 -1 0 1 1 1 88 0) (512 537 -1 0 1 1 1 88 0) (256 537 -1 0 1 1 1 88 0) "
    "(128 537 -1 0 1 1 1 88 0) (64 537 -1 0 1 1 1 176 0) (32 537 -1 0 1 1 1 88 0) "
    "(1024 529 -1 0 1 1 1 88 0) (512 529 -1 0 1 1 1 88 0) (256 529 -1 0 1 1 1 88 0) "
    "(128 529 -1 0 1 1 1 88 0) (64 529 -1 0 1 1 1 88 0) (32 529 -1 0 1 1 1 176 0) "
    "(16 529 -1 0 1 1 0 353 0) (1000 537 1 0 1 1 1 99 0) (8 537 1 0 1 1 0 188 0) "
    "(250 537 1 0 1 1 1 121 0) (50 537 1 0 1 1 1 121 0) (1000 529 1 0 1 1 1 99 0) "
    "(8 529 1 0 1 1 0 188 0) (250 529 1 0 1 1 1 55 0) (125 529 1 0 1 1 1 121 0) "
    "(25 529 1 0 1 1 1 121 0) (1000 537 -1 0 1 1 1 88 0) (8 537 -1 0 1 1 0 177 0) "
    "(250 537 -1 0 1 1 1 110 0) (50 537 -1 0 1 1 1 110 0) (1000 529 -1 0 1 1 1 176 0) "
    "(125 529 -1 0 1 1 1 110 0) (25 529 -1 0 1 1 1 110 0) (243 537 1 0 1 1 1 209 0) "
    "(27 537 1 0 1 1 1 77 0) (9 537 1 0 1 1 0 210 0) (243 529 1 0 1 1 1 209 0) "
    "(27 529 1 0 1 1 1 77 0) (9 529 1 0 1 1 0 210 0) (243 537 -1 0 1 1 1 198 0) "
    "(27 537 -1 0 1 1 1 66 0) (9 537 -1 0 1 1 0 199 0) (243 529 -1 0 1 1 1 198 0) "
    "(27 529 -1 0 1 1 1 66 0) (9 529 -1 0 1 1 0 199 0) (60 537 1 0 1 1 1 121 0) "
    "(10 537 1 0 1 1 0 232 0) (60 529 1 0 1 1 1 121 0) (5 529 1 0 1 1 0 122 0) "
    "(60 537 -1 0 1 1 1 110 0) (10 537 -1 0 1 1 0 221 0) (60 529 -1 0 1 1 1 132 0) "
    "(10 529 -1 0 1 1 0 221 0) (5 529 -1 0 1 1 0 111 0) (12 537 1 0 1 1 0 276 0) "
    "(12 529 1 0 1 1 0 276 0) (12 537 -1 0 1 1 0 265 0) (4 529 -1 0 1 1 0 89 0))";

class SameBitsFromWisdom : public FreshWisdom {};

TEST_F(SameBitsFromWisdom, MeasuredPlansOnEveryPath) {
    ASSERT_EQ(vrex_import_wisdom_from_string(kMeasuredWisdom), 0);
    const size_t entries = store_contents().size();
    for (int n : {60, 243, 1000, 1024, 2310, 4096})
        for (int dir : {VREX_DIR_FORWARD, VREX_DIR_BACKWARD})
            expect_same_bits_1d(n, dir, VREX_BY_MEASUREMENT | VREX_CONSULT_WISDOM);
    EXPECT_EQ(store_contents().size(), entries)
        << "a plan was measured instead of read from wisdom";
}

// Multi-dimensional plans: a batch of five, contiguous or interleaved,
// against vrexnd_one of each transform. The last two shapes have rows of
// 4 KiB or more, so that their first dimension runs as blocks of columns,
// with a short last block and, at odd extents, columns left over from the
// vector lanes.
TEST(SameBits, MultiDimensionalBatchesMatchSingleTransforms) {
    constexpr int kCount = 5;
    const std::vector<std::vector<int>> shapes = {{8, 12},   {64, 36},  {5, 7, 9},  {3, 16, 20},
                                                  {2, 1024}, {40, 260}, {45, 5, 61}};
    for (const auto &shape : shapes)
        for (int flags : {0, VREX_ND_BUFFERED, VREX_SAME_ARRAY, VREX_SAME_ARRAY | VREX_ND_BUFFERED})
            for (int dir : {VREX_DIR_FORWARD, VREX_DIR_BACKWARD}) {
                int total = 1;
                std::string label = "shape";
                for (int d : shape) {
                    total *= d;
                    label += " " + std::to_string(d);
                }
                label += std::string(" ") + direction_name(dir) +
                         (flags & VREX_ND_BUFFERED ? " buffered" : "") +
                         (flags & VREX_SAME_ARRAY ? " in place" : "");
                const bool in_place = flags & VREX_SAME_ARRAY;
                vrexnd_plan plan =
                    vrexnd_create_plan(static_cast<int>(shape.size()), shape.data(), dir, flags);
                ASSERT_NE(plan, nullptr) << label;
                const std::vector<cvec> lines =
                    random_lines(total, kCount, static_cast<unsigned>(total + dir + flags));
                std::vector<cvec> single(kCount, cvec(total));
                for (int t = 0; t < kCount; ++t) {
                    cvec x = lines[t];
                    vrexnd_one(plan, x.data(), single[t].data());
                    if (in_place) single[t] = x;
                }
                EXPECT_LE(ref::rms_rel_error(
                              single[0].data(), 1,
                              ref::separable(ref::to_ld(lines[0].data(), total), shape, dir)),
                          tolerance(total))
                    << label;
                for (const layout &l : {layout{kCount, 1, total}, layout{kCount, kCount, 1}}) {
                    batch x(lines, total, l), y(lines, total, l);
                    vrexnd(plan, kCount, x.line(0), l.stride, l.dist, y.line(0), l.stride, l.dist);
                    (in_place ? x : y)
                        .expect_bits(in_place ? "in place" : "out of place", label, single);
                }
                vrexnd_destroy_plan(plan);
            }
}

}  // namespace

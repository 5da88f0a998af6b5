// Results of c2c, r2c and c2r against the long-double reference: a table of
// shapes of ranks 1 to 4 (extents 1, 2, odd, even, prime) with every ordered
// list of axes for ranks up to 3, in every layout (dense through NULL
// strides, column-major, gaps, negative strides, in place). The buffers hold
// a NaN sentinel wherever the arrays own nothing: a read of a gap spoils the
// result, a write outside the output is seen in the buffer, and the input of
// an out-of-place call must keep every bit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <numeric>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "array_case.h"
#include "vrex_array.h"

namespace {

using arr::cld;
using arr::layout;
using arr::shape_t;

enum class op { forward, backward, r2c, c2r };

struct problem {
    op what;
    shape_t shape;  // the real shape for r2c and c2r
    std::vector<int> axes;
    layout in_layout, out_layout;
    bool in_place;
    double scale;
    int nthreads;
};

std::string describe(const problem &p) {
    std::ostringstream s;
    const char *ops[] = {"c2c forward", "c2c backward", "r2c", "c2r"};
    s << ops[static_cast<int>(p.what)] << " shape";
    for (auto e : p.shape) s << ' ' << e;
    s << " axes";
    for (int a : p.axes) s << ' ' << a;
    s << " in " << arr::name(p.in_layout) << " out " << arr::name(p.out_layout)
      << (p.in_place ? " in place" : "") << " scale " << p.scale << " threads " << p.nthreads;
    return s.str();
}

// Runs one problem; returns an empty string or what went wrong.
std::string run(const problem &p) {
    const int a = p.axes.back();
    shape_t half = p.shape;
    if (p.what == op::r2c || p.what == op::c2r) half[a] = p.shape[a] / 2 + 1;
    const int rank = static_cast<int>(p.shape.size()), naxes = static_cast<int>(p.axes.size());
    const unsigned seed = static_cast<unsigned>(p.shape.size() * 131 + p.axes.size());

    arr::strided<vrex_complex> cin, cout;
    arr::strided<double> rin, rout;
    std::vector<cld> want, got;
    int status = 0;
    std::vector<double> input_before;
    std::vector<bool> output_owned, input_owned;
    const double *out_base;
    std::size_t out_total;

    if (p.what == op::forward || p.what == op::backward) {
        const int dir = p.what == op::forward ? VREX_DIR_FORWARD : VREX_DIR_BACKWARD;
        arr::place(cin, p.shape, p.in_layout);
        arr::fill_random(cin, seed);
        want = arr::c2c(arr::contents(cin), p.shape, p.axes, dir, p.scale);
        arr::strided<vrex_complex> *o = &cout;
        if (p.in_place)
            o = &cin;
        else
            arr::place(cout, p.shape, p.out_layout);
        input_before = cin.snapshot();
        output_owned = o->owned();
        status = vrex_array_c2c(rank, p.shape.data(), cin.data(), cin.strides_arg(), o->data(),
                                p.in_place ? cin.strides_arg() : cout.strides_arg(), naxes,
                                p.axes.data(), dir, p.scale, 0, p.nthreads);
        got = arr::contents(*o);
        out_base = o->base;
        out_total = o->total;
    } else if (p.what == op::r2c) {
        if (p.in_place) {
            const bool null = p.out_layout == layout::dense_null;
            cout.place(half, null ? arr::strides_for(layout::dense_null, half)
                                  : arr::padded_complex_strides(half, a));
            rin.view(cout, p.shape, arr::real_inside(cout.strides, a));
            rin.null_strides = cout.null_strides = null;
        } else {
            arr::place(rin, p.shape, p.in_layout);
            arr::place(cout, half, p.out_layout);
        }
        arr::fill_random(rin, seed);
        want = arr::r2c(arr::contents(rin), p.shape, p.axes, p.scale);
        input_before = rin.snapshot();
        output_owned = cout.owned();
        status = vrex_array_r2c(rank, p.shape.data(), rin.data(), rin.strides_arg(), cout.data(),
                                cout.strides_arg(), naxes, p.axes.data(), p.scale, 0, p.nthreads);
        got = arr::contents(cout);
        out_base = cout.base;
        out_total = cout.total;
    } else {
        if (p.in_place) {
            const bool null = p.in_layout == layout::dense_null;
            cin.place(half, null ? arr::strides_for(layout::dense_null, half)
                                 : arr::padded_complex_strides(half, a));
            rout.view(cin, p.shape, arr::real_inside(cin.strides, a));
            rout.null_strides = cin.null_strides = null;
        } else {
            arr::place(cin, half, p.in_layout);
            arr::place(rout, p.shape, p.out_layout);
        }
        arr::fill_random(cin, seed);
        want = arr::c2r(arr::contents(cin), p.shape, p.axes, p.scale);
        input_before = cin.snapshot();
        // In place the whole complex array is the call's to overwrite.
        output_owned = p.in_place ? cin.owned() : rout.owned();
        status = vrex_array_c2r(rank, p.shape.data(), cin.data(), cin.strides_arg(), rout.data(),
                                rout.strides_arg(), naxes, p.axes.data(), p.scale, 0, p.nthreads);
        got = arr::contents(rout);
        out_base = rout.base;
        out_total = rout.total;
    }

    std::ostringstream fault;
    if (status != 0) return "returned " + std::to_string(status);
    const double err = arr::error(got, want);
    if (!(err < 1e-13)) fault << "rms error " << err << "; ";
    for (std::size_t k = 0; k < out_total; ++k)
        if (!output_owned[k] && !arr::is_sentinel(out_base[k])) {
            fault << "wrote outside the output at double " << k << "; ";
            break;
        }
    if (!p.in_place) {
        const double *now = p.what == op::r2c ? rin.base : cin.base;
        if (std::memcmp(now, input_before.data(), input_before.size() * sizeof(double)) != 0)
            fault << "modified the input; ";
    }
    return fault.str();
}

// Every ordered list of distinct axes of a rank.
std::vector<std::vector<int>> ordered_axes(int rank) {
    std::vector<std::vector<int>> all;
    for (int mask = 1; mask < (1 << rank); ++mask) {
        std::vector<int> axes;
        for (int i = 0; i < rank; ++i)
            if (mask & (1 << i)) axes.push_back(i);
        do {
            all.push_back(axes);
        } while (std::next_permutation(axes.begin(), axes.end()));
    }
    return all;
}

struct placement {
    layout in, out;
    bool in_place;
};

// Placements for each kind of call. In-place real transforms: the padded
// layout through NULL strides (last listed axis last) or explicit strides.
std::vector<placement> placements(op what, bool real_axis_last) {
    std::vector<placement> p = {{layout::dense_null, layout::dense_null, false},
                                {layout::column_major, layout::gaps, false},
                                {layout::negative, layout::negative, false},
                                {layout::gaps, layout::column_major, false}};
    if (what == op::forward || what == op::backward) {
        p.push_back({layout::dense_null, layout::dense_null, true});
        p.push_back({layout::negative, layout::negative, true});
    } else {
        if (real_axis_last) p.push_back({layout::dense_null, layout::dense_null, true});
        p.push_back({layout::padded, layout::padded, true});
    }
    return p;
}

const std::vector<shape_t> small_shapes = {
    {1},    {2},    {5},    {12},      {13},      {1, 1},    {2, 3},       {4, 4},
    {3, 7}, {1, 6}, {6, 1}, {2, 3, 4}, {3, 1, 5}, {5, 2, 2}, {2, 3, 1, 4}, {3, 2, 2, 3}};

const std::vector<std::vector<int>> rank4_axes = {
    {3}, {0, 2}, {3, 1, 0}, {0, 1, 2, 3}, {2, 0, 3, 1}};

class SmallShapes : public ::testing::TestWithParam<op> {};

TEST_P(SmallShapes, MatchTheReferenceInEveryLayout) {
    const op what = GetParam();
    int failures = 0, cases = 0;
    for (const shape_t &shape : small_shapes) {
        const int rank = static_cast<int>(shape.size());
        for (const auto &axes : rank <= 3 ? ordered_axes(rank) : rank4_axes)
            for (const placement &pl : placements(what, axes.back() == rank - 1)) {
                const double scale = (cases % 3 == 0) ? 0.25 : 1.0;
                const problem p{what, shape, axes, pl.in, pl.out, pl.in_place, scale, 1};
                ++cases;
                const std::string fault = run(p);
                if (!fault.empty() && ++failures <= 10)
                    ADD_FAILURE() << describe(p) << ": " << fault;
            }
    }
    EXPECT_EQ(failures, 0) << "of " << cases << " cases";
}

INSTANTIATE_TEST_SUITE_P(Kinds, SmallShapes,
                         ::testing::Values(op::forward, op::backward, op::r2c, op::c2r));

// Longer lines (several blocks of lines per pass, real lines of even, odd
// and prime length, sizes that the core splits into several factors) and
// several threads.
TEST(LargerShapes, MatchTheReference) {
    struct row {
        shape_t shape;
        std::vector<int> axes;
    };
    const std::vector<row> rows = {
        {{64}, {0}},
        {{1000}, {0}},
        {{4096}, {0}},
        {{10007}, {0}},
        {{65536}, {0}},
        {{48, 40}, {0, 1}},
        {{40, 48}, {1, 0}},
        {{17, 12, 10}, {0, 1, 2}},
        {{17, 12, 10}, {2, 0}},
        {{300, 64}, {1}},
        {{64, 300}, {0}},
        {{512, 256}, {0, 1}},   // beyond the size whose passes share slabs
        {{3, 1024}, {1}},       // lines kept apart in the buffers, complex and halved real
        {{2048, 3}, {0}},       // long strided lines gathered
        {{2048, 256}, {0, 1}},  // columns in place through the core, with its scratch
        {{6, 7, 8, 9}, {1, 3}}};
    for (const row &r : rows)
        for (op what : {op::forward, op::backward, op::r2c, op::c2r})
            for (int threads : {1, 4}) {
                const layout l = threads == 1 ? layout::dense_null : layout::negative;
                const problem p{what, r.shape, r.axes, l, layout::gaps, false, 0.5, threads};
                const std::string fault = run(p);
                EXPECT_TRUE(fault.empty()) << describe(p) << ": " << fault;
                if (what == op::r2c || what == op::c2r) {
                    const bool last = r.axes.back() == static_cast<int>(r.shape.size()) - 1;
                    const problem q{what,
                                    r.shape,
                                    r.axes,
                                    last ? layout::dense_null : layout::padded,
                                    last ? layout::dense_null : layout::padded,
                                    true,
                                    1.0,
                                    threads};
                    const std::string f2 = run(q);
                    EXPECT_TRUE(f2.empty()) << describe(q) << ": " << f2;
                }
            }
}

// Outputs of 16 MiB and more written from another array, whose slabs are
// computed in a buffer and then stored past the caches: dense rows, and rows
// with gaps or negative steps (stored element by element), slabs along the
// first axes or the last ones, scaled, on several threads.
TEST(LargeSlabs, MatchTheReference) {
    const layout dense = layout::dense_null;
    const std::vector<problem> rows = {
        {op::forward, {64, 128, 130}, {0, 1, 2}, dense, dense, false, 1.0, 1},
        {op::backward, {64, 128, 130}, {2, 1, 0}, layout::negative, layout::gaps, false, 0.5, 3},
        {op::r2c, {64, 128, 256}, {0, 1, 2}, dense, dense, false, 0.25, 4},
        {op::r2c, {64, 128, 256}, {1, 2}, layout::gaps, layout::negative, false, 1.0, 2}};
    for (const problem &p : rows) {
        const std::string fault = run(p);
        EXPECT_TRUE(fault.empty()) << describe(p) << ": " << fault;
    }
}

// Long complex lines, which are split into two passes of shorter
// transforms with a twiddle step between: powers of two and a composite
// split unevenly, an odd split, strides, in place, scale, threads.
TEST(LongLines, MatchTheReference) {
    const std::vector<problem> rows = {
        {op::forward, {1 << 18}, {0}, layout::dense_null, layout::dense_null, false, 1.0, 1},
        {op::backward, {1 << 18}, {0}, layout::dense_null, layout::dense_null, true, 0.5, 4},
        {op::forward, {270000}, {0}, layout::negative, layout::gaps, false, 0.25, 3},
        {op::backward, {1 << 19}, {0}, layout::gaps, layout::negative, false, 1.0, 0},
        // Real lines whose half is split the same way.
        {op::r2c, {1 << 19}, {0}, layout::dense_null, layout::dense_null, false, 1.0, 1},
        {op::r2c, {1 << 19}, {0}, layout::dense_null, layout::dense_null, true, 0.5, 4},
        {op::r2c, {540000}, {0}, layout::negative, layout::gaps, false, 1.0, 2},
        // A half of 5^8 splits as 625 x 625: rows without a middle row of
        // their own, paired with their mirrors as the output is written.
        {op::r2c, {781250}, {0}, layout::dense_null, layout::dense_null, true, 0.5, 3},
        {op::c2r, {1 << 19}, {0}, layout::gaps, layout::negative, false, 0.25, 3},
        {op::c2r, {1 << 19}, {0}, layout::padded, layout::padded, true, 1.0, 0},
        {op::c2r, {540000}, {0}, layout::dense_null, layout::dense_null, false, 1.0, 1}};
    for (const problem &p : rows) {
        const std::string fault = run(p);
        EXPECT_TRUE(fault.empty()) << describe(p) << ": " << fault;
    }
}

// Columns (lines side by side whose elements lie far apart) go through
// blocks of adjacent columns: lines up to 1024 points in the layout of their
// rows, longer ones transposed into contiguous lines. Widths that leave a
// narrower last block or are narrower than one block, rows padded off whole
// cache lines, several rows of blocks, the split of a long line (its first
// pass is one of columns), in place, scale and threads; the input keeps its
// bits and nothing outside the output is written.
TEST(ColumnBlocks, MatchTheReference) {
    struct row {
        shape_t shape;
        std::vector<int> axes;
        std::ptrdiff_t pad;  // elements after each row of the last axis
        bool in_place;
        double scale;
        int nthreads;
        int dir;
    };
    const int f = VREX_DIR_FORWARD, b = VREX_DIR_BACKWARD;
    const std::vector<row> rows = {
        {{1024, 70}, {0}, 0, false, 1.0, 1, f},      // rows layout, 16 + 16 + ... + 6
        {{1024, 70}, {0}, 3, true, 0.5, 3, b},       // rows off cache lines, in place
        {{100, 66}, {0, 1}, 0, false, 0.25, 1, f},   // 32 + 32 + 2
        {{1025, 68}, {0}, 1, false, 1.0, 2, b},      // transposed, odd length
        {{1100, 64}, {1, 0}, 0, true, 2.0, 1, f},    // transposed, in place
        {{80, 3, 65}, {0, 2}, 5, false, 1.0, 4, f},  // three rows of blocks per column line
        {{3, 96, 80}, {1}, 0, true, 1.0, 2, b},      // the middle axis of a stack
        {{1 << 18}, {0}, 0, false, 1.0, 1, f},       // split: its first pass is of columns
        // Passes of 16 MiB and more, on rows not aligned for stores past
        // the caches (see AlignedLargePasses): transposed, tiles and their
        // edges; in place with rows off cache lines; the rows' layout.
        {{1030, 1030}, {0}, 0, false, 1.0, 3, f},
        {{1030, 1030}, {0, 1}, 1, true, 0.5, 2, b},
        {{1024, 1030}, {1, 0}, 0, false, 2.0, 1, f},
    };
    for (const row &r : rows) {
        const int rank = static_cast<int>(r.shape.size());
        shape_t st(r.shape.size());
        std::ptrdiff_t s = 1;
        for (int i = rank - 1; i >= 0; --i) {
            st[i] = s;
            s = s * r.shape[i] + (i == rank - 1 ? r.pad : 0);
        }
        arr::strided<vrex_complex> in, out;
        in.place(r.shape, st);
        arr::fill_random(in, 7);
        const std::vector<cld> want = arr::c2c(arr::contents(in), r.shape, r.axes, r.dir, r.scale);
        arr::strided<vrex_complex> *o = r.in_place ? &in : &out;
        if (!r.in_place) out.place(r.shape, st);
        const std::vector<double> before = in.snapshot();
        const std::vector<bool> owned = o->owned();
        std::ostringstream what;
        what << "shape";
        for (auto e : r.shape) what << ' ' << e;
        what << " pad " << r.pad << (r.in_place ? " in place" : "") << " threads " << r.nthreads;
        ASSERT_EQ(vrex_array_c2c(rank, r.shape.data(), in.data(), in.strides.data(), o->data(),
                                 o->strides.data(), static_cast<int>(r.axes.size()), r.axes.data(),
                                 r.dir, r.scale, 0, r.nthreads),
                  0)
            << what.str();
        EXPECT_LT(arr::error(arr::contents(*o), want), 1e-13) << what.str();
        for (std::size_t k = 0; k < o->total; ++k)
            if (!owned[k]) {
                EXPECT_TRUE(arr::is_sentinel(o->base[k])) << what.str() << ": double " << k;
                break;
            }
        if (!r.in_place) {
            EXPECT_EQ(std::memcmp(in.base, before.data(), before.size() * sizeof(double)), 0)
                << what.str() << ": the input changed";
        }
    }
}

// Passes of 16 MiB and more write their rows past the caches where the
// arrays are aligned for it (to 64 bytes, rows a multiple of 64 bytes long):
// the transposed blocks' tiles with the edge rows of a length off multiples
// of 4, in and out of place, the rows' layout and long rows, with a scale;
// the same bits at every thread count.
TEST(ColumnBlocks, AlignedLargePassesMatchTheReference) {
    struct row {
        shape_t shape;
        std::vector<int> axes;
        bool in_place;
        double scale;
        int dir;
    };
    const std::vector<row> rows = {
        {{1030, 1032}, {0}, false, 1.0, VREX_DIR_FORWARD},
        {{1030, 1032}, {1, 0}, true, 0.5, VREX_DIR_BACKWARD},
        {{1024, 1036}, {0}, false, 2.0, VREX_DIR_FORWARD},
    };
    for (const row &r : rows) {
        const std::size_t n = static_cast<std::size_t>(arr::count(r.shape));
        const std::size_t bytes = n * sizeof(vrex_complex);
        std::unique_ptr<vrex_complex, decltype(&std::free)> in(
            static_cast<vrex_complex *>(std::aligned_alloc(64, bytes)), &std::free),
            out(static_cast<vrex_complex *>(std::aligned_alloc(64, bytes)), &std::free),
            again(static_cast<vrex_complex *>(std::aligned_alloc(64, bytes)), &std::free);
        ASSERT_TRUE(in && out && again);
        std::mt19937 gen(11);
        std::uniform_real_distribution<double> u(-1, 1);
        std::vector<cld> x(n);
        for (std::size_t k = 0; k < n; ++k) {
            in.get()[k] = vrex_complex{u(gen), u(gen)};
            x[k] = cld(in.get()[k].re, in.get()[k].im);
        }
        const std::vector<cld> want = arr::c2c(x, r.shape, r.axes, r.dir, r.scale);
        std::ostringstream what;
        what << "shape " << r.shape[0] << ' ' << r.shape[1] << (r.in_place ? " in place" : "");
        // One thread, then three on a fresh copy of the input.
        vrex_complex *results[2] = {out.get(), again.get()};
        for (int t = 0; t < 2; ++t) {
            vrex_complex *from = in.get();
            if (r.in_place) {
                std::memcpy(results[t], in.get(), bytes);
                from = results[t];
            }
            ASSERT_EQ(vrex_array_c2c(2, r.shape.data(), from, nullptr, results[t], nullptr,
                                     static_cast<int>(r.axes.size()), r.axes.data(), r.dir, r.scale,
                                     0, t == 0 ? 1 : 3),
                      0)
                << what.str();
        }
        std::vector<cld> got(n);
        for (std::size_t k = 0; k < n; ++k) got[k] = cld(out.get()[k].re, out.get()[k].im);
        EXPECT_LT(arr::error(got, want), 1e-13) << what.str();
        EXPECT_EQ(std::memcmp(out.get(), again.get(), bytes), 0) << what.str() << ": 3 threads";
    }
}

}  // namespace

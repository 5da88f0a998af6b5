// The real-to-real transforms (DCT I-IV, DST I-IV, DHT) against their
// defining sums in long double: every kind for n = 1 ... 40, primes and
// powers of two up to 2^16; round trips through the inverse kinds; ranks 1
// to 3 with a kind of its own on each axis, in every layout, in place, with
// threads; the bits for every thread count; refusals; the C++ interface.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "array_case.h"
#include "r2r_reference.h"
#include "vrex_array.h"

namespace {

using arr::layout;
using arr::shape_t;
using r2r_ref::ld;

// The order matters to the array tests, which pick kinds from here by position modulo 9, so a kind
// added to the table needs that modulus changed too.
const int all_kinds[] = {VREX_DCT1, VREX_DCT2, VREX_DCT3, VREX_DCT4, VREX_DST1,
                         VREX_DST2, VREX_DST3, VREX_DST4, VREX_DHT};
// The table is indexed by the constant's own value, so it relies on the kinds being numbered 1 to
// 9 in this order. Anything outside that range gives "?" instead of reading past the table.
const char *kind_name(int k) {
    static const char *names[] = {"?",     "DCT-I",  "DCT-II",  "DCT-III", "DCT-IV",
                                  "DST-I", "DST-II", "DST-III", "DST-IV",  "DHT"};
    return k >= 1 && k <= 9 ? names[k] : "?";
}

// The generator is seeded from the argument alone, so the same n and seed give the same line again
// and a failure can be repeated.
std::vector<double> random_line(std::size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> u(-1, 1);
    std::vector<double> x(n);
    for (auto &v : x) v = u(gen);
    return x;
}

// rms relative error of `got` at the outputs `at` against the direct sums.
double line_error(int kind, const std::vector<double> &x, const std::vector<double> &got,
                  const std::vector<long long> &at) {
    // The input is widened first so that the reference sums run in long double throughout. The
    // angles depend only on kind and length, so one object serves every output of the line.
    const std::vector<ld> xl(x.begin(), x.end());
    const r2r_ref::angles t(r2r_ref::denominator(kind, static_cast<long long>(x.size())));
    ld num = 0, den = 0;
    for (long long k : at) {
        const ld want = r2r_ref::output(kind, xl, k, t);
        // k indexes `got` directly, so every entry of `at` must lie in 0 ... n - 1. The difference
        // is taken in long double because `want` is one.
        num += (got[k] - want) * (got[k] - want);
        den += want * want;
    }
    // When every reference value is zero there is nothing to divide by, and the absolute error is
    // returned instead.
    return static_cast<double>(den == 0 ? sqrtl(num) : sqrtl(num / den));
}

// Transforms one contiguous line. The by-value parameters n and kind double as the one-element
// shape and kinds arrays, so their addresses are valid only until the call returns.
int r2r_line(int kind, std::ptrdiff_t n, const double *in, double *out, double scale = 1.0,
             int flags = 0, int threads = 1) {
    const int axis = 0;
    return vrex_array_r2r(1, &n, in, nullptr, out, nullptr, 1, &axis, &kind, scale, flags, threads);
}

// Every kind and length against the defining sums; beyond 2048 points a
// spread of 97 outputs (both ends included) is checked.
TEST(RealToReal, EveryKindAndLengthMatchesTheDefinition) {
    std::vector<long long> lengths;
    for (long long n = 1; n <= 40; ++n) lengths.push_back(n);
    for (long long n : {61, 97, 211, 1009, 4099, 10007, 65537}) lengths.push_back(n);
    // Multiplying by 4 visits only the even powers of two, 2^6, 2^8 ... 2^16. The 2^15 appended
    // below adds a long odd power.
    for (long long n = 64; n <= 65536; n *= 4) lengths.push_back(n);
    lengths.push_back(65536 / 2);
    int failures = 0;
    for (int kind : all_kinds)
        for (long long n : lengths) {
            // A DCT-I of one point is refused by the library, so it has no result to compare.
            if (kind == VREX_DCT1 && n < 2) continue;
            const std::vector<double> x = random_line(static_cast<std::size_t>(n), 11);
            std::vector<double> y(x.size(), 0.0);
            ASSERT_EQ(r2r_line(kind, n, x.data(), y.data()), 0) << kind_name(kind) << " n " << n;
            std::vector<long long> at;
            if (n <= 2048) {
                for (long long k = 0; k < n; ++k) at.push_back(k);
            } else {
                // The offset of -1, 0 or +1 keeps the samples off a regular grid. For n = 4096, k
                // = 2 gives 8190 / 95 + 1 = 87. The first and last samples would fall outside the
                // line, at -1 and n, so the two assignments below must replace them before `at` is
                // used.
                for (long long k = 0; k < 96; ++k) at.push_back(k * (n - 1) / 95 + (k % 3) - 1);
                at.front() = 0;
                at.back() = n - 1;
            }
            // The bound runs from 1.6e-15 at n = 1 to 8e-15 at n = 65536. The comparison below is
            // negated so that a NaN error counts as a failure too. Failures beyond the tenth are
            // counted but not printed.
            const double err = line_error(kind, x, y, at);
            // Rounding grows with the logarithm of n.
            if (!(err < 4e-16 * (4 + std::log2(static_cast<double>(n)))) && ++failures <= 10)
                ADD_FAILURE() << kind_name(kind) << " n " << n << ": rms error " << err;
        }
    EXPECT_EQ(failures, 0);
}

// Each kind followed by its inverse kind gives the input times the known
// factor.
TEST(RealToReal, RoundTripsGiveTheInputTimesTheirFactor) {
    for (int kind : all_kinds)
        for (long long n : {2, 3, 8, 9, 30, 31, 128, 243, 1000}) {
            const std::vector<double> x = random_line(static_cast<std::size_t>(n), 5);
            std::vector<double> y(x.size()), z(x.size());
            // The factor belongs to the forward kind and its length. Its reciprocal goes in as the
            // scale of the second call, so z should equal x without any further division.
            const double f = r2r_ref::round_trip_factor(kind, n);
            ASSERT_EQ(r2r_line(kind, n, x.data(), y.data()), 0);
            ASSERT_EQ(r2r_line(r2r_ref::inverse_kind(kind), n, y.data(), z.data(), 1.0 / f), 0);
            double worst = 0;
            for (std::size_t k = 0; k < x.size(); ++k)
                worst = std::max(worst, std::fabs(z[k] - x[k]));
            // The bound is absolute, which suits inputs drawn from -1 to 1.
            EXPECT_LT(worst, 1e-14) << kind_name(kind) << " n " << n;
        }
}

// ---- Arrays --------------------------------------------------------------

struct problem {
    shape_t shape;
    // Paired by position: kinds[i] is applied along axes[i], whatever order the axes are listed
    // in.
    std::vector<int> axes, kinds;
    layout in_layout, out_layout;
    // When set, `run` uses in_layout for both sides and does not look at out_layout.
    bool in_place;
    double scale;
    int threads;
};

// Names a failing case well enough to rebuild it. Axes {0, 1} with DCT-I and DST-I print as
// "0:DCT-I 1:DST-I".
std::string describe(const problem &p) {
    std::ostringstream s;
    s << "shape";
    for (auto e : p.shape) s << ' ' << e;
    s << " axes/kinds";
    for (std::size_t i = 0; i < p.axes.size(); ++i)
        s << ' ' << p.axes[i] << ':' << kind_name(p.kinds[i]);
    s << " in " << arr::name(p.in_layout) << " out " << arr::name(p.out_layout)
      << (p.in_place ? " in place" : "") << " scale " << p.scale << " threads " << p.threads;
    return s.str();
}

// Runs one problem: the result against the reference, nothing written
// outside the output, the input of an out-of-place call untouched.
std::string run(const problem &p) {
    arr::strided<double> in, out;
    arr::place(in, p.shape, p.in_layout);
    arr::fill_random(in, static_cast<unsigned>(p.shape.size() * 7 + p.axes.size()));
    // `o` is the array that receives the result: the input itself in place, `out` otherwise. The
    // checks after the call go through it and so serve both cases.
    arr::strided<double> *o = &in;
    if (!p.in_place) {
        arr::place(out, p.shape, p.out_layout);
        o = &out;
    }
    // The input values and the reference must be taken before the call, because an in-place
    // transform overwrites them.
    std::vector<ld> x;
    for (const auto &c : arr::contents(in)) x.push_back(c.real());
    const std::vector<ld> want = r2r_ref::separable(x, p.shape, p.axes, p.kinds, p.scale);
    const std::vector<double> before = in.snapshot();
    // Marks which doubles of the storage belong to the output. The others are padding or gaps that
    // the call must leave alone.
    const std::vector<bool> owned = o->owned();
    // An in-place call passes the input's strides for both sides, since the same pointer with
    // differing strides is refused.
    const int status = vrex_array_r2r(
        static_cast<int>(p.shape.size()), p.shape.data(), in.data(), in.strides_arg(), o->data(),
        p.in_place ? in.strides_arg() : out.strides_arg(), static_cast<int>(p.axes.size()),
        p.axes.data(), p.kinds.data(), p.scale, 0, p.threads);
    if (status != 0) return "returned " + std::to_string(status);
    std::vector<arr::cld> got, wanted;
    for (const auto &c : arr::contents(*o)) got.push_back(c);
    for (ld v : want) wanted.push_back(arr::cld(v, 0));
    std::ostringstream fault;
    const double err = arr::error(got, wanted);
    if (!(err < 1e-14)) fault << "rms error " << err << "; ";
    // Each double the output does not own must still hold its sentinel. The first one that does
    // not is enough to report.
    for (std::size_t k = 0; k < o->total; ++k)
        if (!owned[k] && !arr::is_sentinel(o->base[k])) {
            fault << "wrote outside the output at double " << k << "; ";
            break;
        }
    // The whole storage is compared bit for bit, gaps included, not just the elements the
    // transform reads.
    if (!p.in_place && std::memcmp(in.base, before.data(), before.size() * sizeof(double)) != 0)
        fault << "modified the input; ";
    // An empty string means that every check passed; the callers test for that.
    return fault.str();
}

// Ranks 1 to 3, each listed axis with a kind of its own (the kinds cycle
// through all nine), in every layout and in place.
TEST(RealToReal, ArraysOfRankOneToThreeInEveryLayout) {
    struct row {
        shape_t shape;
        std::vector<int> axes;
    };
    // Among the rows are axes listed out of order, arrays with an axis left untransformed, and a
    // transformed extent of 1.
    const std::vector<row> rows = {
        {{7}, {0}},       {{16}, {0}},           {{5, 6}, {0, 1}},       {{6, 5}, {1}},
        {{4, 9}, {1, 0}}, {{1, 8}, {1, 0}},      {{3, 4, 5}, {0, 1, 2}}, {{3, 4, 5}, {2, 0}},
        {{6, 2, 7}, {1}}, {{5, 3, 4}, {1, 2, 0}}};
    const std::vector<std::pair<layout, layout>> layouts = {
        {layout::dense_null, layout::dense_null},
        {layout::column_major, layout::gaps},
        {layout::negative, layout::negative},
        {layout::gaps, layout::column_major}};
    int cases = 0, failures = 0;
    for (const row &r : rows)
        for (int shift = 0; shift < 9; ++shift) {
            std::vector<int> kinds;
            // Steps of 4 modulo 9 give up to three axes distinct kinds. Shift 7 picks entries 7, 2
            // and 6: DST-IV, DCT-III and DST-III. Over the nine shifts each axis meets every kind.
            for (std::size_t i = 0; i < r.axes.size(); ++i)
                kinds.push_back(all_kinds[(shift + 4 * i) % 9]);
            // Drops combinations that put a DCT-I on an extent of 1. Here that is shape {1, 8} at
            // shift 5, where the second listed axis, axis 0, gets entry 0.
            bool fits = true;
            for (std::size_t i = 0; i < r.axes.size(); ++i)
                fits = fits && (kinds[i] != VREX_DCT1 || r.shape[r.axes[i]] >= 2);
            if (!fits) continue;
            for (const auto &l : layouts)
                for (bool in_place : {false, true}) {
                    // One array can have only one layout, so just the pairs with equal sides also
                    // run in place.
                    if (in_place && l.first != l.second) continue;
                    // Scale and thread count follow the running case number with periods 3 and 4.
                    // These share no factor, so every pairing of the two values turns up within 12
                    // cases.
                    const problem p{r.shape,
                                    r.axes,
                                    kinds,
                                    l.first,
                                    l.second,
                                    in_place,
                                    cases % 3 == 0 ? 0.5 : 1.0,
                                    cases % 4 == 0 ? 3 : 1};
                    ++cases;
                    const std::string fault = run(p);
                    if (!fault.empty() && ++failures <= 10)
                        ADD_FAILURE() << describe(p) << ": " << fault;
                }
        }
    EXPECT_EQ(failures, 0) << "of " << cases << " cases";
}

// Larger arrays: several blocks of lines per pass, passes that share slabs
// and passes that do not, long strided lines, threads.
TEST(RealToReal, LargerArraysWithThreads) {
    // Kinds follow the listed order of the axes: in the 512 x 256 row the DHT runs along the
    // 256-point lines and the DST-I along the 512-point ones.
    const std::vector<problem> rows = {
        {{300, 64}, {1}, {VREX_DCT2}, layout::dense_null, layout::dense_null, false, 1.0, 4},
        {{64, 300}, {0}, {VREX_DST3}, layout::negative, layout::gaps, false, 0.25, 4},
        {{128, 96},
         {0, 1},
         {VREX_DCT4, VREX_DST4},
         layout::dense_null,
         layout::dense_null,
         true,
         1.0,
         4},
        {{2048, 3}, {0}, {VREX_DCT1}, layout::gaps, layout::dense_null, false, 1.0, 2},
        {{512, 256},
         {1, 0},
         {VREX_DHT, VREX_DST1},
         layout::dense_null,
         layout::column_major,
         false,
         1.0,
         8},
        {{17, 12, 10},
         {0, 1, 2},
         {VREX_DCT3, VREX_DST2, VREX_DCT2},
         layout::column_major,
         layout::column_major,
         true,
         2.0,
         3}};
    for (const problem &p : rows) {
        const std::string fault = run(p);
        EXPECT_TRUE(fault.empty()) << describe(p) << ": " << fault;
    }
}

// Compares with memcmp rather than a tolerance, so splitting the work among threads may not change
// even the last bit or the sign of a zero.
TEST(RealToReal, SameBitsForEveryThreadCount) {
    const shape_t shape = {96, 130};
    const int axes[] = {1, 0}, kinds[] = {VREX_DCT2, VREX_DST4};
    const std::vector<double> x = random_line(96 * 130, 3);
    std::vector<double> one(x.size()), many(x.size());
    ASSERT_EQ(vrex_array_r2r(2, shape.data(), x.data(), nullptr, one.data(), nullptr, 2, axes,
                             kinds, 1.0, 0, 1),
              0);
    // A thread count of 0 is a valid argument and is held to the same bits, while a negative one
    // is refused.
    for (int threads : {2, 5, 0}) {
        ASSERT_EQ(vrex_array_r2r(2, shape.data(), x.data(), nullptr, many.data(), nullptr, 2, axes,
                                 kinds, 1.0, 0, threads),
                  0);
        EXPECT_EQ(std::memcmp(one.data(), many.data(), one.size() * sizeof(double)), 0)
            << threads << " threads";
    }
}

// Planning by measurement consults and fills the one wisdom store, and
// gives the same transform.
TEST(RealToReal, MeasuredPlansAreTheTransform) {
    // Dropping kept plans first keeps a plan from an earlier test from standing in for the
    // measurement.
    vrex_array_forget_plans();
    const std::vector<double> x = random_line(40, 9);
    std::vector<double> y(40);
    ASSERT_EQ(
        r2r_line(VREX_DCT2, 40, x.data(), y.data(), 1.0, VREX_BY_MEASUREMENT | VREX_CONSULT_WISDOM),
        0);
    std::vector<long long> at(40);
    for (long long k = 0; k < 40; ++k) at[k] = k;
    EXPECT_LT(line_error(VREX_DCT2, x, y, at), 4e-15);
    char *text = vrex_array_export_wisdom();
    ASSERT_NE(text, nullptr);
    EXPECT_NE(std::string(text).find('('), std::string::npos) << text;
    vrex_free(text);
    vrex_array_forget_plans();
}

// Refused calls return -1 and write nothing.
TEST(RealToReal, Refusals) {
    // The -7 in y serves as a mark: any other value there afterwards shows that a call wrote to
    // it.
    std::vector<double> x(16, 1.0), y(16, -7.0);
    const std::ptrdiff_t one = 1, eight = 8, shape2[] = {1, 8}, shape0[] = {0, 8};
    const int axis = 0, axes2[] = {0, 1}, dct1 = VREX_DCT1, dct2 = VREX_DCT2;
    const int dct1_dct2[] = {VREX_DCT1, VREX_DCT2}, dct2_dct1[] = {VREX_DCT2, VREX_DCT1};
    for (int bad : {0, -1, 10, VREX_DHT + 1})
        EXPECT_EQ(vrex_array_r2r(1, &eight, x.data(), nullptr, y.data(), nullptr, 1, &axis, &bad,
                                 1.0, 0, 1),
                  -1)
            << "kind " << bad;
    EXPECT_EQ(vrex_array_r2r(1, &eight, x.data(), nullptr, y.data(), nullptr, 1, &axis, nullptr,
                             1.0, 0, 1),
              -1);
    // DCT-I needs two points, on any listed axis.
    EXPECT_EQ(
        vrex_array_r2r(1, &one, x.data(), nullptr, y.data(), nullptr, 1, &axis, &dct1, 1.0, 0, 1),
        -1);
    // With shape {1, 8} the order of the kinds decides. Here the DCT-I falls on the axis of one
    // point and is refused; in the next call it falls on the axis of eight and is accepted.
    EXPECT_EQ(vrex_array_r2r(2, shape2, x.data(), nullptr, y.data(), nullptr, 2, axes2, dct1_dct2,
                             1.0, 0, 1),
              -1);
    EXPECT_EQ(vrex_array_r2r(2, shape2, x.data(), nullptr, y.data(), nullptr, 2, axes2, dct2_dct1,
                             1.0, 0, 1),
              0);
    // The accepted call has just written to y, so the mark is restored for the refusals that
    // follow.
    std::fill(y.begin(), y.end(), -7.0);
    // In place with other strides, overlapping arrays, bad flags and threads.
    const std::ptrdiff_t s1 = 1, s2 = 2;
    EXPECT_EQ(vrex_array_r2r(1, &eight, x.data(), &s1, x.data(), &s2, 1, &axis, &dct2, 1.0, 0, 1),
              -1);
    // Input and output share elements 4 to 7 of x. The vector holds 16 doubles, so both ranges
    // stay inside it and only the overlap is at issue.
    EXPECT_EQ(vrex_array_r2r(1, &eight, x.data(), nullptr, x.data() + 4, nullptr, 1, &axis, &dct2,
                             1.0, 0, 1),
              -1);
    EXPECT_EQ(vrex_array_r2r(1, &eight, x.data(), nullptr, y.data(), nullptr, 1, &axis, &dct2, 1.0,
                             VREX_SAME_ARRAY, 1),
              -1);
    EXPECT_EQ(vrex_array_r2r(1, &eight, x.data(), nullptr, y.data(), nullptr, 1, &axis, &dct2, 1.0,
                             0, -1),
              -1);
    // y vouches for the calls since it was refilled. x has been the output of two refused calls as
    // well as the input of the others, and must still be all ones.
    for (double v : y) EXPECT_EQ(v, -7.0);
    for (double v : x) EXPECT_EQ(v, 1.0);
    // An extent 0 on a batch axis: nothing to do, but the kinds are still checked.
    const int axis1 = 1, bad = 99;
    // Null arrays are accepted here because the shape holds no elements.
    EXPECT_EQ(
        vrex_array_r2r(2, shape0, nullptr, nullptr, nullptr, nullptr, 1, &axis1, &dct2, 1.0, 0, 1),
        0);
    EXPECT_EQ(
        vrex_array_r2r(2, shape0, nullptr, nullptr, nullptr, nullptr, 1, &axis1, &bad, 1.0, 0, 1),
        -1);
}

TEST(RealToReal, CppInterface) {
    namespace va = vrexpp::array;
    const std::vector<double> x = random_line(6 * 10, 2);
    std::vector<double> y(x.size()), z(x.size());
    va::r2r({6, 10}, x, y, {0, 1}, {va::r2r_kind::dct2, va::r2r_kind::dst1},
            va::options().with_threads(2));
    // DCT-III undoes DCT-II up to 2n, here 2 * 6, and DST-I undoes itself up to 2(n + 1), here 2 *
    // 11. The scale is therefore 1/264.
    va::r2r({6, 10}, y, z, {0, 1}, {va::r2r_kind::dct3, va::r2r_kind::dst1},
            va::options().with_scale(1.0 / (2 * 6 * 2 * 11)));
    for (std::size_t k = 0; k < x.size(); ++k) EXPECT_NEAR(z[k], x[k], 1e-14);
    // In place through pointers and strides (column-major).
    std::vector<double> w = x;
    // With strides {1, 6} element (i, j) lies at i + 6j, so a line along axis 1 takes every sixth
    // double. The check below follows the line i = 4, read from x because w has been overwritten.
    va::r2r({6, 10}, w.data(), w.data(), {1}, {va::r2r_kind::dht}, {}, {1, 6}, {1, 6});
    std::vector<ld> col(10);
    for (int j = 0; j < 10; ++j) col[j] = x[j * 6 + 4];
    const std::vector<ld> want = r2r_ref::line(VREX_DHT, col);
    for (int k = 0; k < 10; ++k) EXPECT_NEAR(w[k * 6 + 4], static_cast<double>(want[k]), 1e-14);

    // Returns the text of the std::invalid_argument thrown, or a fixed text that matches none of
    // the fragments searched for. Other exception types pass through and fail the test.
    auto message = [](auto call) {
        try {
            call();
        } catch (const std::invalid_argument &e) {
            return std::string(e.what());
        }
        return std::string("no exception");
    };
    // Eight elements fit both {8} and {1, 8}, so the sizes are right in each call below and only
    // the argument under test is wrong.
    std::vector<double> a(8), b(8);
    EXPECT_NE(message([&] { va::r2r({8}, a, b, {0}, {}); }).find("kinds holds 0 kinds for 1 axes"),
              std::string::npos);
    EXPECT_NE(message([&] {
                  va::r2r({1, 8}, a, b, {0, 1}, {va::r2r_kind::dct1, va::r2r_kind::dct2});
              }).find("a DCT-I needs at least 2 points"),
              std::string::npos);
    EXPECT_NE(message([&] {
                  va::r2r({8}, a, b, {0}, {static_cast<va::r2r_kind>(12)});
              }).find("kinds[0] is not a real-to-real kind"),
              std::string::npos);
    // An array of rank 1 has only axis 0.
    EXPECT_NE(message([&] {
                  va::r2r({8}, a, b, {1}, {va::r2r_kind::dct2});
              }).find("vrexpp::array::r2r: axes"),
              std::string::npos);
}

}  // namespace

// The single-precision array layer (vrexf_array.h): c2c, r2c, c2r and every
// real-to-real kind over a table of shapes, axes and layouts against the
// long-double reference with a float tolerance; the same bits for every
// thread count; refusals; its own wisdom store, which refuses the double
// text; and both array libraries in one process.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "array_case.h"
#include "exported_names.h"
#include "level_outputs.h"
#include "r2r_reference.h"
#include "vrex_array.h"
#include "vrexf_array.h"

namespace {

using arr::cld;
using arr::layout;
using arr::shape_t;
using ld = long double;

// The rms relative error of a float transform of N points grows like the
// rounding of float (6e-8) times a small multiple of log2 N, the depth of
// the factorisation: 1e-7 log2 N, as for the single-precision core. The
// real-to-real kinds add a rotation before or after the complex transform
// (one rounding more), and the scale adds one: 2e-7 covers both at N = 2.
double tolerance(std::ptrdiff_t n) {
    return 1e-7 * std::max(2.0, std::log2(static_cast<double>(n)));
}

enum class op { forward, backward, r2c, c2r, r2r };

struct problem {
    op what;
    shape_t shape;  // the real shape for r2c and c2r
    std::vector<int> axes;
    std::vector<int> kinds;  // r2r only
    layout in_layout, out_layout;
    bool in_place;
    double scale;
    int nthreads;
};

std::string describe(const problem &p) {
    std::ostringstream s;
    const char *ops[] = {"c2c forward", "c2c backward", "r2c", "c2r", "r2r"};
    s << ops[static_cast<int>(p.what)] << " shape";
    for (auto e : p.shape) s << ' ' << e;
    s << " axes";
    for (std::size_t i = 0; i < p.axes.size(); ++i)
        s << ' ' << p.axes[i] << (p.what == op::r2r ? ":" + std::to_string(p.kinds[i]) : "");
    s << " in " << arr::name(p.in_layout) << " out " << arr::name(p.out_layout)
      << (p.in_place ? " in place" : "") << " threads " << p.nthreads;
    return s.str();
}

// The separable real-to-real reference: kinds[i] along axes[i].
std::vector<cld> r2r_reference(const std::vector<cld> &in, const shape_t &shape,
                               const std::vector<int> &axes, const std::vector<int> &kinds,
                               ld scale) {
    std::vector<ld> x;
    for (const cld &c : in) x.push_back(c.real());
    std::vector<cld> y;
    for (ld v : r2r_ref::separable(x, shape, axes, kinds, scale)) y.push_back(cld(v, 0));
    return y;
}

// One call's output, every float of its buffer (to compare bits).
struct outcome {
    std::string fault;
    std::vector<float> bits;
};

// Runs one problem: the result against the reference, nothing written
// outside the output, the input of an out-of-place call untouched.
outcome run(const problem &p) {
    const int a = p.axes.back();
    shape_t half = p.shape;
    if (p.what == op::r2c || p.what == op::c2r) half[a] = p.shape[a] / 2 + 1;
    const int rank = static_cast<int>(p.shape.size()), naxes = static_cast<int>(p.axes.size());
    const unsigned seed = static_cast<unsigned>(p.shape.size() * 131 + p.axes.size());
    std::ptrdiff_t points = 1;
    for (int ax : p.axes) points *= p.shape[ax];

    arr::strided<vrexf_complex, float> cin, cout;
    arr::strided<float, float> rin, rout;
    std::vector<cld> want, got;
    std::vector<float> before;
    std::vector<bool> owned;
    const float *in_base = nullptr, *out_base = nullptr;
    std::size_t out_total = 0;
    int status = 0;
    if (p.what == op::forward || p.what == op::backward) {
        const int dir = p.what == op::forward ? VREXF_DIR_FORWARD : VREXF_DIR_BACKWARD;
        arr::place(cin, p.shape, p.in_layout);
        arr::fill_random(cin, seed);
        want = arr::c2c(arr::contents(cin), p.shape, p.axes, dir, p.scale);
        arr::strided<vrexf_complex, float> *o = p.in_place ? &cin : &cout;
        if (!p.in_place) arr::place(cout, p.shape, p.out_layout);
        before = cin.snapshot();
        owned = o->owned();
        status =
            vrexf_array_c2c(rank, p.shape.data(), cin.data(), cin.strides_arg(), o->data(),
                            o->strides_arg(), naxes, p.axes.data(), dir, p.scale, 0, p.nthreads);
        got = arr::contents(*o);
        in_base = cin.base, out_base = o->base, out_total = o->total;
    } else if (p.what == op::r2c) {
        if (p.in_place) {
            cout.place(half, arr::padded_complex_strides(half, a));
            rin.view(cout, p.shape, arr::real_inside(cout.strides, a));
        } else {
            arr::place(rin, p.shape, p.in_layout);
            arr::place(cout, half, p.out_layout);
        }
        arr::fill_random(rin, seed);
        want = arr::r2c(arr::contents(rin), p.shape, p.axes, p.scale);
        before = rin.snapshot();
        owned = cout.owned();
        status = vrexf_array_r2c(rank, p.shape.data(), rin.data(), rin.strides_arg(), cout.data(),
                                 cout.strides_arg(), naxes, p.axes.data(), p.scale, 0, p.nthreads);
        got = arr::contents(cout);
        in_base = rin.base, out_base = cout.base, out_total = cout.total;
    } else if (p.what == op::c2r) {
        if (p.in_place) {
            cin.place(half, arr::padded_complex_strides(half, a));
            rout.view(cin, p.shape, arr::real_inside(cin.strides, a));
        } else {
            arr::place(cin, half, p.in_layout);
            arr::place(rout, p.shape, p.out_layout);
        }
        arr::fill_random(cin, seed);
        want = arr::c2r(arr::contents(cin), p.shape, p.axes, p.scale);
        before = cin.snapshot();
        // In place the whole complex array is the call's to overwrite.
        owned = p.in_place ? cin.owned() : rout.owned();
        status = vrexf_array_c2r(rank, p.shape.data(), cin.data(), cin.strides_arg(), rout.data(),
                                 rout.strides_arg(), naxes, p.axes.data(), p.scale, 0, p.nthreads);
        got = arr::contents(rout);
        in_base = cin.base, out_base = rout.base, out_total = rout.total;
    } else {
        arr::place(rin, p.shape, p.in_layout);
        arr::fill_random(rin, seed);
        arr::strided<float, float> *o = p.in_place ? &rin : &rout;
        if (!p.in_place) arr::place(rout, p.shape, p.out_layout);
        want = r2r_reference(arr::contents(rin), p.shape, p.axes, p.kinds, p.scale);
        before = rin.snapshot();
        owned = o->owned();
        status = vrexf_array_r2r(rank, p.shape.data(), rin.data(), rin.strides_arg(), o->data(),
                                 o->strides_arg(), naxes, p.axes.data(), p.kinds.data(), p.scale, 0,
                                 p.nthreads);
        got = arr::contents(*o);
        in_base = rin.base, out_base = o->base, out_total = o->total;
    }

    outcome r;
    if (status != 0) {
        r.fault = "returned " + std::to_string(status);
        return r;
    }
    std::ostringstream fault;
    const double err = arr::error(got, want);
    if (!(err <= tolerance(points))) fault << "rms error " << err << "; ";
    for (std::size_t k = 0; k < out_total; ++k)
        if (!owned[k] && !arr::is_sentinel(out_base[k])) {
            fault << "wrote outside the output at float " << k << "; ";
            break;
        }
    if (!p.in_place && std::memcmp(in_base, before.data(), before.size() * sizeof(float)) != 0)
        fault << "modified the input; ";
    r.fault = fault.str();
    r.bits.assign(out_base, out_base + out_total);
    return r;
}

struct row {
    op what;
    shape_t shape;
    std::vector<int> axes;
    std::vector<int> kinds;
};

// Extents 1, 2, odd, even, prime and powers of two; ranks 1 to 4; axes in
// and out of order; every real-to-real kind on one axis and mixed on two.
// Lines of 2^19 complex (2^20 real) points take the four-step path of long
// lines.
const std::vector<row> &rows() {
    static const std::vector<row> all = {
        {op::forward, {1}, {0}, {}},
        {op::forward, {16}, {0}, {}},
        {op::backward, {97}, {0}, {}},
        {op::forward, {1000}, {0}, {}},
        {op::forward, {6, 10}, {1, 0}, {}},
        {op::backward, {5, 64}, {1}, {}},
        {op::forward, {64, 5}, {0}, {}},
        {op::forward, {3, 4, 7}, {0, 2}, {}},
        {op::backward, {2, 3, 5, 4}, {3, 1, 0}, {}},
        {op::r2c, {1}, {0}, {}},
        {op::r2c, {2}, {0}, {}},
        {op::r2c, {15}, {0}, {}},
        {op::r2c, {64}, {0}, {}},
        {op::r2c, {1000}, {0}, {}},
        {op::r2c, {6, 9}, {0, 1}, {}},
        {op::r2c, {8, 7}, {1, 0}, {}},
        {op::r2c, {48, 33}, {1}, {}},
        {op::r2c, {4, 5, 6}, {2, 0}, {}},
        {op::c2r, {1}, {0}, {}},
        {op::c2r, {2}, {0}, {}},
        {op::c2r, {15}, {0}, {}},
        {op::c2r, {64}, {0}, {}},
        {op::c2r, {1000}, {0}, {}},
        {op::c2r, {6, 9}, {0, 1}, {}},
        {op::c2r, {8, 7}, {1, 0}, {}},
        {op::c2r, {48, 33}, {1}, {}},
        {op::c2r, {4, 5, 6}, {0, 1, 2}, {}},
        {op::r2r, {12}, {0}, {VREX_DCT1}},
        {op::r2r, {12}, {0}, {VREX_DCT2}},
        {op::r2r, {13}, {0}, {VREX_DCT3}},
        {op::r2r, {16}, {0}, {VREX_DCT4}},
        {op::r2r, {11}, {0}, {VREX_DST1}},
        {op::r2r, {64}, {0}, {VREX_DST2}},
        {op::r2r, {9}, {0}, {VREX_DST3}},
        {op::r2r, {7}, {0}, {VREX_DST4}},
        {op::r2r, {100}, {0}, {VREX_DHT}},
        {op::r2r, {10, 9}, {1, 0}, {VREX_DCT2, VREX_DST4}},
        {op::r2r, {4, 6, 5}, {0, 2}, {VREX_DHT, VREX_DCT1}},
    };
    return all;
}

struct placement {
    layout in, out;
    bool in_place;
};

std::vector<placement> placements(op what) {
    std::vector<placement> p = {{layout::dense_null, layout::dense_null, false},
                                {layout::column_major, layout::gaps, false},
                                {layout::negative, layout::negative, false}};
    if (what == op::r2c || what == op::c2r)
        p.push_back({layout::padded, layout::padded, true});
    else
        p.push_back({layout::dense_null, layout::dense_null, true});
    return p;
}

TEST(SingleArray, TransformsMeetTheReferenceInEveryLayout) {
    for (const row &r : rows())
        for (const placement &pl : placements(r.what)) {
            const problem p{r.what, r.shape, r.axes, r.kinds, pl.in, pl.out, pl.in_place, 0.5, 1};
            const outcome o = run(p);
            EXPECT_EQ(o.fault, "") << describe(p);
        }
}

// Long lines (four steps, past the caches) and thread counts: the result
// meets the reference, with the bits of one thread.
TEST(SingleArray, ThreadsGiveTheBitsOfOneThread) {
    const std::vector<row> jobs = {
        {op::forward, {1 << 19}, {0}, {}},
        {op::r2c, {1 << 20}, {0}, {}},
        {op::c2r, {1 << 20}, {0}, {}},
        {op::forward, {64, 48, 10}, {0, 1, 2}, {}},
        {op::r2c, {96, 128}, {0, 1}, {}},
        {op::c2r, {96, 128}, {0, 1}, {}},
        {op::r2r, {40, 36}, {0, 1}, {VREX_DCT2, VREX_DHT}},
    };
    for (const row &r : jobs) {
        problem p{r.what, r.shape, r.axes, r.kinds, layout::dense_null, layout::dense_null,
                  false,  1.0,     1};
        const outcome one = run(p);
        EXPECT_EQ(one.fault, "") << describe(p);
        for (int nthreads : {3, 4}) {
            p.nthreads = nthreads;
            const outcome many = run(p);
            EXPECT_EQ(many.fault, "") << describe(p);
            EXPECT_TRUE(many.bits.size() == one.bits.size() &&
                        std::memcmp(many.bits.data(), one.bits.data(),
                                    one.bits.size() * sizeof(float)) == 0)
                << describe(p);
        }
    }
}

// A scaled line alone (dense, or written with a stride) takes the scale as
// the passes over many lines do: rounded once to float, so the same bits as
// the same line among others.
TEST(SingleArray, ScaledLineAloneGivesTheBitsOfTheSameLineInABatch) {
    for (const std::ptrdiff_t n : {16, 100, 4096}) {
        std::vector<vrexf_complex> x(2 * static_cast<std::size_t>(n));
        for (std::ptrdiff_t i = 0; i < n; ++i)
            x[i] = x[n + i] = {static_cast<float>((i * 37 % 101) / 101.0),
                               static_cast<float>((i * 13 % 89) / 89.0 - 0.5)};
        std::vector<vrexf_complex> alone(2 * n), strided(4 * n), batch(2 * n);
        const std::ptrdiff_t line[1] = {n}, lines[2] = {2, n}, two[1] = {2};
        const int axis0[1] = {0}, axis1[1] = {1};
        const double scale = 1.0 / 3;
        ASSERT_EQ(vrexf_array_c2c(1, line, x.data(), nullptr, alone.data(), nullptr, 1, axis0,
                                  VREXF_DIR_FORWARD, scale, 0, 1),
                  0);
        ASSERT_EQ(vrexf_array_c2c(1, line, x.data(), nullptr, strided.data(), two, 1, axis0,
                                  VREXF_DIR_FORWARD, scale, 0, 1),
                  0);
        ASSERT_EQ(vrexf_array_c2c(2, lines, x.data(), nullptr, batch.data(), nullptr, 1, axis1,
                                  VREXF_DIR_FORWARD, scale, 0, 1),
                  0);
        for (std::ptrdiff_t k = 0; k < n; ++k) {
            EXPECT_EQ(std::memcmp(&alone[k], &batch[k], sizeof(vrexf_complex)), 0) << n << " " << k;
            EXPECT_EQ(std::memcmp(&strided[2 * k], &batch[n + k], sizeof(vrexf_complex)), 0)
                << n << " " << k;
        }
    }
}

// Refused calls return -1, write nothing and leave the reason in
// vrexf_array_last_error; the layout checks count floats (4 bytes) and
// complex floats (8 bytes).
TEST(SingleArray, RefusalsWriteNothingAndSayWhy) {
    std::vector<float> buf(256, arr::sentinel_float());
    float *in = buf.data() + 64;
    const std::vector<float> before = buf;
    vrexf_complex *cin = reinterpret_cast<vrexf_complex *>(in);
    const std::ptrdiff_t s8[] = {8}, s44[] = {4, 4}, huge[] = {PTRDIFF_MAX / 2, 4};
    const std::ptrdiff_t one[] = {1}, zero[] = {0}, padded_wrong[] = {8, 1}, c_padded[] = {3, 1};
    const int a0[] = {0}, a1[] = {1}, a01[] = {0, 1}, bad_kind[] = {VREXF_DHT + 1},
              dct1[] = {VREXF_DCT1};
    const std::ptrdiff_t s1[] = {1};
    struct refusal {
        const char *what;
        std::function<int()> call;
    };
    const std::vector<refusal> refusals = {
        {"rank 0", [&] { return vrexf_array_c2c(0, s8, cin, 0, cin + 32, 0, 1, a0, -1, 1, 0, 1); }},
        {"direction 0",
         [&] { return vrexf_array_c2c(1, s8, cin, 0, cin + 32, 0, 1, a0, 0, 1, 0, 1); }},
        {"axis out of range",
         [&] { return vrexf_array_r2c(1, s8, in, 0, cin + 32, 0, 1, a1, 1, 0, 1); }},
        {"unknown flag",
         [&] { return vrexf_array_r2c(1, s8, in, 0, cin + 32, 0, 1, a0, 1, 4, 1); }},
        {"negative threads",
         [&] { return vrexf_array_c2r(1, s8, cin, 0, in + 64, 0, 1, a0, 1, 0, -1); }},
        {"null input",
         [&] { return vrexf_array_c2c(1, s8, nullptr, 0, cin, 0, 1, a0, -1, 1, 0, 1); }},
        {"overlap by one complex float",
         [&] { return vrexf_array_c2c(1, s8, cin, one, cin + 7, one, 1, a0, -1, 1, 0, 1); }},
        {"r2c output over the input's last float",
         [&] {
             return vrexf_array_r2c(1, s8, in, 0, reinterpret_cast<vrexf_complex *>(in + 7), 0, 1,
                                    a0, 1, 0, 1);
         }},
        {"in place, real rows not twice the complex rows",
         [&] { return vrexf_array_r2c(2, s44, in, padded_wrong, cin, c_padded, 2, a01, 1, 0, 1); }},
        {"output stride 0",
         [&] { return vrexf_array_r2r(1, s8, in, one, in + 64, zero, 1, a0, dct1, 1, 0, 1); }},
        {"unknown real-to-real kind",
         [&] { return vrexf_array_r2r(1, s8, in, 0, in + 64, 0, 1, a0, bad_kind, 1, 0, 1); }},
        {"DCT-I of one point",
         [&] { return vrexf_array_r2r(1, s1, in, 0, in + 64, 0, 1, a0, dct1, 1, 0, 1); }},
        {"sizes beyond the address space",
         [&] { return vrexf_array_c2c(2, huge, cin, 0, cin + 32, 0, 1, a1, -1, 1, 0, 1); }},
    };
    for (const refusal &r : refusals) {
        EXPECT_EQ(r.call(), -1) << r.what;
        EXPECT_EQ(vrexf_array_last_error(), VREXF_ARRAY_ERROR_ARGUMENTS) << r.what;
        EXPECT_EQ(std::memcmp(buf.data(), before.data(), buf.size() * sizeof(float)), 0) << r.what;
    }
    // A call that is accepted clears the reason.
    std::vector<float> x(8, 1.0f);
    std::vector<vrexf_complex> y(5);
    EXPECT_EQ(vrexf_array_r2c(1, s8, x.data(), nullptr, y.data(), nullptr, 1, a0, 1, 0, 1), 0);
    EXPECT_EQ(vrexf_array_last_error(), 0);
    EXPECT_EQ(y[0].re, 8.0f);
}

// The entries of a wisdom text, in any order: "(...)" groups after the header.
std::multiset<std::string> entries(const std::string &text) {
    std::multiset<std::string> all;
    for (std::size_t at = text.find('(', 1); at != std::string::npos; at = text.find('(', at + 1))
        all.insert(text.substr(at, text.find(')', at) - at + 1));
    return all;
}
std::string take(char *text, void (*release)(void *)) {
    std::string s = text ? text : "";
    release(text);
    return s;
}

// The layer's wisdom is the float core's store: measured decisions land
// there, go and come back as its text; the double text is refused as
// malformed and the double layer refuses the float text; the stores stay
// apart.
TEST(SingleArray, WisdomIsTheFloatCoresStore) {
    vrexf_array_forget_wisdom();
    vrex_array_forget_wisdom();
    const std::string empty = take(vrexf_array_export_wisdom(), vrexf_free);
    EXPECT_EQ(empty, take(vrexf_export_wisdom_to_string(), vrexf_free));
    const std::ptrdiff_t shape[] = {64};
    const int axes[] = {0};
    std::vector<float> x(64, 0.25f);
    std::vector<vrexf_complex> y(33);
    ASSERT_EQ(vrexf_array_r2c(1, shape, x.data(), nullptr, y.data(), nullptr, 1, axes, 1.0,
                              VREXF_BY_MEASUREMENT | VREXF_CONSULT_WISDOM, 1),
              0);
    EXPECT_EQ(y[0].re, 16.0f);
    const std::string learned = take(vrexf_array_export_wisdom(), vrexf_free);
    EXPECT_EQ(learned, take(vrexf_export_wisdom_to_string(), vrexf_free));
    EXPECT_EQ(learned.rfind("(VREX-2.1.3-single", 0), 0u) << learned;
    EXPECT_GT(entries(learned).size(), 0u);
    // The double store learned nothing.
    EXPECT_EQ(entries(take(vrex_array_export_wisdom(), vrex_free)).size(), 0u);

    vrexf_array_forget_wisdom();
    EXPECT_EQ(take(vrexf_array_export_wisdom(), vrexf_free), empty);
    EXPECT_EQ(vrexf_array_import_wisdom(learned.c_str()), 0);
    EXPECT_EQ(entries(take(vrexf_array_export_wisdom(), vrexf_free)), entries(learned));

    // The double layer's text, with decisions of its own, is refused.
    std::vector<double> xd(64, 0.25);
    std::vector<vrex_complex> yd(33);
    ASSERT_EQ(vrex_array_r2c(1, shape, xd.data(), nullptr, yd.data(), nullptr, 1, axes, 1.0,
                             VREX_BY_MEASUREMENT | VREX_CONSULT_WISDOM, 1),
              0);
    const std::string double_text = take(vrex_array_export_wisdom(), vrex_free);
    EXPECT_GT(entries(double_text).size(), 0u);
    EXPECT_EQ(vrexf_array_import_wisdom(double_text.c_str()), -1);
    EXPECT_EQ(vrex_array_import_wisdom(learned.c_str()), -1);
    EXPECT_EQ(vrexf_array_import_wisdom(nullptr), -1);
    EXPECT_EQ(entries(take(vrexf_array_export_wisdom(), vrexf_free)), entries(learned));
    EXPECT_EQ(take(vrex_array_export_wisdom(), vrex_free), double_text);
    vrexf_array_forget_wisdom();
    vrex_array_forget_wisdom();
}

// Both array libraries in one process, on the same data and from several
// threads at once: each meets the reference in its own precision, and
// forgetting one library's plans leaves the other's results alone.
TEST(SingleArray, BothPrecisionsInOneProcess) {
    const shape_t shape = {24, 40};
    const std::vector<int> axes = {0, 1};
    arr::strided<double> xd;
    arr::strided<float, float> xf;
    xd.place(shape, arr::strides_for(layout::dense_null, shape));
    arr::fill_random(xd, 5);
    xf.place(shape, arr::strides_for(layout::dense_null, shape));
    for (std::size_t k = 0; k < 24 * 40; ++k) xf.data()[k] = static_cast<float>(xd.data()[k]);
    // The reference of the float data: the double data rounded to float.
    const std::vector<cld> want_f = arr::r2c(arr::contents(xf), shape, axes, 1);
    const std::vector<cld> want_d = arr::r2c(arr::contents(xd), shape, axes, 1);
    for (int round = 0; round < 2; ++round) {
        std::vector<vrex_complex> yd(24 * 21);
        std::vector<vrexf_complex> yf(24 * 21);
        ASSERT_EQ(vrex_array_r2c(2, shape.data(), xd.data(), nullptr, yd.data(), nullptr, 2,
                                 axes.data(), 1.0, 0, 3),
                  0);
        ASSERT_EQ(vrexf_array_r2c(2, shape.data(), xf.data(), nullptr, yf.data(), nullptr, 2,
                                  axes.data(), 1.0, 0, 3),
                  0);
        std::vector<cld> gd, gf;
        for (const auto &v : yd) gd.push_back(arr::value(v));
        for (const auto &v : yf) gf.push_back(arr::value(v));
        EXPECT_LT(arr::error(gd, want_d), 1e-13) << round;
        EXPECT_LE(arr::error(gf, want_f), tolerance(24 * 40)) << round;
        vrexf_array_forget_plans();
    }
}

// The single-precision overloads of the C++ interface: a real round trip
// with options, and refusals thrown with the argument's name.
TEST(SingleArray, CppOverloadsOnFloat) {
    namespace va = vrexpp::array;
    const va::extents shape = {6, 10};
    std::vector<float> x(60), back(60);
    for (int k = 0; k < 60; ++k) x[k] = static_cast<float>(std::sin(0.3 * k) + 0.01 * k);
    std::vector<va::complexf> spectrum(6 * 6);
    va::r2c(shape, x, spectrum, {0, 1});
    std::vector<cld> in, got(spectrum.begin(), spectrum.end());
    for (float f : x) in.emplace_back(f, 0);
    EXPECT_LE(arr::error(got, arr::r2c(in, shape, {0, 1}, 1)), tolerance(60));
    va::c2r(shape, spectrum, back, {0, 1}, va::options().with_scale(1.0 / 60).with_threads(2));
    for (int k = 0; k < 60; ++k) EXPECT_NEAR(back[k], x[k], 1e-6) << k;

    std::vector<va::complexf> c(4), d(4);
    c[1] = 1.0f;
    va::c2c({4}, c, d, {0}, vrexpp::direction::backward);
    EXPECT_NEAR(d[1].real(), 0.0f, 1e-7);
    EXPECT_NEAR(d[1].imag(), 1.0f, 1e-7);  // exp(+i pi/2)
    std::vector<float> r(12, 1.0f), s(12);
    va::r2r({12}, r, s, {0}, {va::r2r_kind::dct2});
    EXPECT_NEAR(s[0], 24.0f, 1e-5);

    auto message = [](const std::function<void()> &f) {
        try {
            f();
        } catch (const std::invalid_argument &e) {
            return std::string(e.what());
        }
        return std::string("nothing thrown");
    };
    std::vector<va::complexf> three(3);
    EXPECT_EQ(message([&] { va::c2c({4}, three, d, {0}, vrexpp::direction::forward); }),
              "vrexpp::array::c2c: in holds 3 elements; the dense array has 4");
    EXPECT_EQ(message([&] { va::r2c({8}, x.data(), spectrum.data(), {1}); }),
              "vrexpp::array::r2c: axes: axis 1 is out of range");
    EXPECT_EQ(message([&] { va::single::import_wisdom("(VREX-2.1.3)"); }),
              "vrexpp::array::single::import_wisdom: text is not wisdom");
    EXPECT_EQ(va::single::export_wisdom().rfind("(VREX-2.1.3-single", 0), 0u);
}

// The shared library exports exactly the names its header declares.
TEST(SingleArray, SharedLibraryExportsTheHeadersNames) {
    std::set<std::string> declared;
    FILE *h = std::fopen(VREXF_ARRAY_HEADER, "r");
    ASSERT_NE(h, nullptr);
    std::string text;
    for (int c; (c = std::fgetc(h)) != EOF;) text += static_cast<char>(c);
    std::fclose(h);
    for (std::size_t at = text.find("\nVREXF_API "); at != std::string::npos;
         at = text.find("\nVREXF_API ", at + 1)) {
        const std::size_t end = text.find('(', at);
        std::size_t stop = end;
        while (stop > at &&
               (std::isalnum(static_cast<unsigned char>(text[stop - 1])) || text[stop - 1] == '_'))
            --stop;
        declared.insert(text.substr(stop, end - stop));
    }
    const std::set<std::string> expected = {
        "vrexf_array_c2c",           "vrexf_array_r2c",           "vrexf_array_c2r",
        "vrexf_array_r2r",           "vrexf_array_last_error",    "vrexf_array_export_wisdom",
        "vrexf_array_import_wisdom", "vrexf_array_forget_wisdom", "vrexf_array_forget_plans"};
    EXPECT_EQ(declared, expected);
    std::set<std::string> exported;
    ASSERT_TRUE(exported_names(VREXF_ARRAY_SHARED_LIBRARY, &exported))
        << VREXF_ARRAY_SHARED_LIBRARY;
    EXPECT_EQ(exported, expected);
}

// r2c then c2r of rows of n floats (the dense pair loops, eight pairs a
// register with AVX-512), each checked against the reference: the bytes of
// both outputs by case.
std::map<std::string, std::vector<char>> real_outputs() {
    std::map<std::string, std::vector<char>> out;
    const std::vector<shape_t> cases = {{1, 64},    {1, 1000}, {1, 4096},
                                        {1, 65536}, {5, 1024}, {3, 250}};
    for (const shape_t &shape : cases) {
        const problem r2c{op::r2c, shape, {1}, {}, layout::dense_null, layout::dense_null,
                          false,   1.0,   1};
        problem c2r = r2c;
        c2r.what = op::c2r;
        const std::string name = std::to_string(shape[0]) + "x" + std::to_string(shape[1]);
        for (const problem &p : {r2c, c2r}) {
            const outcome o = run(p);
            EXPECT_EQ(o.fault, "") << describe(p);
            const char *b = reinterpret_cast<const char *>(o.bits.data());
            out[name + (p.what == op::r2c ? " r2c" : " c2r")].assign(
                b, b + o.bits.size() * sizeof(float));
        }
    }
    return out;
}

// Run only in the child processes: writes every output to the file named by
// VREX_TEST_LEVEL_OUTPUT.
TEST(SingleArrayLevels, DISABLED_WriteRealOutputs) { level_outputs::write(real_outputs); }

// The outputs of a child process of this program at a vector level (chosen
// once per process).
level_outputs::table run_at(const char *level) {
    return level_outputs::run_at(level, "vrexf-array",
                                 "SingleArrayLevels.DISABLED_WriteRealOutputs");
}

// Every level meets the reference (SSE2: the loop of one pair), and the pair
// loops of eight and four pairs a register (AVX-512) give the bits of those of
// four (AVX2); the core's float kernels round alike at both widths.
TEST(SingleArrayLevels, RealTransformsGiveTheSameBitsAtAvx2AndAvx512) {
    EXPECT_EQ(run_at("sse2").size(), 12u);
    __builtin_cpu_init();
    if (!__builtin_cpu_supports("avx512f")) GTEST_SKIP() << "no AVX-512";
    const auto avx2 = run_at("avx2"), avx512 = run_at("avx512");
    ASSERT_EQ(avx2.size(), 12u);
    level_outputs::expect_same_bits(avx2, avx512);
}

}  // namespace

// Every built-in codelet against the long-double direct transform: values,
// strides, in-place use, and the twiddle codelets' combining step.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "codelets/codelet_info.h"
#include "reference.h"

namespace {

// Fills elements that a codelet must leave alone. It is an ordinary finite value, so == can check
// that it survived, and it is large enough to spoil any result it leaks into.
const double kSentinel = 12345.678;

// Walks the registry up to its terminating null pointer. The tests below call entry.notw on kind 0
// and entry.twiddle on kind 1, so the kind asked for must match the entry used.
std::vector<const codelet_info *> descriptors(int kind) {
    std::vector<const codelet_info *> v;
    for (int i = 0; codelet_registry[i]; ++i)
        if (codelet_registry[i]->kind == kind) v.push_back(codelet_registry[i]);
    return v;
}

// Comparing bytes is stricter than ==, which treats 0.0 and -0.0 as equal.
bool same_bits(const vrex_complex &a, const vrex_complex &b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

class NoTwiddle : public ::testing::TestWithParam<const codelet_info *> {};

TEST_P(NoTwiddle, MatchesDirectTransform) {
    const codelet_info &d = *GetParam();
    const int n = d.size;
    std::vector<std::vector<vrex_complex>> inputs;
    // The seeds depend on n, so each size gets its own data.
    inputs.push_back(ref::random_signal(n, 17u + n));
    inputs.push_back(ref::random_signal(n, 99u * n));
    std::vector<vrex_complex> impulse(n, vrex_complex{0, 0}), constant(n, vrex_complex{0.75, -2.5});
    impulse[0] = {1, 0};
    inputs.push_back(impulse);
    inputs.push_back(constant);
    for (const auto &x : inputs) {
        std::vector<vrex_complex> y(n);
        d.entry.notw(x.data(), y.data(), 1, 1);
        double err = ref::rms_rel_error(y.data(), 1, ref::dft(ref::to_ld(x.data(), n), d.dir));
        EXPECT_LE(err, 1e-15) << d.name;
    }
    // An impulse gives n ones exactly; a constant c gives n*c at 0, 0 elsewhere.
    std::vector<vrex_complex> y(n);
    // This check can be exact because the only nonzero input is a one at index 0, whose factor is
    // 1 in every output. EXPECT_EQ still accepts -0.0 for the imaginary parts.
    d.entry.notw(impulse.data(), y.data(), 1, 1);
    for (int k = 0; k < n; ++k) {
        EXPECT_EQ(y[k].re, 1.0) << d.name << " k=" << k;
        EXPECT_EQ(y[k].im, 0.0) << d.name << " k=" << k;
    }
    // For n = 4 the sum is (3, -10) at index 0. The other outputs rely on cancellation, which may
    // leave rounding residue, hence a tolerance instead of equality.
    d.entry.notw(constant.data(), y.data(), 1, 1);
    EXPECT_NEAR(y[0].re, 0.75 * n, 1e-13);
    EXPECT_NEAR(y[0].im, -2.5 * n, 1e-13);
    for (int k = 1; k < n; ++k) EXPECT_NEAR(std::hypot(y[k].re, y[k].im), 0.0, 1e-13) << d.name;
}

TEST_P(NoTwiddle, ForwardThenBackwardGivesNTimesInput) {
    const codelet_info &d = *GetParam();
    // Only forward descriptors do the work and look up their backward partner; backward instances
    // return at once, so each pair is checked once.
    if (d.dir != -1) return;
    const codelet_info *inv = nullptr;
    for (auto *c : descriptors(0))
        if (c->size == d.size && c->dir == 1) inv = c;
    ASSERT_NE(inv, nullptr);
    const int n = d.size;
    auto x = ref::random_signal(n, 5u + n);
    std::vector<vrex_complex> y(n), z(n);
    d.entry.notw(x.data(), y.data(), 1, 1);
    inv->entry.notw(y.data(), z.data(), 1, 1);
    // Neither direction scales its result, so the round trip multiplies by n, and the tolerance
    // grows with it: 6.4e-13 for n = 64.
    for (int k = 0; k < n; ++k) {
        EXPECT_NEAR(z[k].re, n * x[k].re, 1e-14 * n) << d.name;
        EXPECT_NEAR(z[k].im, n * x[k].im, 1e-14 * n) << d.name;
    }
}

// The two strides differ so that mixing them up shows. For n = 4 the codelet may read x at 0, 3,
// 6, 9 and write y at 0, 2, 4, 6.
TEST_P(NoTwiddle, HonoursStridesExactly) {
    const codelet_info &d = *GetParam();
    const int n = d.size, is = 3, os = 2;
    auto x = ref::random_signal(n * is, 7u + n);
    for (int k = 0; k < n * is; ++k)
        if (k % is) x[k] = {kSentinel, -kSentinel};  // never read
    const auto x_before = x;
    std::vector<vrex_complex> y(n * os, vrex_complex{kSentinel, kSentinel});
    d.entry.notw(x.data(), y.data(), is, os);
    // Out of place the input must come back unchanged, gaps included.
    EXPECT_EQ(std::memcmp(x.data(), x_before.data(), x.size() * sizeof x[0]), 0);
    for (int k = 0; k < n * os; ++k)
        if (k % os) {
            EXPECT_TRUE(y[k].re == kSentinel && y[k].im == kSentinel) << d.name;
        }
    auto want = ref::dft(ref::to_ld(x.data(), n, is), d.dir);
    EXPECT_LE(ref::rms_rel_error(y.data(), os, want), 1e-15) << d.name;
}

// Both runs use equal input and output strides, so in place each output lands on the input element
// of the same index. A codelet that stored an element before loading everything that depends on it
// would differ from the out-of-place run.
TEST_P(NoTwiddle, InPlaceEqualsOutOfPlaceBitForBit) {
    const codelet_info &d = *GetParam();
    const int n = d.size, s = 3;
    auto x = ref::random_signal(n * s, 11u + n);
    std::vector<vrex_complex> y(n * s, vrex_complex{0, 0});
    d.entry.notw(x.data(), y.data(), s, s);
    auto inplace = x;
    d.entry.notw(inplace.data(), inplace.data(), s, s);
    // Every third element belongs to the transform and must equal the out-of-place result; those
    // between must still hold the original input.
    for (int k = 0; k < n * s; ++k) {
        if (k % s == 0)
            EXPECT_TRUE(same_bits(inplace[k], y[k])) << d.name << " k=" << k;
        else
            EXPECT_TRUE(same_bits(inplace[k], x[k])) << d.name << " k=" << k;
    }
}

// Serves both instantiations, so descriptor names must be unique within a kind and valid as
// GoogleTest name suffixes.
std::string name_of(const ::testing::TestParamInfo<const codelet_info *> &info) {
    return info.param->name;
}

INSTANTIATE_TEST_SUITE_P(All, NoTwiddle, ::testing::ValuesIn(descriptors(0)), name_of);

// Long-double reference of one twiddle call: group i's element j is
// multiplied by W[i*(r-1) + j-1] (conjugated for direction +1), then the group
// is replaced by its size-r transform.
std::vector<ref::cld> twiddle_reference(const codelet_info &d, const std::vector<vrex_complex> &A,
                                        const std::vector<vrex_complex> &W, int iostride, int m,
                                        int dist) {
    // The whole array is copied, gaps included, so the caller can compare every element and notice
    // a stray write.
    std::vector<ref::cld> out = ref::to_ld(A.data(), (int)A.size());
    const int r = d.size;
    for (int i = 0; i < m; ++i) {
        std::vector<ref::cld> g(r);
        for (int j = 0; j < r; ++j) {
            // With r = 4, iostride 7 and dist 2, element 3 of group 1 sits at 2 + 21 = 23 and
            // takes factor W[1 * 3 + 2] = W[5]. Element 0 has no factor in the table, which is why
            // a group uses r - 1 entries.
            g[j] = out[i * dist + j * iostride];
            if (j > 0) {
                const vrex_complex &w = W[i * (r - 1) + j - 1];
                g[j] *= ref::cld(w.re, d.dir < 0 ? w.im : -w.im);
            }
        }
        auto y = ref::dft(g, d.dir);
        // Results go back into the array that later groups read from, so the groups must not share
        // elements.
        for (int k = 0; k < r; ++k) out[i * dist + k * iostride] = y[k];
    }
    return out;
}

class Twiddle : public ::testing::TestWithParam<const codelet_info *> {};

TEST_P(Twiddle, CombinesGroupsLikeTheDirectFormula) {
    const codelet_info &d = *GetParam();
    const int r = d.size;
    struct Layout {
        int m, iostride, dist;
    } layouts[] = {{1, 1, 1}, {3, 3, 1}, {4, 1, r}, {3, 7, 2}, {5, 5, 1}};
    for (const Layout &L : layouts) {
        if (L.m * 0 + (L.m - 1) * L.dist + (r - 1) * L.iostride < 0) continue;
        // The layouts here either interleave (iostride >= m*dist) or block the
        // groups (dist >= r*iostride); skip the ones that would overlap.
        bool distinct = L.iostride >= L.m * L.dist || L.dist >= r * L.iostride;
        if (!distinct) continue;
        // One past the highest addressed index: for r = 4, m = 3, iostride 7 and dist 2 that is 4
        // + 21 + 1 = 26.
        const int len = (L.m - 1) * L.dist + (r - 1) * L.iostride + 1;
        auto A = ref::random_signal(len, 3u * r + L.m);
        // Unit-modulus factors like a real table, at arbitrary angles.
        std::vector<vrex_complex> W(L.m * (r - 1));
        for (size_t t = 0; t < W.size(); ++t)
            W[t] = {std::cos(0.37 * t + 0.1), -std::sin(0.37 * t + 0.1)};
        // The reference must be computed first, since the codelet overwrites A.
        auto want = twiddle_reference(d, A, W, L.iostride, L.m, L.dist);
        d.entry.twiddle(A.data(), W.data(), L.iostride, L.m, L.dist);
        EXPECT_LE(ref::rms_rel_error(A.data(), 1, want), 1e-15)
            << d.name << " m=" << L.m << " iostride=" << L.iostride << " dist=" << L.dist;
    }
}

TEST_P(Twiddle, UnitFactorsGiveTheNoTwiddleTransformAndMZeroDoesNothing) {
    const codelet_info &d = *GetParam();
    const int r = d.size;
    const codelet_info *nt = nullptr;
    for (auto *c : descriptors(0))
        if (c->size == r && c->dir == d.dir) nt = c;
    // A twiddle codelet needs a kind 0 partner of the same size and direction in the registry, or
    // the test stops here.
    ASSERT_NE(nt, nullptr);
    auto A = ref::random_signal(r, 21u + r);
    std::vector<vrex_complex> W(r - 1, vrex_complex{1, 0}), y(r);
    nt->entry.notw(A.data(), y.data(), 1, 1);
    auto before = A;
    // A group count of zero must leave A alone. Running it first also keeps A intact as input for
    // the single-group call that follows.
    d.entry.twiddle(A.data(), W.data(), 1, 0, 1);
    EXPECT_EQ(std::memcmp(A.data(), before.data(), r * sizeof A[0]), 0) << d.name;
    d.entry.twiddle(A.data(), W.data(), 1, 1, 1);
    auto want = ref::dft(ref::to_ld(before.data(), r), d.dir);
    EXPECT_LE(ref::rms_rel_error(A.data(), 1, want), 1e-15) << d.name;
}

TEST(TwiddleCodelet, TouchesOnlyAddressedElements) {
    // r = 4, m = 3, iostride 7, dist 2: the groups interleave with gaps.
    const codelet_info *d = nullptr;
    for (auto *c : descriptors(1))
        if (c->size == 4 && c->dir == -1) d = c;
    ASSERT_NE(d, nullptr);
    // The highest addressed index is 2 * 2 + 3 * 7 = 25, so elements 26 to 29 catch writes past
    // the end, while the gaps catch those in between.
    std::vector<vrex_complex> A(30, vrex_complex{kSentinel, kSentinel});
    std::vector<bool> addressed(30, false);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j) {
            A[i * 2 + j * 7] = {0.1 * i + j, 0.2 * j - i};
            addressed[i * 2 + j * 7] = true;
        }
    std::vector<vrex_complex> W(9, vrex_complex{0.6, -0.8});
    d->entry.twiddle(A.data(), W.data(), 7, 3, 2);
    int changed = 0;
    for (int k = 0; k < 30; ++k) {
        if (!addressed[k]) {
            EXPECT_TRUE(A[k].re == kSentinel && A[k].im == kSentinel) << k;
        } else {
            ++changed;
        }
    }
    // The counter goes up for each addressed element whatever its value, so 12 = 3 * 4 confirms
    // that no two groups share an index.
    EXPECT_EQ(changed, 12);
}

INSTANTIATE_TEST_SUITE_P(All, Twiddle, ::testing::ValuesIn(descriptors(1)), name_of);

}  // namespace

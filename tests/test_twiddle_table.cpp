// Twiddle-factor tables: values, layouts, sharing, counts and release.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "alloc_counter.h"
#include "chain.h"
#include "codelets/twiddle.h"
#include "frame/memory.h"
#include "plans/plan.h"
#include "vrex.h"

namespace {

const long double kTwoPi = 6.283185307179586476925286766559L;

// w(k) = exp(-2 pi i k / n) in long double.
void expect_near_root(const vrex_complex &w, long k, int n) {
    // Reducing k first keeps the angle within one turn; the root is periodic in k, so its value
    // does not change.
    const long double a = kTwoPi * static_cast<long double>(k % n) / n;
    // The double angle k*theta carries a relative error of a few ulps.
    const double tol = 1e-15;
    EXPECT_NEAR(w.re, static_cast<double>(cosl(a)), tol) << "k=" << k << " n=" << n;
    EXPECT_NEAR(w.im, static_cast<double>(-sinl(a)), tol) << "k=" << k << " n=" << n;
}

// The value the table must hold: cos and -sin of k times the double quotient.
void expect_exact_factor(const vrex_complex &w, int k, int n) {
    // The comparison is exact, so the order of operations matters: the quotient is rounded first,
    // then multiplied by k, and k is not reduced modulo n. An equivalent formula such as 2 pi k /
    // n may round differently and fail on a correct table.
    const double theta = 6.283185307179586 / n;
    EXPECT_EQ(w.re, std::cos(k * theta)) << "k=" << k << " n=" << n;
    EXPECT_EQ(w.im, -std::sin(k * theta)) << "k=" << k << " n=" << n;
}

// Counts tables, not references: a table acquired twice is one entry.
int list_length() {
    int count = 0;
    for (twiddle_table *t = twiddle_list; t; t = t->next) ++count;
    return count;
}

// A failed EXPECT does not stop the test and null is still returned, so callers assert the result
// before they use it.
const codelet_info *twiddle_desc(int r, int dir) {
    const codelet_info *d = chain::find_codelet(VREX_TWIDDLE, r, dir);
    EXPECT_NE(d, nullptr) << "no twiddle codelet of radix " << r;
    return d;
}

// No exponents are listed, since the columns of a Rader row follow from the powers of g modulo p.
codelet_info rader_desc(int p, int g) {
    return codelet_info{nullptr, nullptr, p, -1, VREX_RADER, g, 0, nullptr};
}

// A table with one reference that never entered the list.
void release_stray_table() {
    // With one reference this release is the last, so the table would have to be unlinked. The
    // factor and the table live on the stack, which is why the call may run only where the process
    // is expected to exit.
    vrex_complex factor{1.0, 0.0};
    twiddle_table stray{1, twiddle_layout{}, &factor, nullptr, 1, nullptr};
    vrex_destroy_twiddle(&stray);
}

// Tests must release each table as often as they acquired it. The list and the volume are
// process-wide, so SetUp asserts that both are empty before a test counts anything, and TearDown
// reports what the test left behind.
class TwiddleTable : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(twiddle_list, nullptr);
        ASSERT_EQ(vrex_twiddle_volume, 0);
    }
    void TearDown() override {
        EXPECT_EQ(twiddle_list, nullptr);
        EXPECT_EQ(vrex_twiddle_volume, 0);
    }
};

}  // namespace

TEST_F(TwiddleTable, GenericLayoutHoldsAllNRootsFromTheirOwnIndex) {
    twiddle_table *t = compute_twiddle(12, nullptr);
    EXPECT_EQ(t->n, 12);
    EXPECT_TRUE(t->layout.generic);
    EXPECT_EQ(t->ref_count, 1);
    EXPECT_EQ(vrex_twiddle_volume, 12);
    for (int k = 0; k < 12; ++k) {
        // The exact check repeats the expected double arithmetic, while the next one compares with
        // a separate long double value, so an error common to both double computations would still
        // show.
        expect_exact_factor(t->factors[k], k, 12);
        expect_near_root(t->factors[k], k, 12);
    }
    // cos(pi/2) as computed, not rounded to 0.
    EXPECT_NE(t->factors[3].re, 0.0);
    EXPECT_NEAR(t->factors[3].re, 6.1e-17, 1e-18);
    EXPECT_EQ(t->factors[3].im, -1.0);
    vrex_destroy_twiddle(t);
}

TEST_F(TwiddleTable, LargeGenericTableComesWithoutRecurrence) {
    // A recurrence would drift; each factor must equal its own cos/sin.
    const int n = 4096 * 3;
    twiddle_table *t = compute_twiddle(n, nullptr);
    for (int k = 0; k < n; ++k) expect_exact_factor(t->factors[k], k, n);
    vrex_destroy_twiddle(t);
}

TEST_F(TwiddleTable, TwiddleLayoutHasRowsOfExponents) {
    const codelet_info *d = twiddle_desc(4, VREX_DIR_FORWARD);
    ASSERT_NE(d, nullptr);
    twiddle_table *t = compute_twiddle(12, d);
    EXPECT_FALSE(t->layout.generic);
    EXPECT_EQ(t->layout.size, 4);
    EXPECT_EQ(t->layout.twiddle_count, 3);
    // 3 groups of 3 factors: position i*3 + j holds w(i*(j+1)).
    for (int j = 0; j < 3; ++j) {
        EXPECT_EQ(t->factors[j].re, 1.0);
        // The value is computed as -sin(0), which is -0.0; EXPECT_EQ takes it as equal to 0.0.
        EXPECT_EQ(t->factors[j].im, 0.0);
    }
    // Position 4 is row 1, column 1, hence exponent 1 * 2 = 2. The angle is -2 pi * 2 / 12 = -60
    // degrees, which gives 0.5 and -sqrt(3)/2.
    expect_near_root(t->factors[4], 2, 12);
    EXPECT_NEAR(t->factors[4].re, 0.5, 1e-15);
    EXPECT_NEAR(t->factors[4].im, -std::sqrt(3.0) / 2, 1e-15);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) expect_exact_factor(t->factors[i * 3 + j], i * (j + 1), 12);
    vrex_destroy_twiddle(t);
}

// Each radix gets five rows. The exponents come from the codelet's own list rather than an assumed
// 1 to r - 1, and the count is asserted first because r - 1 serves as the row length below.
TEST_F(TwiddleTable, EveryRegistryTwiddleRadixGetsItsRows) {
    for (int r : {2, 3, 4, 5, 6, 7, 8, 9, 10, 16, 32, 64}) {
        const codelet_info *d = twiddle_desc(r, VREX_DIR_FORWARD);
        ASSERT_NE(d, nullptr);
        const int n = r * 5;
        twiddle_table *t = compute_twiddle(n, d);
        ASSERT_EQ(d->twiddle_count, r - 1);
        for (int i = 0; i < 5; ++i)
            for (int j = 0; j < r - 1; ++j)
                expect_exact_factor(t->factors[i * (r - 1) + j], i * d->twiddle_exponents[j], n);
        vrex_destroy_twiddle(t);
    }
}

// Tables of many rows, where factors repeat across rows (i*e = (i*p)*(e/p)):
// every position still holds its own factor, whichever way it was filled.
TEST_F(TwiddleTable, LargeTablesHoldEveryFactorOfTheirOwnProduct) {
    for (int r : {4, 6, 8, 9, 10, 16, 64}) {
        const codelet_info *d = twiddle_desc(r, VREX_DIR_FORWARD);
        ASSERT_NE(d, nullptr);
        // The row counts run from a pair to 4096 and include the odd 7. The largest table has n =
        // 64 * 4096 = 262144, and its exponent products still fit an int.
        for (int m : {2, 7, 1000, 4096}) {
            const int n = r * m;
            twiddle_table *t = compute_twiddle(n, d);
            for (int i = 0; i < m; ++i)
                for (int j = 0; j < r - 1; ++j)
                    expect_exact_factor(t->factors[i * (r - 1) + j], i * d->twiddle_exponents[j],
                                        n);
            vrex_destroy_twiddle(t);
        }
    }
}

TEST_F(TwiddleTable, ForwardAndBackwardCodeletsOfOneRadixShareATable) {
    const codelet_info *fwd = twiddle_desc(4, VREX_DIR_FORWARD);
    const codelet_info *bwd = twiddle_desc(4, VREX_DIR_BACKWARD);
    ASSERT_NE(fwd, nullptr);
    ASSERT_NE(bwd, nullptr);
    twiddle_table *a = compute_twiddle(12, fwd);
    twiddle_table *b = compute_twiddle(12, bwd);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->ref_count, 2);
    // The volume grows by n once per table, not per reference, so it is 12 and not 24.
    EXPECT_EQ(vrex_twiddle_volume, 12);
    EXPECT_EQ(list_length(), 1);
    vrex_destroy_twiddle(b);
    vrex_destroy_twiddle(a);
}

TEST_F(TwiddleTable, TablesDifferByLayoutAndBySize) {
    const codelet_info *d4 = twiddle_desc(4, VREX_DIR_FORWARD);
    const codelet_info *d2 = twiddle_desc(2, VREX_DIR_FORWARD);
    ASSERT_NE(d4, nullptr);
    ASSERT_NE(d2, nullptr);
    twiddle_table *generic = compute_twiddle(12, nullptr);
    twiddle_table *radix4 = compute_twiddle(12, d4);
    twiddle_table *radix2 = compute_twiddle(12, d2);
    twiddle_table *other_n = compute_twiddle(24, d4);
    EXPECT_NE(generic, radix4);
    EXPECT_NE(radix4, radix2);
    EXPECT_NE(radix4, other_n);
    EXPECT_EQ(list_length(), 4);
    // The volume counts n, not stored factors: the radix 4 table of size 12 holds 3 rows of 3 and
    // the radix 2 table 6 rows of 1, yet each adds 12.
    EXPECT_EQ(vrex_twiddle_volume, 12 + 12 + 12 + 24);
    // Newest first.
    EXPECT_EQ(twiddle_list, other_n);
    EXPECT_EQ(other_n->next, radix2);
    EXPECT_EQ(radix2->next, radix4);
    EXPECT_EQ(radix4->next, generic);
    // Unlinking from the middle keeps the rest of the list.
    vrex_destroy_twiddle(radix2);
    EXPECT_EQ(other_n->next, radix4);
    vrex_destroy_twiddle(other_n);
    EXPECT_EQ(twiddle_list, radix4);
    vrex_destroy_twiddle(generic);
    EXPECT_EQ(radix4->next, nullptr);
    vrex_destroy_twiddle(radix4);
}

TEST_F(TwiddleTable, DescriptorsAreComparedByContents) {
    const int e123[] = {1, 2, 3};
    const int e135[] = {1, 3, 5};
    const codelet_info a{"a", nullptr, 4, -1, VREX_TWIDDLE, 88, 3, e123};
    const int e123_copy[] = {1, 2, 3};
    // Differs from the first descriptor in name, direction, the 999 and the address of its
    // exponents, and must still share the table. The three after it change one property each,
    // exponents, size or count, and must not.
    const codelet_info same{"other name", nullptr, 4, +1, VREX_TWIDDLE, 999, 3, e123_copy};
    const codelet_info other_exponents{"c", nullptr, 4, -1, VREX_TWIDDLE, 88, 3, e135};
    const codelet_info other_size{"d", nullptr, 2, -1, VREX_TWIDDLE, 88, 3, e123};
    const codelet_info other_count{"e", nullptr, 4, -1, VREX_TWIDDLE, 88, 2, e123};
    twiddle_table *ta = compute_twiddle(16, &a);
    EXPECT_EQ(compute_twiddle(16, &same), ta);
    EXPECT_EQ(ta->ref_count, 2);
    twiddle_table *tb = compute_twiddle(16, &other_exponents);
    twiddle_table *tc = compute_twiddle(16, &other_size);
    twiddle_table *td = compute_twiddle(16, &other_count);
    EXPECT_NE(tb, ta);
    EXPECT_NE(tc, ta);
    EXPECT_NE(td, ta);
    // Exponents 1, 3, 5 over 4 rows: position i*3 + j holds w(i*e_j).
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 3; ++j) expect_exact_factor(tb->factors[i * 3 + j], i * e135[j], 16);
    EXPECT_EQ(vrex_twiddle_volume, 4 * 16);
    // The first table is listed twice because it was acquired twice.
    for (twiddle_table *t : {ta, ta, tb, tc, td}) vrex_destroy_twiddle(t);
}

// The powers of 3 modulo 7 are 1, 3, 2, 6, 4, 5, which fixes the order of the columns. Row 0
// multiplies them by 0, so its factors are all 1.
TEST_F(TwiddleTable, RaderLayoutFollowsPowersOfTheGenerator) {
    const codelet_info d = rader_desc(7, 3);
    twiddle_table *t = compute_twiddle(14, &d);
    // m = 2 rows of 6 factors; row 1 holds w(1), w(3), w(2), w(6), w(4), w(5).
    const int row1[] = {1, 3, 2, 6, 4, 5};
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(t->factors[k].re, 1.0);
        EXPECT_EQ(t->factors[k].im, 0.0);
        expect_exact_factor(t->factors[6 + k], row1[k], 14);
    }
    // A second setup's descriptor of the same prime shares the table.
    const codelet_info d2 = rader_desc(7, 3);
    EXPECT_EQ(compute_twiddle(14, &d2), t);
    EXPECT_EQ(vrex_twiddle_volume, 14);
    vrex_destroy_twiddle(t);
    vrex_destroy_twiddle(t);
}

// The powers of 2 modulo 11 run 1, 2, 4, 8, 5, 10, 9, 7, 3, 6. Each is reduced modulo the prime
// before it is multiplied by the row: row 2, column 4 holds w(2 * 5), not w(2 * 16).
TEST_F(TwiddleTable, RaderRowsOfALargerPrime) {
    const codelet_info d = rader_desc(11, 2);
    const int m = 3, n = 33;
    twiddle_table *t = compute_twiddle(n, &d);
    for (int i = 0; i < m; ++i) {
        int power = 1;
        for (int s = 0; s < 10; ++s) {
            expect_exact_factor(t->factors[i * 10 + s], i * power, n);
            power = power * 2 % 11;
        }
    }
    vrex_destroy_twiddle(t);
}

// Each repeated request returns the same table and adds a reference. The first two releases leave
// it listed with its full volume; only the third removes it.
TEST_F(TwiddleTable, ThreeAcquisitionsThreeReleases) {
    twiddle_table *t = compute_twiddle(20, nullptr);
    EXPECT_EQ(compute_twiddle(20, nullptr), t);
    EXPECT_EQ(compute_twiddle(20, nullptr), t);
    EXPECT_EQ(t->ref_count, 3);
    EXPECT_EQ(vrex_twiddle_volume, 20);
    vrex_destroy_twiddle(t);
    EXPECT_EQ(vrex_twiddle_volume, 20);
    EXPECT_EQ(twiddle_list, t);
    EXPECT_EQ(t->ref_count, 2);
    vrex_destroy_twiddle(t);
    EXPECT_EQ(vrex_twiddle_volume, 20);
    EXPECT_EQ(twiddle_list, t);
    vrex_destroy_twiddle(t);
    EXPECT_EQ(vrex_twiddle_volume, 0);
    EXPECT_EQ(twiddle_list, nullptr);
}

TEST_F(TwiddleTable, SizeOneTable) {
    twiddle_table *t = compute_twiddle(1, nullptr);
    EXPECT_EQ(t->factors[0].re, 1.0);
    EXPECT_EQ(t->factors[0].im, 0.0);
    vrex_destroy_twiddle(t);
}

// The size is divisible by the radix in both calls, 12 by 4 and 10 by 5, so the kind alone causes
// the refusal. A generic table is requested with a null descriptor, not with one of kind
// VREX_GENERIC.
TEST(TwiddleTableDeathTest, DescriptorOfAnotherKindIsFatal) {
    const codelet_info *leaf = chain::find_codelet(VREX_NOTW, 4, VREX_DIR_FORWARD);
    ASSERT_NE(leaf, nullptr);
    EXPECT_EXIT((alloc::child_keeps_its_objects(), compute_twiddle(12, leaf)),
                testing::ExitedWithCode(1), "^vrex: compute_twiddle: invalid argument\n$");
    const codelet_info generic_kind{nullptr, nullptr, 5, -1, VREX_GENERIC, 0, 0, nullptr};
    EXPECT_EXIT((alloc::child_keeps_its_objects(), compute_twiddle(10, &generic_kind)),
                testing::ExitedWithCode(1), "^vrex: compute_twiddle: invalid argument\n$");
}

TEST(TwiddleTableDeathTest, ReleasingATableOutsideTheListIsFatal) {
    EXPECT_EXIT(release_stray_table(), testing::ExitedWithCode(1),
                "^vrex: BUG in vrex_destroy_twiddle\n$");
}

// 2000000000 * 3 exceeds a 32-bit int, and 6000000000 modulo 7 is 1. The product of two largest
// ints stays below 2^62, so 64-bit arithmetic can serve as the reference.
TEST(MulMod, LargeOperandsWithoutOverflow) {
    EXPECT_EQ(mul_mod(2000000000, 3, 7), 1);
    EXPECT_EQ(mul_mod(2147483647, 2147483647, 1000003),
              static_cast<int>(2147483647LL * 2147483647LL % 1000003));
    EXPECT_EQ(mul_mod(0, 5, 3), 0);
    EXPECT_EQ(mul_mod(5, 0, 3), 0);
    // The fixed seed repeats the same operands on every run. The modulus starts at 1, which avoids
    // division by zero and includes the case where each result is 0.
    std::mt19937 gen(7);
    std::uniform_int_distribution<int> any(0, 2147483647);
    std::uniform_int_distribution<int> modulus(1, 1 << 30);
    for (int trial = 0; trial < 10000; ++trial) {
        const int a = any(gen), b = any(gen), p = modulus(gen);
        ASSERT_EQ(mul_mod(a, b, p), static_cast<int>(static_cast<int64_t>(a) * b % p))
            << a << " * " << b << " mod " << p;
    }
}

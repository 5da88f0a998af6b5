// The generic codelets on their own: groups, layout, in-place results and
// their single scratch row.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "alloc_counter.h"
#include "codelets/generic.h"
#include "codelets/twiddle.h"
#include "frame/memory.h"
#include "reference.h"
#include "vrex.h"

namespace {

using cvec = std::vector<vrex_complex>;
const vrex_complex kSentinel{-4321.5, 1234.75};

// Only the sign of dir selects the codelet, while expected_group multiplies by dir itself and so
// needs exactly -1 or 1.
void run(int dir, vrex_complex *A, const vrex_complex *W, int m, int r, int n, int dist) {
    (dir < 0 ? generic_codelet_forward : generic_codelet_backward)(A, W, m, r, n, dist);
}

// What the codelet must leave in group i, from the group's values b on entry:
// Y[k] = sum over l of b[l] * exp(dir 2 pi i l (i + k m) / n).
std::vector<ref::cld> expected_group(const cvec &b, int i, int m, int r, int n, int dir) {
    const long double two_pi = 6.283185307179586476925286766559L;
    std::vector<ref::cld> y(r);
    for (int k = 0; k < r; ++k) {
        ref::cld s = 0;
        for (int l = 0; l < r; ++l) {
            // The exponent is reduced modulo n in integers, which is exact and keeps the angle
            // below one full turn. For m = 3, r = 5, n = 15, the term l = 4, i = 2, k = 4 gives 4
            // * 14 = 56, reduced to 11.
            const long double a = two_pi * static_cast<long double>((l * (i + k * m)) % n) / n;
            s += ref::cld(b[l].re, b[l].im) * ref::cld(cosl(a), dir * sinl(a));
        }
        y[k] = s;
    }
    return y;
}

class Generic : public testing::Test {
protected:
    // Runs after each test, so every twiddle table a test computes has to be destroyed before its
    // body ends.
    void TearDown() override { EXPECT_EQ(vrex_twiddle_volume, 0); }
};

}  // namespace

TEST_F(Generic, SevenPointsOverSizeOneLeavesIsTheDirectTransform) {
    twiddle_table *t = compute_twiddle(7, nullptr);
    for (int dir : {VREX_DIR_FORWARD, VREX_DIR_BACKWARD}) {
        const cvec x = ref::random_signal(7, 70);
        cvec a = x;
        // With m = 1 and r = n = 7 the only group is i = 0, so the exponent shrinks to l * k / 7,
        // the plain transform of size 7.
        run(dir, a.data(), t->factors, 1, 7, 7, 1);
        EXPECT_LE(ref::rms_rel_error(a.data(), 1, ref::dft(ref::to_ld(x.data(), 7), dir)), 3e-16);
    }
    vrex_destroy_twiddle(t);
}

TEST_F(Generic, GroupsAreStridedAndOtherElementsUntouched) {
    // m = 3, r = 5, n = 15, dist 2: group 0 is elements 0, 6, 12, 18, 24,
    // group 1 is 2, 8, 14, 20, 26, group 2 is 4, 10, 16, 22, 28.
    const int m = 3, r = 5, n = 15, dist = 2;
    twiddle_table *t = compute_twiddle(n, nullptr);
    for (int dir : {VREX_DIR_FORWARD, VREX_DIR_BACKWARD}) {
        const cvec x = ref::random_signal(2 * n + 4, 15);
        cvec a = x;
        // The groups occupy even indices up to 2 * 2 + 4 * 6 = 28. The sentinels go on every odd
        // index and on the tail from 30 to 33, covering both the gaps between elements and the
        // space past the last group.
        for (size_t e = 1; e < a.size(); e += 2) a[e] = kSentinel;
        for (size_t e = 2 * n; e < a.size(); ++e) a[e] = kSentinel;
        // Taken after the sentinels are placed and before the in-place call overwrites the group
        // values that the expected results are computed from.
        const cvec before = a;
        run(dir, a.data(), t->factors, m, r, n, dist);
        for (int i = 0; i < m; ++i) {
            cvec group, got;
            for (int l = 0; l < r; ++l) {
                // Neighbouring groups start dist apart, while elements within one group are m *
                // dist apart, here 2 and 6.
                group.push_back(before[i * dist + l * m * dist]);
                got.push_back(a[i * dist + l * m * dist]);
            }
            EXPECT_LE(ref::rms_rel_error(got.data(), 1, expected_group(group, i, m, r, n, dir)),
                      1e-15)
                << "group " << i;
        }
        for (size_t e = 1; e < a.size(); e += 2) {
            EXPECT_EQ(a[e].re, kSentinel.re) << e;
            EXPECT_EQ(a[e].im, kSentinel.im) << e;
        }
        for (size_t e = 2 * n; e < a.size(); ++e) {
            EXPECT_EQ(a[e].re, kSentinel.re) << e;
            EXPECT_EQ(a[e].im, kSentinel.im) << e;
        }
    }
    vrex_destroy_twiddle(t);
}

TEST_F(Generic, RadixOneLeavesEveryElementUnchanged) {
    twiddle_table *t = compute_twiddle(4, nullptr);
    for (int dir : {VREX_DIR_FORWARD, VREX_DIR_BACKWARD}) {
        const cvec x = ref::random_signal(4, 1);
        cvec a = x;
        // With r = 1 the sum has only the term l = 0, whose factor is exp(0) = 1, so the
        // comparison below can be exact.
        run(dir, a.data(), t->factors, 4, 1, 4, 1);
        for (int e = 0; e < 4; ++e) {
            EXPECT_EQ(a[e].re, x[e].re);
            EXPECT_EQ(a[e].im, x[e].im);
        }
    }
    vrex_destroy_twiddle(t);
}

TEST_F(Generic, NoGroupsStillTakeAndReturnTheScratchRow) {
    cvec a(4, kSentinel);
    const vrex_complex w{1.0, 0.0};
    alloc::scope hooks;
    // With m = 0 there is no group to transform, yet one allocation and one matching free are
    // still expected, and the array must keep its sentinels.
    generic_codelet_forward(a.data(), &w, 0, 3, 0, 1);
    EXPECT_EQ(alloc::calls, 1);
    EXPECT_EQ(alloc::frees, 1);
    for (const vrex_complex &c : a) EXPECT_EQ(c.re, kSentinel.re);
}

TEST_F(Generic, OneScratchRowPerCallWhateverTheGroupCount) {
    const int m = 6, r = 7, n = 42;
    twiddle_table *t = compute_twiddle(n, nullptr);
    cvec a = ref::random_signal(n, 2);
    {
        // The hooks start after the twiddle table is built, so its allocations are not counted.
        alloc::scope hooks;
        generic_codelet_backward(a.data(), t->factors, m, r, n, 1);
        // Stops the test here on a wrong count, because the next line reads the first recorded
        // size. That size is one row of r = 7 elements, not the n = 42 of the whole array.
        ASSERT_EQ(alloc::calls, 1);
        EXPECT_EQ(alloc::sizes[0], r * sizeof(vrex_complex));
        EXPECT_EQ(alloc::frees, 1);
    }
    vrex_destroy_twiddle(t);
}

// Neither direction divides by the size, so the round trip scales each element by r. The tolerance
// grows with it, reaching 9.7e-12 for r = 97.
TEST_F(Generic, ForwardThenBackwardGivesTheInputTimesR) {
    // With m = 1 the codelet is a full transform of size r.
    for (int r : {3, 5, 11, 13, 97}) {
        twiddle_table *t = compute_twiddle(r, nullptr);
        const cvec x = ref::random_signal(r, r);
        cvec a = x;
        generic_codelet_forward(a.data(), t->factors, 1, r, r, 1);
        generic_codelet_backward(a.data(), t->factors, 1, r, r, 1);
        for (int e = 0; e < r; ++e) {
            EXPECT_NEAR(a[e].re, r * x[e].re, 1e-13 * r) << "r " << r;
            EXPECT_NEAR(a[e].im, r * x[e].im, 1e-13 * r) << "r " << r;
        }
        vrex_destroy_twiddle(t);
    }
}

// The registry of built-in codelets: order, signatures, descriptors.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "codelets/codelet_info.h"

namespace {

// Every size has a forward and a backward codelet, so these 18 sizes fill positions 0 to 35 and
// the 12 radices below fill 36 to 59. Tests in this file rely on 36 as the border between the
// kinds.
const int kNoTwiddleSizes[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 32, 64};
const int kTwiddleRadices[] = {2, 3, 4, 5, 6, 7, 8, 9, 10, 16, 32, 64};

TEST(Registry, HoldsSixtyDescriptorsInOrderThenNull) {
    std::vector<std::string> expected;
    for (int n : kNoTwiddleSizes) {
        expected.push_back("vrex_no_twiddle_" + std::to_string(n));
        expected.push_back("vrexi_no_twiddle_" + std::to_string(n));
    }
    for (int r : kTwiddleRadices) {
        expected.push_back("vrex_twiddle_" + std::to_string(r));
        expected.push_back("vrexi_twiddle_" + std::to_string(r));
    }
    ASSERT_EQ(expected.size(), 60u);
    for (int i = 0; i < 60; ++i) {
        ASSERT_NE(codelet_registry[i], nullptr) << i;
        EXPECT_EQ(codelet_registry[i]->name, expected[i]) << i;
    }
    // The null after the last descriptor is what ends the loops that walk the registry without a
    // count.
    EXPECT_EQ(codelet_registry[60], nullptr);
}

TEST(Registry, KnownPositions) {
    struct Case {
        int pos;
        const char *name;
        int signature;
    } cases[] = {{0, "vrex_no_twiddle_1", 23},
                 {35, "vrexi_no_twiddle_64", 1420},
                 {36, "vrex_twiddle_2", 44},
                 {59, "vrexi_twiddle_64", 1419}};
    // The signatures follow from size, direction and kind. The last no-twiddle entry gives 11 * (2
    // * 64 + 1) + 1 = 1420, and the twiddle codelet of the same size and direction gives 1419.
    for (const Case &c : cases) {
        EXPECT_STREQ(codelet_registry[c.pos]->name, c.name);
        EXPECT_EQ(codelet_registry[c.pos]->signature, c.signature);
    }
}

TEST(Registry, DescriptorFieldsFollowTheSignatureRule) {
    std::set<int> signatures;
    for (int i = 0; codelet_registry[i]; ++i) {
        const codelet_info &d = *codelet_registry[i];
        const bool notw = i < 36;
        EXPECT_EQ(d.kind, notw ? 0 : 1) << d.name;
        EXPECT_EQ(d.dir, i % 2 == 0 ? -1 : 1) << d.name;
        EXPECT_NE(d.entry.notw, nullptr) << d.name;
        const int b = d.dir > 0 ? 1 : 0, t = notw ? 1 : 0;
        // Size and direction make up the multiple of 11 and the kind is the remainder, 0 or 1, so
        // different descriptors can't collide.
        EXPECT_EQ(d.signature, 11 * (2 * d.size + b) + t) << d.name;
        EXPECT_EQ(d.signature, codelet_signature(d.size, d.dir, notw)) << d.name;
        EXPECT_TRUE(signatures.insert(d.signature).second) << "duplicate " << d.name;
        if (notw) {
            EXPECT_EQ(d.twiddle_count, 0) << d.name;
            EXPECT_EQ(d.twiddle_exponents, nullptr) << d.name;
        } else {
            ASSERT_EQ(d.twiddle_count, d.size - 1) << d.name;
            for (int j = 0; j < d.twiddle_count; ++j) EXPECT_EQ(d.twiddle_exponents[j], j + 1);
        }
    }
    EXPECT_EQ(signatures.size(), 60u);
    // 24 = 11 * 2 + 2 leaves remainder 2, which no kind produces. A signature of 0 would need size
    // 0.
    EXPECT_EQ(signatures.count(24), 0u);  // a signature nobody bears
    EXPECT_EQ(signatures.count(0), 0u);
}

TEST(Registry, EachTwiddleCodeletHasItsOwnExponentArray) {
    std::set<const int *> arrays;
    // A set of pointers compares addresses, not contents. Forward and backward codelets of one
    // radix list the same exponents, yet must not share the array.
    for (int i = 36; i < 60; ++i) arrays.insert(codelet_registry[i]->twiddle_exponents);
    EXPECT_EQ(arrays.size(), 24u);
}

TEST(Registry, ForwardTwiddleRadicesDividing64ComeInOrder) {
    std::vector<int> radices;
    for (int i = 0; codelet_registry[i]; ++i) {
        const codelet_info &d = *codelet_registry[i];
        // Of the radices, 3, 5, 6, 7, 9 and 10 do not divide 64 and drop out; the rest keep their
        // registry order.
        if (d.kind == 1 && d.dir == -1 && 64 % d.size == 0) radices.push_back(d.size);
    }
    EXPECT_EQ(radices, (std::vector<int>{2, 4, 8, 16, 32, 64}));
}

TEST(Registry, TwiddleFiveAndNoTwiddleFive) {
    const codelet_info *tw = nullptr, *nt = nullptr;
    for (int i = 0; codelet_registry[i]; ++i) {
        // Copying into a std::string makes the comparisons below compare text instead of pointers.
        std::string name = codelet_registry[i]->name;
        if (name == "vrex_twiddle_5") tw = codelet_registry[i];
        if (name == "vrex_no_twiddle_5") nt = codelet_registry[i];
    }
    // Fatal, because both pointers are dereferenced next and stay null if a name was not found.
    ASSERT_TRUE(tw && nt);
    EXPECT_EQ(tw->twiddle_count, 4);
    EXPECT_EQ(std::vector<int>(tw->twiddle_exponents, tw->twiddle_exponents + 4),
              (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(nt->twiddle_count, 0);
    EXPECT_EQ(nt->twiddle_exponents, nullptr);
}

}  // namespace

// The wisdom list: keys, answers, replacement, order, forgetting.
#include <gtest/gtest.h>

#include <cstdlib>

#include "observe.h"
#include "vrex.h"
#include "wisdom/store.h"

namespace {

// The six values that tell one entry from another, in the order wisdom_add and wisdom_lookup take
// them. The tests fill it by position, so moving a field would change the meaning of every case.
struct Key {
    int n, flags, dir, category, istride, ostride;
};

struct Answer {
    int type, signature, recurse_kind;
};

// A key as the planner records it: measured, consulting, no vector recursion.
constexpr Key base_key = {16, 529, -1, 0, 1, 1};
constexpr Answer twiddle_answer = {1, 353, 0};

void add(const Key &k, const Answer &a) {
    wisdom_add(k.n, k.flags, k.dir, k.category, k.istride, k.ostride, a.type, a.signature,
               a.recurse_kind);
}

// Returns whether the key is found; *a receives the answer when it is.
bool lookup(const Key &k, Answer *a) {
    // The final 0 asks for a plain read into *a; with 1, as in LookupWithReplaceOverwritesAnswer,
    // the same call writes the caller's three values into the entry.
    return wisdom_lookup(k.n, k.flags, k.dir, k.category, k.istride, k.ostride, &a->type,
                         &a->signature, &a->recurse_kind, 0) != 0;
}

// Walks the list itself instead of asking wisdom_lookup, so a second entry for the same key would
// be counted too.
int entry_count() {
    int count = 0;
    for (const wisdom_entry *e = wisdom_list; e; e = e->next) ++count;
    return count;
}

void expect_answer(const Answer &got, const Answer &want) {
    EXPECT_EQ(got.type, want.type);
    EXPECT_EQ(got.signature, want.signature);
    EXPECT_EQ(got.recurse_kind, want.recurse_kind);
}

class WisdomStoreTest : public FreshWisdom {};

TEST_F(WisdomStoreTest, AddThenLookup) {
    add(base_key, twiddle_answer);
    ASSERT_EQ(entry_count(), 1);

    // No entry here holds -7, so a field the lookup failed to write would show.
    Answer got = {-7, -7, -7};
    ASSERT_TRUE(lookup(base_key, &got));
    expect_answer(got, twiddle_answer);

    // An estimating request (no VREX_BY_MEASUREMENT) finds the measured answer.
    Key estimating = base_key;
    // 528 is 529 without the bit 1 that marks a measured request; the lookup must match although
    // the flags differ in that bit.
    estimating.flags = 528;
    got = {-7, -7, -7};
    ASSERT_TRUE(lookup(estimating, &got));
    expect_answer(got, twiddle_answer);

    // A miss leaves the answer variables as they were.
    Key other = base_key;
    other.n = 8;
    got = {-7, -7, -7};
    EXPECT_FALSE(lookup(other, &got));
    expect_answer(got, {-7, -7, -7});
}

TEST_F(WisdomStoreTest, EveryKeyFieldAndFlagBitSeparatesEntries) {
    struct Case {
        const char *name;
        Key key;
    };
    // Each key departs from base_key in one field or one flag bit: 537 adds 8, 531 adds 2, 533
    // adds 4, and 17 drops 512.
    const Case cases[] = {
        {"n", {32, 529, -1, 0, 1, 1}},
        {"same array", {16, 537, -1, 0, 1, 1}},
        {"uninterpreted bit 2", {16, 531, -1, 0, 1, 1}},
        {"uninterpreted bit 4", {16, 533, -1, 0, 1, 1}},
        {"without no-vector-recursion", {16, 17, -1, 0, 1, 1}},
        {"direction", {16, 529, 1, 0, 1, 1}},
        {"category", {16, 529, -1, 1, 1, 1}},
        {"input stride", {16, 529, -1, 0, 2, 1}},
        {"output stride", {16, 529, -1, 0, 1, 2}},
    };
    const Answer other_answer = {0, 177, 0};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        vrex_forget_wisdom();
        add(base_key, twiddle_answer);

        Answer got = {-7, -7, -7};
        // Only base_key is stored at this point, so a hit would mean that the changed field is
        // left out of the comparison.
        EXPECT_FALSE(lookup(c.key, &got));

        add(c.key, other_answer);
        EXPECT_EQ(entry_count(), 2);
        ASSERT_TRUE(lookup(c.key, &got));
        expect_answer(got, other_answer);
        ASSERT_TRUE(lookup(base_key, &got));
        expect_answer(got, twiddle_answer);
    }
}

TEST_F(WisdomStoreTest, LookupWithoutConsultWisdomFindsNothing) {
    // Such an entry cannot be added; put one in by hand to see that the flag
    // test comes before the search.
    auto *e = static_cast<wisdom_entry *>(vrex_malloc(sizeof(wisdom_entry)));
    *e = {16, 513, -1, 0, 1, 1, 1, 353, 0, nullptr};
    // The entry's flags, 513 = 512 + 1, lack the 16 that asks to consult wisdom. They equal the
    // request's flags, so a search would find the entry.
    wisdom_list = e;
    Answer got = {-7, -7, -7};
    EXPECT_FALSE(lookup({16, 513, -1, 0, 1, 1}, &got));
    expect_answer(got, {-7, -7, -7});
}

TEST_F(WisdomStoreTest, NewKeysGoToHeadAndExistingKeysKeepTheirPlace) {
    const Key a = base_key;
    Key b = base_key;
    b.n = 8;
    Key c = base_key;
    c.n = 4;
    add(a, twiddle_answer);
    add(b, twiddle_answer);
    add(c, twiddle_answer);
    // Three adds leave the list as n = 4, 8, 16, so the entry of a is third. Its address is kept
    // to show below that the update reuses the node.
    const wisdom_entry *first_a = wisdom_list->next->next;

    const Answer later = {0, 89, 0};
    add(a, later);
    ASSERT_EQ(entry_count(), 3);
    EXPECT_EQ(wisdom_list->n, 4);
    EXPECT_EQ(wisdom_list->next->n, 8);
    ASSERT_EQ(wisdom_list->next->next, first_a);
    EXPECT_EQ(first_a->n, 16);
    expect_answer({first_a->type, first_a->signature, first_a->recurse_kind}, later);
}

TEST_F(WisdomStoreTest, LookupWithReplaceOverwritesAnswer) {
    add(base_key, twiddle_answer);
    Answer replacement = {0, 177, 0};
    EXPECT_EQ(wisdom_lookup(base_key.n, base_key.flags, base_key.dir, base_key.category,
                            base_key.istride, base_key.ostride, &replacement.type,
                            &replacement.signature, &replacement.recurse_kind, 1),
              1);
    // With replace set the three values are input: they go into the entry and come back unchanged.
    expect_answer(replacement, {0, 177, 0});
    Answer got = {-7, -7, -7};
    ASSERT_TRUE(lookup(base_key, &got));
    expect_answer(got, replacement);
    EXPECT_EQ(entry_count(), 1);
}

TEST_F(WisdomStoreTest, RecordsOnlyMeasuredConsultingRequests) {
    // 512, 513 and 1 lack the consulting bit 16; 512, 528 and 16 lack the measuring bit 1. One
    // missing bit is enough to drop the entry.
    const int flags[] = {512, 513, 528, 16, 1};
    for (int f : flags) {
        SCOPED_TRACE(f);
        Key k = base_key;
        k.flags = f;
        add(k, twiddle_answer);
        EXPECT_EQ(wisdom_list, nullptr);
    }
    // Vector recursion is fine as long as the flags do not rule it out.
    add({16, 17, -1, 0, 1, 1}, {1, 353, 1});
    EXPECT_EQ(entry_count(), 1);
}

TEST_F(WisdomStoreTest, ConflictingOptionsAreFatalBeforeAnyOtherTest) {
    // Recursion kind 1 contradicts the bit 512 in both values. Flags 512 alone would otherwise be
    // dropped silently, so the exit there shows that the conflict is tested first.
    const int flags[] = {529, 512};
    for (int f : flags) {
        SCOPED_TRACE(f);
        EXPECT_EXIT(wisdom_add(16, f, -1, 0, 1, 1, 1, 353, 1), testing::ExitedWithCode(1),
                    "^vrex: bug in planner \\(conflicting plan options\\)\n$");
    }
}

int frees_seen = 0;
// The hook stands in for the ordinary release, so it has to free the memory as well as count it.
void counting_free(void *p) {
    ++frees_seen;
    std::free(p);
}

TEST_F(WisdomStoreTest, ForgetFreesEveryEntry) {
    vrex_forget_wisdom();
    EXPECT_EQ(wisdom_list, nullptr);

    for (int n : {2, 3, 5}) add({n, 529, -1, 0, 1, 1}, twiddle_answer);
    // The count starts after the adds, so it covers just the release of the three entries.
    frees_seen = 0;
    vrex_free_hook = counting_free;
    vrex_forget_wisdom();
    EXPECT_EQ(frees_seen, 3);
    EXPECT_EQ(wisdom_list, nullptr);
    Answer got = {-7, -7, -7};
    EXPECT_FALSE(lookup({2, 529, -1, 0, 1, 1}, &got));
}

void *null_malloc(size_t) { return nullptr; }

TEST_F(WisdomStoreTest, NullFromMallocHookRecordsNothing) {
    add(base_key, twiddle_answer);
    vrex_malloc_hook = null_malloc;

    Key other = base_key;
    other.n = 8;
    // The failed allocation must leave the list as it was: the new key is dropped and base_key
    // stays.
    add(other, twiddle_answer);
    EXPECT_EQ(entry_count(), 1);
    Answer got = {-7, -7, -7};
    EXPECT_FALSE(lookup(other, &got));

    // Updating a present key needs no allocation.
    const Answer later = {0, 177, 0};
    add(base_key, later);
    ASSERT_TRUE(lookup(base_key, &got));
    expect_answer(got, later);
    vrex_malloc_hook = nullptr;
}

}  // namespace

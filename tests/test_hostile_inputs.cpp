// Hostile input at the public boundary: every entry point that may refuse
// its arguments refuses them as documented (a null plan, -1, or nothing at
// all), leaves nothing allocated, the counters and the wisdom store as they
// were, and the process alive. Sizes of 0 and below, shapes whose element
// count does not fit in 32 bits, ranks of 0 and below, bad directions, null
// handles, streams and strings, and wisdom texts of random bytes, of
// megabytes, and of entries that name no usable plan.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "alloc_counter.h"
#include "chain.h"
#include "frame/memory.h"
#include "observe.h"
#include "reference.h"
#include "vrex.h"
#include "wisdom/store.h"

namespace {

using cvec = std::vector<vrex_complex>;

// A row of a table: what is tried, and the call, which says whether it gave
// the documented refusal.
struct hostile {
    std::string what;
    std::function<bool()> refused;
};

class HostileInputs : public testing::Test {
protected:
    void SetUp() override { vrex_forget_wisdom(); }
    void TearDown() override { vrex_forget_wisdom(); }

    // Runs every row with counting allocation hooks: the row must be
    // refused, and afterwards no block, counted object or wisdom entry may
    // be left that was not there before.
    void expect_refused(const std::vector<hostile> &rows) {
        for (const hostile &row : rows) {
            SCOPED_TRACE(row.what);
            const int nodes = vrex_live_nodes, plans = vrex_live_plans;
            const int volume = vrex_twiddle_volume;
            const std::vector<entry_values> store = store_contents();
            bool refused;
            int blocks;
            {
                alloc::scope counting;
                refused = row.refused();
                blocks = alloc::calls - alloc::frees;
            }
            EXPECT_TRUE(refused);
            EXPECT_EQ(blocks, 0) << "blocks left allocated";
            EXPECT_EQ(vrex_live_nodes, nodes);
            EXPECT_EQ(vrex_live_plans, plans);
            EXPECT_EQ(vrex_twiddle_volume, volume);
            EXPECT_TRUE(store_contents() == store) << "the store changed";
        }
        tried_ += rows.size();
    }

    void report(const char *family) {
        std::printf("%s: %zu hostile inputs\n", family, tried_);
        RecordProperty("hostile_inputs", static_cast<int>(tried_));
    }

    size_t tried_ = 0;
};

// ------------------------------------------------------------ plan creation

const int kBadSizes[] = {0, -1, -4, -1000, INT_MIN};
const int kBadDirections[] = {0, 2, -2, 3, INT_MAX, INT_MIN};
const int kFlagSets[] = {0, VREX_BY_MEASUREMENT,
                         VREX_BY_MEASUREMENT | VREX_CONSULT_WISDOM | VREX_SAME_ARRAY};

TEST_F(HostileInputs, OneDimensionalCreationRefusesBadSizesAndDirections) {
    // Arrays that measurement would overwrite: a refusal leaves them alone.
    static cvec in(64, vrex_complex{1.5, -2.5}), out(64, vrex_complex{3.5, 4.5});
    auto untouched = [] {
        for (size_t i = 0; i < in.size(); ++i)
            if (in[i].re != 1.5 || in[i].im != -2.5 || out[i].re != 3.5 || out[i].im != 4.5)
                return false;
        return true;
    };
    std::vector<hostile> rows;
    for (int flags : kFlagSets) {
        const std::string f = " flags " + std::to_string(flags);
        for (int n : kBadSizes) {
            const std::string s = "size " + std::to_string(n) + f;
            rows.push_back({"create " + s, [=] {
                                return vrex_create_plan(n, VREX_DIR_FORWARD, flags) == nullptr;
                            }});
            rows.push_back({"create_specific " + s, [=] {
                                return vrex_create_plan_specific(n, VREX_DIR_BACKWARD, flags,
                                                                 in.data(), 1, out.data(),
                                                                 1) == nullptr &&
                                       untouched();
                            }});
        }
        for (int dir : kBadDirections)
            for (int n : {1, 8, 17, 1000}) {
                const std::string s =
                    "size " + std::to_string(n) + " direction " + std::to_string(dir) + f;
                rows.push_back(
                    {"create " + s, [=] { return vrex_create_plan(n, dir, flags) == nullptr; }});
                rows.push_back({"create_specific " + s, [=] {
                                    return vrex_create_plan_specific(n, dir, flags, in.data(), 1,
                                                                     out.data(), 1) == nullptr &&
                                           untouched();
                                }});
            }
    }
    expect_refused(rows);
    report("one-dimensional creation");
}

// Every way to ask for a multi-dimensional plan, with the same shape.
struct nd_entry {
    const char *name;
    int rank;  // 0: any rank; 2 or 3: only shapes of that rank
    std::function<vrexnd_plan(int rank, const int *sizes, int dir, int flags)> create;
};

cvec nd_in(256, vrex_complex{1.5, -2.5}), nd_out(256, vrex_complex{3.5, 4.5});

const nd_entry kNdEntries[] = {
    {"nd", 0, [](int r, const int *s, int d, int f) { return vrexnd_create_plan(r, s, d, f); }},
    {"nd_specific", 0,
     [](int r, const int *s, int d, int f) {
         return vrexnd_create_plan_specific(r, s, d, f, nd_in.data(), 1, nd_out.data(), 1);
     }},
    {"2d", 2, [](int, const int *s, int d, int f) { return vrex2d_create_plan(s[0], s[1], d, f); }},
    {"2d_specific", 2,
     [](int, const int *s, int d, int f) {
         return vrex2d_create_plan_specific(s[0], s[1], d, f, nd_in.data(), 2, nd_out.data(), 1);
     }},
    {"3d", 3,
     [](int, const int *s, int d, int f) { return vrex3d_create_plan(s[0], s[1], s[2], d, f); }},
    {"3d_specific", 3,
     [](int, const int *s, int d, int f) {
         return vrex3d_create_plan_specific(s[0], s[1], s[2], d, f, nd_in.data(), 1, nd_out.data(),
                                            3);
     }},
};

TEST_F(HostileInputs, MultiDimensionalCreationRefusesBadShapesRanksAndDirections) {
    struct shape_case {
        std::string what;
        std::vector<int> sizes;
        int dir;
    };
    std::vector<shape_case> shapes = {
        {"65536 x 65536", {65536, 65536}, -1},
        {"46341 x 46341", {46341, 46341}, 1},
        {"INT_MAX x 2", {INT_MAX, 2}, -1},
        {"2048 x 2048 x 1024", {2048, 2048, 1024}, 1},
        {"1024 x 2 x 1048576", {1024, 2, 1048576}, -1},
        {"65536 x 256 x 256 x 1", {65536, 256, 256, 1}, 1},
        {"3 x 0", {3, 0}, -1},
        {"0 x 5 x 5", {0, 5, 5}, 1},
        {"4 x 4 x -4", {4, 4, -4}, -1},
        {"INT_MIN x 8", {INT_MIN, 8}, 1},
        {"7 x 1 x 2 x -1", {7, 1, 2, -1}, -1},
    };
    for (int dir : kBadDirections) {
        shapes.push_back({"4 x 17 direction " + std::to_string(dir), {4, 17}, dir});
        shapes.push_back({"2 x 3 x 5 direction " + std::to_string(dir), {2, 3, 5}, dir});
        shapes.push_back({"101 direction " + std::to_string(dir), {101}, dir});
    }
    auto untouched = [] {
        for (size_t i = 0; i < nd_in.size(); ++i)
            if (nd_in[i].re != 1.5 || nd_in[i].im != -2.5 || nd_out[i].re != 3.5 ||
                nd_out[i].im != 4.5)
                return false;
        return true;
    };
    const int flag_sets[] = {0, VREX_SAME_ARRAY | VREX_ND_BUFFERED,
                             VREX_WORK_PER_CALL | VREX_BY_MEASUREMENT | VREX_CONSULT_WISDOM};
    std::vector<hostile> rows;
    for (const nd_entry &e : kNdEntries)
        for (int flags : flag_sets) {
            const std::string f = std::string(e.name) + " flags " + std::to_string(flags) + ": ";
            for (const shape_case &s : shapes) {
                const int rank = static_cast<int>(s.sizes.size());
                if (e.rank && e.rank != rank) continue;
                // A bad direction with a valid shape is refused by the
                // planner; measuring on the caller's arrays may then have
                // written them, so only refused shapes must leave them alone.
                const bool shape_refused = s.dir == -1 || s.dir == 1;
                rows.push_back({f + s.what, [=] {
                                    return e.create(rank, s.sizes.data(), s.dir, flags) ==
                                               nullptr &&
                                           (!shape_refused || untouched());
                                }});
            }
            if (e.rank) continue;
            const int sizes[] = {4, 4, 4};
            for (int rank : {0, -1, -3, INT_MIN})
                rows.push_back({f + "rank " + std::to_string(rank), [=] {
                                    return e.create(rank, sizes, VREX_DIR_FORWARD, flags) ==
                                               nullptr &&
                                           untouched();
                                }});
            rows.push_back({f + "null sizes", [=] {
                                return e.create(2, nullptr, VREX_DIR_FORWARD, flags) == nullptr &&
                                       untouched();
                            }});
        }
    expect_refused(rows);
    report("multi-dimensional creation");
}

// ------------------------------------------------------------ null handles

TEST_F(HostileInputs, NullHandlesStreamsAndStringsAreRefusedQuietly) {
    vrex_plan plan = vrex_create_plan(47, VREX_DIR_FORWARD, 0);
    const int shape[] = {4, 17};
    vrexnd_plan nd = vrexnd_create_plan(2, shape, VREX_DIR_BACKWARD, VREX_SAME_ARRAY);
    ASSERT_NE(plan, nullptr);
    ASSERT_NE(nd, nullptr);
    vrex_import_wisdom_from_string("(VREX-2.1.3 (16 529 -1 0 1 1 0 353 0))");
    FILE *f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    auto prints_nothing = [](const std::function<void()> &print) {
        testing::internal::CaptureStdout();
        print();
        return testing::internal::GetCapturedStdout().empty();
    };
    auto stream_empty = [f] { return std::ftell(f) == 0; };
    int sink_calls = 0;
    void *data = &sink_calls;
    const std::vector<hostile> rows = {
        {"destroy null plan", [] { return vrex_destroy_plan(nullptr), true; }},
        {"destroy null nd plan", [] { return vrexnd_destroy_plan(nullptr), true; }},
        {"print null plan", [&] { return prints_nothing([] { vrex_print_plan(nullptr); }); }},
        {"print null nd plan", [&] { return prints_nothing([] { vrexnd_print_plan(nullptr); }); }},
        {"fprint null plan", [&] { return vrex_fprint_plan(f, nullptr), stream_empty(); }},
        {"fprint null nd plan", [&] { return vrexnd_fprint_plan(f, nullptr), stream_empty(); }},
        {"fprint plan to null stream", [&] { return vrex_fprint_plan(nullptr, plan), true; }},
        {"fprint nd plan to null stream", [&] { return vrexnd_fprint_plan(nullptr, nd), true; }},
        {"export to null stream", [] { return vrex_export_wisdom_to_file(nullptr), true; }},
        {"export to null sink", [&] { return vrex_export_wisdom(nullptr, data), sink_calls == 0; }},
        {"import from null stream", [] { return vrex_import_wisdom_from_file(nullptr) == -1; }},
        {"import from null string", [] { return vrex_import_wisdom_from_string(nullptr) == -1; }},
        {"import from null source", [&] { return vrex_import_wisdom(nullptr, data) == -1; }},
    };
    expect_refused(rows);
    std::fclose(f);
    vrex_destroy_plan(plan);
    vrexnd_destroy_plan(nd);
    report("null handles");
}

// ------------------------------------------------------------ wisdom texts

// A source over exact bytes, NUL included, ending with -1.
struct byte_source {
    const std::string *text;
    size_t at;
    static int next(void *data) {
        auto *b = static_cast<byte_source *>(data);
        if (b->at >= b->text->size()) return -1;
        return static_cast<unsigned char>((*b->text)[b->at++]);
    }
};

int import_bytes(const std::string &text) {
    byte_source b{&text, 0};
    return vrex_import_wisdom(byte_source::next, &b);
}

bool c_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

std::string random_bytes(std::mt19937 &gen, size_t n) {
    std::uniform_int_distribution<int> byte(0, 255);
    std::string s(n, '\0');
    for (char &c : s) c = static_cast<char>(byte(gen));
    return s;
}

const char kHeader[] = "(VREX-2.1.3";

// What importing a text of random bytes gives: 0 only when it is the header
// and then, after white space, the closing parenthesis; a NUL ends the input.
int expected_result(const std::string &text) {
    const std::string header = kHeader;
    if (text.compare(0, header.size(), header) != 0) return -1;
    size_t at = header.size();
    while (at < text.size() && c_space(text[at])) ++at;
    return at < text.size() && text[at] == ')' ? 0 : -1;
}

TEST_F(HostileInputs, RandomBytesAreRefusedAndLeaveTheStoreAlone) {
    vrex_import_wisdom_from_string("(VREX-2.1.3 (16 529 -1 0 1 1 0 353 0))");
    std::mt19937 gen(20240611);
    std::uniform_int_distribution<int> length(1, 3000);
    std::vector<hostile> rows;
    for (int i = 0; i < 300; ++i) {
        // Random bytes from the start, or after the header: apart from a
        // tail that closes the text at once, no such text is wisdom. The
        // string adapter sees the text up to its first NUL.
        const std::string tail = random_bytes(gen, static_cast<size_t>(length(gen)));
        const std::string text = i % 2 ? kHeader + tail : tail;
        const std::string as_string = text.c_str();
        rows.push_back({"random text " + std::to_string(i), [text, as_string] {
                            return import_bytes(text) == expected_result(text) &&
                                   vrex_import_wisdom_from_string(as_string.c_str()) ==
                                       expected_result(as_string);
                        }});
    }
    // A source that breaks its contract with codes outside 0 to 255.
    for (int code : {256, 300, -2, INT_MAX, INT_MIN})
        rows.push_back({"source code " + std::to_string(code), [code] {
                            int state[2] = {code, 0};
                            return vrex_import_wisdom(
                                       [](void *d) {
                                           int *s = static_cast<int *>(d);
                                           return s[1]++ < 4 ? s[0] : -1;
                                       },
                                       state) == -1;
                        }});
    expect_refused(rows);
    report("random wisdom texts");
}

// Texts of a megabyte: refused where malformed, read in full where not, and
// either way without a buffer that grows with them.
TEST_F(HostileInputs, MegabyteWisdomTexts) {
    const size_t mb = 1 << 20;
    std::mt19937 gen(7);
    const std::string blanks(mb, ' ');
    std::vector<hostile> rows = {
        {"1 MB of random bytes", [&] { return import_bytes(random_bytes(gen, mb)) == -1; }},
        {"1 MB of '('", [&] { return import_bytes(kHeader + std::string(mb, '(')) == -1; }},
        {"1 MB of digits",
         [&] { return import_bytes(kHeader + std::string(" (") + std::string(mb, '7')) == -1; }},
        {"1 MB of blanks and no end", [&] { return import_bytes(kHeader + blanks) == -1; }},
        {"1 MB with a NUL inside the header",
         [&] { return import_bytes("(VREX-2" + blanks + '\0' + ".1.3)") == -1; }},
        {"1 MB entry of nine values and more",
         [&] {
             std::string t = kHeader + std::string(" (");
             while (t.size() < mb) t += "1 ";
             return import_bytes(t + ")") == -1;
         }},
    };
    expect_refused(rows);

    // Well-formed texts of a megabyte are read to the end.
    {
        alloc::scope counting;
        EXPECT_EQ(import_bytes("(" + blanks + "V R E X - 2 . 1 . 3" + blanks + ")"), 0);
        EXPECT_EQ(alloc::calls, 0);
        EXPECT_EQ(wisdom_list, nullptr);
        // A megabyte of leading zeros is still the number 16.
        EXPECT_EQ(import_bytes(kHeader + std::string(" (") + std::string(mb, '0') +
                               "16 529 -1 0 1 1 0 353 0))"),
                  0);
        EXPECT_EQ(alloc::calls, 1);
    }
    ASSERT_NE(wisdom_list, nullptr);
    EXPECT_EQ(wisdom_list->n, 16);
    vrex_forget_wisdom();
    std::string many = kHeader;
    const int entries = 2000;
    for (int i = 1; i <= entries; ++i)
        many += std::string(500, '\n') + "(" + std::to_string(i) + " 529 -1 0 1 1 0 353 0)";
    ASSERT_GT(many.size(), mb);
    {
        alloc::scope counting;
        EXPECT_EQ(import_bytes(many + ")"), 0);
        EXPECT_EQ(store_contents().size(), static_cast<size_t>(entries));
        vrex_forget_wisdom();
        // Without the closing parenthesis the text fails at its end, and the
        // entries read before stay.
        EXPECT_EQ(import_bytes(many), -1);
        EXPECT_EQ(store_contents().size(), static_cast<size_t>(entries));
        vrex_forget_wisdom();
        EXPECT_EQ(alloc::calls, alloc::frees);
    }
    tried_ += 4;
    report("megabyte wisdom texts");
}

// Entries that no plan can come from: the planner that consults them
// searches instead and still plans correctly; an entry that contradicts
// itself never reaches the store.
TEST_F(HostileInputs, WisdomThatNamesNoUsablePlanIsIgnored) {
    const int fwd = VREX_DIR_FORWARD;
    const int notw8 = chain::find_codelet(VREX_NOTW, 8, fwd)->signature;
    const int notw16_backward = chain::find_codelet(VREX_NOTW, 16, VREX_DIR_BACKWARD)->signature;
    const int twiddle32 = chain::find_codelet(VREX_TWIDDLE, 32, fwd)->signature;
    const int twiddle3 = chain::find_codelet(VREX_TWIDDLE, 3, fwd)->signature;
    struct answer {
        const char *what;
        int type, signature;
    };
    const answer answers[] = {
        {"a leaf of another size", VREX_NOTW, notw8},
        {"a leaf of the other direction", VREX_NOTW, notw16_backward},
        {"a radix that does not divide", VREX_TWIDDLE, twiddle32},
        {"a radix of 3 for a power of two", VREX_TWIDDLE, twiddle3},
        {"a leaf under the twiddle kind", VREX_TWIDDLE, notw8},
        {"a reserved kind", 7, notw8},
        {"a negative kind", -1, 0},
        {"a signature of no codelet", VREX_NOTW, 123456789},
        {"a Rader root", VREX_RADER, 0},
    };
    int tried = 0;
    for (const answer &a : answers) {
        SCOPED_TRACE(a.what);
        // For 16 at unit strides, as the planner looks it up by estimate
        // with wisdom.
        const std::string text =
            std::string(kHeader) + " (16 " +
            std::to_string(VREX_BY_MEASUREMENT | VREX_CONSULT_WISDOM | VREX_NO_VECTOR_RECURSION) +
            " -1 0 1 1 " + std::to_string(a.type) + " " + std::to_string(a.signature) + " 0))";
        ASSERT_EQ(vrex_import_wisdom_from_string(text.c_str()), 0);
        {
            alloc::scope counting;
            vrex_plan p = vrex_create_plan(16, fwd, VREX_CONSULT_WISDOM);
            ASSERT_NE(p, nullptr);
            const cvec x = ref::random_signal(16, 3);
            cvec in = x, out(16);
            vrex_one(p, in.data(), out.data());
            EXPECT_LT(ref::rms_rel_error(out.data(), 1, ref::dft(ref::to_ld(x.data(), 16), fwd)),
                      1e-13);
            vrex_destroy_plan(p);
            EXPECT_EQ(alloc::calls, alloc::frees);
        }
        EXPECT_EQ(vrex_live_nodes, 0);
        EXPECT_EQ(vrex_live_plans, 0);
        EXPECT_EQ(vrex_twiddle_volume, 0);
        vrex_forget_wisdom();
        ++tried;
    }
    // Vector recursion under a flag that forbids it: skipped or refused,
    // never stored, never fatal.
    for (const char *text : {"(VREX-2.1.3 (16 529 -1 0 1 1 0 353 1))",
                             "(VREX-2.1.3 (16 529 -1 0 1 1 0 353 1) (8 529 1 0 1 1 0 187 0))",
                             "(VREX-2.1.3 (16 -1 -1 0 1 1 0 353 1))"}) {
        SCOPED_TRACE(text);
        const int r = vrex_import_wisdom_from_string(text);
        EXPECT_TRUE(r == 0 || r == -1);
        for (const entry_values &e : store_contents())
            EXPECT_FALSE((e.v[1] & VREX_NO_VECTOR_RECURSION) && e.v[8] == 1);
        vrex_forget_wisdom();
        ++tried;
    }
    tried_ += tried;
    report("wisdom entries naming no usable plan");
}

}  // namespace

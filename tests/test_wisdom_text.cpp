// The wisdom text: exact export, the reader's acceptance and failures, the
// stream and string adapters, and robustness against damaged text.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "alloc_counter.h"
#include "observe.h"
#include "vrex.h"
#include "wisdom/store.h"

namespace {

// The nine values of an entry in text order.
using Entry = std::array<int, 9>;

// The example entry: size 16, flags 529, forward, a twiddle root of signature 353.
constexpr Entry example = {16, 529, -1, 0, 1, 1, 0, 353, 0};
// The export of a store that holds just `example`: one blank before the entry, one between values
// and none before a closing parenthesis.
constexpr char example_text[] = "(VREX-2.1.3 (16 529 -1 0 1 1 0 353 0))";

// The values go to the store by position and under its own rules: flags without the measuring or
// the consulting bit are dropped silently, and the bit 512 with recursion kind 1 ends the process.
void add(const Entry &e) { wisdom_add(e[0], e[1], e[2], e[3], e[4], e[5], e[6], e[7], e[8]); }

// The store, head first.
std::vector<Entry> store() {
    // The entries are copied out, so the result stays valid after the store is changed or
    // forgotten.
    std::vector<Entry> out;
    for (const wisdom_entry *e = wisdom_list; e; e = e->next) {
        out.push_back({e->n, e->flags, e->dir, e->category, e->istride, e->ostride, e->type,
                       e->signature, e->recurse_kind});
    }
    return out;
}

// The string belongs to the caller and goes back through vrex_free. A null result is reported and
// then read as empty text, so the test can go on.
std::string export_string() {
    char *s = vrex_export_wisdom_to_string();
    EXPECT_NE(s, nullptr);
    std::string out = s ? s : "";
    vrex_free(s);
    return out;
}

// A source over a byte string that may hold NUL bytes; -1 after the last byte.
// `pos` tells how much of the text the reader has taken.
struct byte_source {
    // A reference, not a copy: the string must outlive the source.
    const std::string &text;
    size_t pos = 0;

    static int next(void *data) {
        auto *b = static_cast<byte_source *>(data);
        if (b->pos == b->text.size()) return -1;
        // Without the cast a byte 0xff could come out as -1 where char is signed, and the reader
        // would take it for the end of the text.
        return static_cast<unsigned char>(b->text[b->pos++]);
    }
};

int import_bytes(const std::string &text, size_t *consumed = nullptr) {
    byte_source src{text};
    const int result = vrex_import_wisdom(byte_source::next, &src);
    // The position counts the characters handed out, including one that made the reader fail, so
    // text.substr(*consumed) is what the reader never saw.
    if (consumed) *consumed = src.pos;
    return result;
}

std::string read_all(FILE *f) {
    std::string out;
    // c is an int so that a byte 0xff differs from EOF. Reading starts at the stream's current
    // position, which lets the import tests see what the reader left.
    for (int c; (c = std::getc(f)) != EOF;) out.push_back(static_cast<char>(c));
    return out;
}

class WisdomTextTest : public FreshWisdom {};

TEST_F(WisdomTextTest, ExportWritesTheStoreHeadFirst) {
    EXPECT_EQ(export_string(), "(VREX-2.1.3)");

    add(example);
    const std::string one = export_string();
    EXPECT_EQ(one, example_text);
    // 12 characters up to the blank after the header, 25 for the entry and 1 for the last
    // parenthesis.
    EXPECT_EQ(one.size(), 38u);

    // Extreme values take all 11 characters of "%d"; the newest entry comes first.
    add({INT_MIN, 25, 1, INT_MAX, -7, 3, 1, 0, 1});
    // Flags 25 are 16 + 8 + 1: measured and consulting, and without the 512 that would make
    // recursion kind 1 fatal in wisdom_add.
    EXPECT_EQ(export_string(),
              "(VREX-2.1.3 (-2147483648 25 1 2147483647 -7 3 1 0 1) (16 529 -1 0 1 1 0 353 0))");
}

TEST_F(WisdomTextTest, SinkAndFileGetTheSameCharacters) {
    add(example);
    add({32, 529, 1, 0, 2, 2, 1, 400, 0});
    const std::string expected = export_string();

    std::string through_sink;
    // The lambda captures nothing, so it converts to a plain function pointer; the string it fills
    // travels through the void pointer.
    vrex_export_wisdom([](char c, void *d) { static_cast<std::string *>(d)->push_back(c); },
                       &through_sink);
    EXPECT_EQ(through_sink, expected);

    FILE *f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    vrex_export_wisdom_to_file(f);
    // Besides going back to the start, the rewind is needed because C demands a repositioning
    // between writing a stream and reading it.
    std::rewind(f);
    EXPECT_EQ(read_all(f), expected);
    std::fclose(f);

    EXPECT_EQ(store().size(), 2u);  // export only reads
}

TEST_F(WisdomTextTest, ToStringMakesOneAllocationOfTheCountedSize) {
    {
        alloc::scope counting;
        char *s = vrex_export_wisdom_to_string();
        ASSERT_NE(s, nullptr);
        EXPECT_STREQ(s, "(VREX-2.1.3)");
        vrex_free(s);
        EXPECT_EQ(alloc::calls, 1);
        // 12 characters and the terminating NUL.
        EXPECT_EQ(alloc::sizes, std::vector<size_t>{13});
    }
    add(example);
    {
        alloc::scope counting;
        char *s = vrex_export_wisdom_to_string();
        ASSERT_NE(s, nullptr);
        EXPECT_STREQ(s, example_text);
        vrex_free(s);
        // The 38 characters of example_text and the NUL.
        EXPECT_EQ(alloc::sizes, std::vector<size_t>{39});
    }
    {
        // The export makes a single allocation, so when that one fails there is nothing to write
        // into and the answer is null.
        alloc::scope failing(1);
        EXPECT_EQ(vrex_export_wisdom_to_string(), nullptr);
    }
}

// A malloc hook that changes the store between the counting and the writing
// pass: the written length then differs from the counted one.
void *forgetting_malloc(size_t n) {
    // The hook removes itself first, so it acts on one allocation only. The size n was counted
    // with `example` in the store, 38 characters and the NUL, but the writing pass finds an empty
    // store and gives 12.
    vrex_malloc_hook = nullptr;
    vrex_forget_wisdom();
    return std::malloc(n);
}

void *growing_malloc(size_t n) {
    // Must come before wisdom_add, which allocates its new entry through the same hook and would
    // otherwise call this function again without end. The added entry takes 25 characters, so the
    // text grows from the counted 38 to 63.
    vrex_malloc_hook = nullptr;
    wisdom_add(64, 529, 1, 0, 1, 1, 0, 353, 0);
    return std::malloc(n);
}

TEST(WisdomTextDeathTest, ToStringStopsWhenTheWrittenLengthDiffers) {
    for (auto hook : {forgetting_malloc, growing_malloc}) {
        // The block runs in a child process, so the hook and the changed store do not reach the
        // parent. std::exit(0) is reached only if the export returns, and its code 0 then fails
        // the test.
        EXPECT_EXIT(
            {
                vrex_forget_wisdom();
                add(example);
                vrex_malloc_hook = hook;
                vrex_export_wisdom_to_string();
                std::exit(0);
            },
            testing::ExitedWithCode(1), "^vrex: Unexpected output string length!\n$");
    }
}

// Every case starts with `kept` in the store; `rest` is the part of the text
// that the reader has not taken when it returns.
constexpr Entry kept = {8, 529, 1, 0, 1, 1, 0, 81, 0};

// One text and its expected outcome. `result` is the reader's return value; `store` is compared in
// order as well as in content, and a result of -1 does not mean that nothing was added.
struct ImportCase {
    const char *name;
    const char *text;
    int result;
    std::vector<Entry> store;  // head first
    const char *rest;
};

// In the failing cases the offending character counts as taken: after "(VREX-2.1.3 16)" the rest
// is "6)", because the 1 stood where a parenthesis was due. Entries closed before the failure stay
// in the store. In the case of long numbers 4294967312 is 2^32 + 16 and gives 16, and 99999999999
// less 23 times 2^32 gives 1215752191.
const std::vector<ImportCase> &import_cases() {
    static const std::vector<ImportCase> cases = {
        {"empty store's text", "(VREX-2.1.3)", 0, {kept}, ""},
        {"blanks between all characters", " ( V R E X - 2 . 1 . 3 ) ", 0, {kept}, " "},
        {"blanks of every kind around every token",
         " \t(\nV R E X - 2 . 1 . 3\r( 16 529 - 1\v0 1 1 0 353 0 )\f) ",
         0,
         {example, kept},
         " "},
        {"nothing is read after the closing parenthesis",
         "(VREX-2.1.3)x(16 529 -1 0 1 1 0 353 0)",
         0,
         {kept},
         "x(16 529 -1 0 1 1 0 353 0)"},
        {"no blanks needed around parentheses",
         "(VREX-2.1.3(16 529 -1 0 1 1 0 353 0)(32 529 -1 0 1 1 1 400 0))",
         0,
         {{32, 529, -1, 0, 1, 1, 1, 400, 0}, example, kept},
         ""},
        {"a minus sign ends the number before it",
         "(VREX-2.1.3 (16 529-1 0 1 1 0 353 0))",
         0,
         {example, kept},
         ""},
        {"minus, blank, digit and leading zeros",
         "(VREX-2.1.3 (16 529 - 5 0 1 1 0 007 0))",
         0,
         {{16, 529, -5, 0, 1, 1, 0, 7, 0}, kept},
         ""},
        {"long numbers wrap modulo 2^32",
         "(VREX-2.1.3 (4294967312 529 2147483648 -2147483648 99999999999 -4294967295 0 "
         "00000000000000000000000000353 0))",
         0,
         {{16, 529, INT_MIN, INT_MIN, 1215752191, 1, 0, 353, 0}, kept},
         ""},
        {"the later of two equal keys wins",
         "(VREX-2.1.3 (16 529 -1 0 1 1 0 353 0) (16 529 -1 0 1 1 1 400 0))",
         0,
         {{16, 529, -1, 0, 1, 1, 1, 400, 0}, kept},
         ""},
        {"a key already present is updated in place",
         "(VREX-2.1.3 (16 529 -1 0 1 1 0 353 0) (8 529 1 0 1 1 1 512 0))",
         0,
         {example, {8, 529, 1, 0, 1, 1, 1, 512, 0}},
         ""},
        {"entries the store does not keep are read and dropped",
         "(VREX-2.1.3 (16 528 -1 0 1 1 0 353 0) (16 513 -1 0 1 1 0 353 0) "
         "(16 529 -1 0 1 1 0 353 0))",
         0,
         {example, kept},
         ""},
        {"no vector recursion with recursion kind 1 is skipped",
         "(VREX-2.1.3 (32 529 -1 0 1 1 1 400 1) (16 17 -1 0 1 1 1 353 1) "
         "(16 529 -1 0 1 1 0 353 0))",
         0,
         {example, {16, 17, -1, 0, 1, 1, 1, 353, 1}, kept},
         ""},
        {"values outside any plan are kept as they are",
         "(VREX-2.1.3 (0 -1 7 -3 0 -9 99 -1 5))",
         0,
         {{0, -1, 7, -3, 0, -9, 99, -1, 5}, kept},
         ""},
        {"empty string", "", -1, {kept}, ""},
        {"white space only", " \t\n ", -1, {kept}, ""},
        {"first character not an opening parenthesis", "x(VREX-2.1.3)", -1, {kept}, "(VREX-2.1.3)"},
        {"another version",
         "(VREX-2.1.4 (16 529 -1 0 1 1 0 353 0))",
         -1,
         {kept},
         " (16 529 -1 0 1 1 0 353 0))"},
        {"header in lower case", "(vrex-2.1.3)", -1, {kept}, "rex-2.1.3)"},
        {"header followed by a digit", "(VREX-2.1.31)", -1, {kept}, ")"},
        {"text ends inside the header", "(VREX-2.", -1, {kept}, ""},
        {"entry without its opening parenthesis", "(VREX-2.1.3 16)", -1, {kept}, "6)"},
        {"plus sign",
         "(VREX-2.1.3 (+16 529 -1 0 1 1 0 353 0))",
         -1,
         {kept},
         "16 529 -1 0 1 1 0 353 0))"},
        {"two minus signs",
         "(VREX-2.1.3 (16 529 --1 0 1 1 0 353 0))",
         -1,
         {kept},
         "1 0 1 1 0 353 0))"},
        {"letter for a value",
         "(VREX-2.1.3 (16 x -1 0 1 1 0 353 0))",
         -1,
         {kept},
         " -1 0 1 1 0 353 0))"},
        {"no values", "(VREX-2.1.3 ())", -1, {kept}, ")"},
        {"eight values", "(VREX-2.1.3 (16 529 -1 0 1 1 0 353))", -1, {kept}, ")"},
        {"ten values", "(VREX-2.1.3 (16 529 -1 0 1 1 0 353 0 0))", -1, {kept}, "))"},
        {"entry's closing parenthesis missing",
         "(VREX-2.1.3 (16 529 -1 0 1 1 0 353 0 (",
         -1,
         {kept},
         ""},
        {"text ends in the last value", "(VREX-2.1.3 (16 529 -1 0 1 1 0 353 0", -1, {kept}, ""},
        {"second entry cut short keeps the first",
         "(VREX-2.1.3 (16 529 -1 0 1 1 0 353 0) (32 529 -1 0",
         -1,
         {example, kept},
         ""},
        {"closing parenthesis of the text missing",
         "(VREX-2.1.3 (16 529 -1 0 1 1 0 353 0) ",
         -1,
         {example, kept},
         ""},
        {"byte above 127 is not white space",
         "(VREX-2.1.3 (16 529 -1 0 1 1 0 353 0)\xa0)",
         -1,
         {example, kept},
         ")"},
    };
    return cases;
}

TEST_F(WisdomTextTest, ImportTable) {
    for (const ImportCase &c : import_cases()) {
        SCOPED_TRACE(c.name);
        // A named string, because byte_source keeps a reference to it during the import.
        const std::string text = c.text;

        // Both halves of the case begin from a store with `kept` alone; without the reset, entries
        // of the previous text would remain.
        vrex_forget_wisdom();
        add(kept);
        size_t consumed = 0;
        EXPECT_EQ(import_bytes(text, &consumed), c.result);
        EXPECT_EQ(store(), c.store);
        EXPECT_EQ(text.substr(consumed), c.rest);

        // The string adapter gives the same answers.
        vrex_forget_wisdom();
        add(kept);
        EXPECT_EQ(vrex_import_wisdom_from_string(c.text), c.result);
        EXPECT_EQ(store(), c.store);
    }
}

TEST_F(WisdomTextTest, ExportForgetImportReversesTheOrder) {
    add({16, 529, -1, 0, 1, 1, 0, 353, 0});
    add({32, 537, 1, 0, 2, 2, 1, 400, 0});
    add({-5, 529, -1, 7, -1, 3, 0, 0, 0});
    // All three keys are distinct and their flags, 529 and 537, have both bits the store asks for,
    // so no entry is lost on the way.
    const std::string newest_first =
        "(VREX-2.1.3 (-5 529 -1 7 -1 3 0 0 0) (32 537 1 0 2 2 1 400 0) "
        "(16 529 -1 0 1 1 0 353 0))";
    const std::string oldest_first =
        "(VREX-2.1.3 (16 529 -1 0 1 1 0 353 0) (32 537 1 0 2 2 1 400 0) "
        "(-5 529 -1 7 -1 3 0 0 0))";
    ASSERT_EQ(export_string(), newest_first);

    // The import adds entries in text order and each new key goes to the head, so the last entry
    // of the text ends up first. A second round trip restores the first order.
    vrex_forget_wisdom();
    ASSERT_EQ(vrex_import_wisdom_from_string(newest_first.c_str()), 0);
    EXPECT_EQ(export_string(), oldest_first);

    vrex_forget_wisdom();
    ASSERT_EQ(vrex_import_wisdom_from_string(oldest_first.c_str()), 0);
    EXPECT_EQ(export_string(), newest_first);
}

TEST_F(WisdomTextTest, FileImportStopsJustAfterTheClosingParenthesis) {
    FILE *f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    std::fputs(example_text, f);
    std::fputs(" tail", f);
    std::rewind(f);
    EXPECT_EQ(vrex_import_wisdom_from_file(f), 0);
    EXPECT_EQ(store(), std::vector<Entry>{example});
    // The stream stands at offset 38: the closing parenthesis is the last character taken, with no
    // lookahead beyond it. Data that follows the wisdom in the same file can thus still be read.
    EXPECT_EQ(std::ftell(f), static_cast<long>(std::strlen(example_text)));
    EXPECT_EQ(read_all(f), " tail");
    std::fclose(f);
}

TEST_F(WisdomTextTest, NulByteInAFileEndsTheInput) {
    // Joined from pieces because a string built from one literal would stop at the NUL.
    const std::string text = std::string("(VREX-2.1.3 (16 529 -1 0 1 1 0 353 0) ") + '\0' +
                             " (32 529 -1 0 1 1 1 400 0))";
    FILE *f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    // fwrite takes the length; fputs would end at the NUL and never write the second entry.
    std::fwrite(text.data(), 1, text.size(), f);
    std::rewind(f);
    // The text ends before its own closing parenthesis, hence the failure, but the first entry was
    // already complete and is kept.
    EXPECT_EQ(vrex_import_wisdom_from_file(f), -1);
    EXPECT_EQ(store(), std::vector<Entry>{example});
    EXPECT_EQ(read_all(f), " (32 529 -1 0 1 1 1 400 0))");  // nothing read past the NUL
    std::fclose(f);
}

TEST_F(WisdomTextTest, NullStreamsAndStringsLeaveTheStoreAlone) {
    add(example);
    EXPECT_EQ(vrex_import_wisdom_from_file(nullptr), -1);
    EXPECT_EQ(vrex_import_wisdom_from_string(nullptr), -1);
    EXPECT_EQ(vrex_import_wisdom(nullptr, nullptr), -1);
    // The exports return nothing, so the check is that they come back and leave the store
    // unchanged.
    vrex_export_wisdom_to_file(nullptr);
    vrex_export_wisdom(nullptr, nullptr);
    EXPECT_EQ(store(), std::vector<Entry>{example});
}

// ---------------------------------------------------------------- damaged text

// An independent reading of the text, for checking the reader on arbitrary
// bytes: the input ends at the first NUL; it is split into tokens (white space
// dropped, runs of digits kept whole, every other byte a token of its own) and
// the tokens are matched against the grammar. Returns 0 or -1 and the entries
// completed before the end or the first error, in text order.
struct model_result {
    // Starting from failure lets read_model return m at any mismatch; only the closing parenthesis
    // of the whole text sets 0.
    int result = -1;
    std::vector<Entry> entries;
};

model_result read_model(std::string text) {
    // When there is no NUL, find gives npos and the whole text is kept. The cut also matters to
    // the strchr below, which would find a NUL in its own terminator and count it as white space.
    text = text.substr(0, text.find('\0'));
    const auto is_digit = [](char c) { return c >= '0' && c <= '9'; };
    std::vector<std::string> tokens;
    for (size_t i = 0; i < text.size();) {
        if (std::strchr(" \t\n\v\f\r", text[i])) {
            ++i;
            continue;
        }
        size_t j = i + 1;
        // Digits are gathered into one token, so "31" does not match the "3" that ends the header
        // and "(VREX-2.1.31)" fails, as it does in the reader.
        if (is_digit(text[i])) {
            while (j < text.size() && is_digit(text[j])) ++j;
        }
        tokens.push_back(text.substr(i, j - i));
        i = j;
    }

    model_result m;
    size_t t = 0;
    // Moves on only when the token matches, so a caller can try one token and then another at the
    // same place.
    const auto take = [&](const char *token) {
        if (t < tokens.size() && tokens[t] == token) {
            ++t;
            return true;
        }
        return false;
    };
    if (!take("(")) return m;
    for (const char *h : {"V", "R", "E", "X", "-", "2", ".", "1", ".", "3"}) {
        if (!take(h)) return m;
    }
    // Each round sees either the end of the text or one entry. When the tokens run out both tries
    // fail and the result stays -1.
    for (;;) {
        if (take(")")) {
            m.result = 0;
            return m;
        }
        if (!take("(")) return m;
        Entry e;
        for (int &value : e) {
            // The minus is a token of its own, so "- 5" reads as -5, while in "--1" the second
            // minus stands where digits are due and the model stops.
            const bool negative = take("-");
            if (t == tokens.size() || !is_digit(tokens[t][0])) return m;
            int64_t residue = 0;  // the number modulo 2^32
            // Reducing at every digit keeps the residue below 2^32, so ten times it plus 9 fits
            // easily in 64 bits however long the number is.
            for (char d : tokens[t]) residue = (residue * 10 + (d - '0')) % 4294967296;
            // The second remainder matters for zero: "-0" would otherwise give 2^32 instead of 0.
            if (negative) residue = (4294967296 - residue) % 4294967296;
            // Maps the upper half of the range to negative values: "-1" has the residue 4294967295
            // and becomes -1, and 2147483648 becomes INT_MIN.
            value = static_cast<int>(residue >= 2147483648 ? residue - 4294967296 : residue);
            ++t;
        }
        if (!take(")")) return m;
        // Reached only after the entry's closing parenthesis, so an entry cut short never enters
        // the model.
        m.entries.push_back(e);
    }
}

bool same_key(const Entry &a, const Entry &b) {
    // The first six values are the key; type, signature and recursion kind are the answer.
    // Comparing the flags whole is enough, because the entries compared are storable ones, which
    // all have the measuring bit.
    return std::equal(a.begin(), a.begin() + 6, b.begin());
}

bool storable(const Entry &e) {
    const int flags = e[1];
    // The last condition covers the pair that wisdom_add treats as fatal; the reader has to skip
    // such an entry before it gets there.
    return (flags & VREX_BY_MEASUREMENT) && (flags & VREX_CONSULT_WISDOM) &&
           !((flags & VREX_NO_VECTOR_RECURSION) && e[8] == 1);
}

// Imports `text` into an empty store and checks the outcome against the model:
// the same result, one entry per distinct storable key, and each entry equal to
// the last complete entry of its key. A partial entry cannot pass.
void check_damaged(const std::string &text) {
    vrex_forget_wisdom();
    const int result = import_bytes(text);
    const model_result m = read_model(text);
    // A failed ASSERT leaves only this function, so the callers test HasFatalFailure after each
    // call.
    ASSERT_EQ(result, m.result) << testing::PrintToString(text);

    // Holds the first storable entry of each key. Only the key part counts here, since a later
    // entry may have replaced the answer.
    std::vector<Entry> expected_keys;
    for (const Entry &e : m.entries) {
        if (!storable(e)) continue;
        bool seen = false;
        for (const Entry &k : expected_keys) seen = seen || same_key(k, e);
        if (!seen) expected_keys.push_back(e);
    }
    const std::vector<Entry> got = store();
    ASSERT_EQ(got.size(), expected_keys.size()) << testing::PrintToString(text);
    for (const Entry &g : got) {
        // The loop runs in text order and keeps overwriting the pointer, so it ends at the last
        // entry of this key, the one whose answer the store must hold. The order of the store is
        // not compared.
        const Entry *last = nullptr;
        for (const Entry &e : m.entries) {
            if (storable(e) && same_key(e, g)) last = &e;
        }
        ASSERT_NE(last, nullptr) << testing::PrintToString(text);
        ASSERT_EQ(g, *last) << testing::PrintToString(text);
    }
}

// A valid text with a bit of everything: negative values, assorted blanks,
// a repeated key, entries the store drops or the reader skips.
const std::string rich_text =
    "(VREX-2.1.3 (16 529 -1 0 1 1 0 353 0) (32 537 1 0 2 -3 1 400 0)\n"
    "\t(7 17 -1 5 1 1 3 0 1) (16 528 -1 0 1 1 0 0 0) (64 529 1 0 1 1 1 0 1)"
    " (16 529 -1 0 1 1 1 353 0) ( 9 529 - 1 0 1 1 2 0 0 ))";

TEST_F(WisdomTextTest, EveryTruncationLeavesOnlyCompleteEntries) {
    for (size_t length = 0; length <= rich_text.size(); ++length) {
        const std::string cut = rich_text.substr(0, length);
        SCOPED_TRACE(cut);
        // The last character of rich_text is its closing parenthesis, so every shorter prefix, the
        // empty one included, must fail.
        EXPECT_EQ(import_bytes(cut), length == rich_text.size() ? 0 : -1);
        // Begins by forgetting, so what the import above left in the store does not count.
        check_damaged(cut);
        if (HasFatalFailure()) return;
    }
}

TEST_F(WisdomTextTest, RandomMutationsLeaveOnlyCompleteEntries) {
    std::mt19937 rng(20240605);  // fixed seed: the same texts on every run
    // n must not be zero. That holds for text.size(), since at most four edits remove one
    // character each from a much longer text.
    const auto below = [&rng](size_t n) { return static_cast<size_t>(rng() % n); };
    // The NUL is appended apart because the constructor stops at the first one in a literal.
    const std::string alphabet = std::string(" \t\n()-0123456789VX.x\xff") + '\0';
    const auto random_byte = [&]() {
        // Half of the bytes come from characters that matter to the reader, so many edits hit its
        // grammar; the other half may be any of the 256 values.
        return below(2) ? alphabet[below(alphabet.size())] : static_cast<char>(below(256));
    };

    for (int round = 0; round < 20000; ++round) {
        std::string text = rich_text;
        for (size_t edits = 1 + below(4); edits > 0; --edits) {
            // The position may equal the length: an insertion then appends, while replacing and
            // deleting have no character to act on and are skipped.
            const size_t at = below(text.size() + 1);
            switch (below(4)) {
                case 0:  // replace
                    if (at < text.size()) text[at] = random_byte();
                    break;
                case 1:  // insert
                    text.insert(text.begin() + at, random_byte());
                    break;
                case 2:  // delete
                    if (at < text.size()) text.erase(at, 1);
                    break;
                default:  // repeat a stretch
                    // substr makes a copy before the insertion, so the text can be inserted into
                    // itself. The stretch has 0 to 23 characters, fewer near the end, and can
                    // repeat whole values or parentheses.
                    text.insert(at, text.substr(below(text.size()), below(24)));
                    break;
            }
        }
        check_damaged(text);
        if (HasFatalFailure()) return;
    }
}

}  // namespace

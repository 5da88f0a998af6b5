// The wisdom text: the store written as one line and read back.
//
//   (VREX-2.1.3 (n flags dir category istride ostride type signature recurse_kind) ...)
//
// Entries appear head of the list first. The reader accepts white space
// between any two tokens and between the characters of the header. It hands
// an entry to the store only once all nine numbers and the closing ")" have
// been read, so whatever the input, the store never holds a partial entry.
// Entries completed before a syntax error stay in the store.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "plans/plan.h"
#include "vrex.h"
#include "wisdom/store.h"

namespace {

// The single-precision library names its precision: its decisions are not
// those of a double plan, and each library refuses the other's text.
#if defined(VREX_SINGLE)
constexpr char wisdom_header[] = "VREX-2.1.3-single";
#else
constexpr char wisdom_header[] = "VREX-2.1.3";
#endif

// ---------------------------------------------------------------- writing

void send_text(const char *s, void (*sink)(char, void *), void *data) {
    for (; *s; ++s) sink(*s, data);
}

void count_sink(char, void *data) { ++*static_cast<size_t *>(data); }

// Writes into a buffer of a known capacity. It never writes past the
// capacity, so a store that changed between the counting and the writing
// pass is caught by the length check instead of overrunning the buffer.
struct string_cursor {
    char *buffer;
    size_t capacity;  // characters, not counting the terminating NUL
    size_t length;    // characters sent so far
};

void string_sink(char c, void *data) {
    auto *cur = static_cast<string_cursor *>(data);
    if (cur->length < cur->capacity) {
        cur->buffer[cur->length] = c;
        cur->buffer[cur->length + 1] = '\0';
    }
    ++cur->length;
}

void file_sink(char c, void *data) { putc(c, static_cast<FILE *>(data)); }

// ---------------------------------------------------------------- reading

struct wisdom_reader {
    int (*source)(void *);
    void *data;
    int lookahead;
    bool ended;  // once set, stays set for the rest of the import

    void advance() {
        lookahead = source(data);
        if (lookahead == 0 || lookahead == -1) ended = true;
    }

    // Only character codes 1 to 255 are classified: the end values and any
    // out-of-range value from a caller's source are neither white space nor
    // digits (and would be undefined behaviour for the <cctype> functions).
    bool at_space() const { return lookahead > 0 && lookahead <= 255 && std::isspace(lookahead); }
    bool at_digit() const { return lookahead > 0 && lookahead <= 255 && std::isdigit(lookahead); }
    bool at(char c) const { return !ended && lookahead == c; }

    void skip_space() {
        while (at_space()) advance();
    }

    // An optional "-" (white space may follow it) and one or more digits.
    // Long numbers wrap modulo 2^32 and are read as a signed 32-bit value;
    // the arithmetic is unsigned so that the wrap is well defined.
    bool read_int(int *value) {
        skip_space();
        bool negative = false;
        if (lookahead == '-') {
            negative = true;
            advance();
            skip_space();
        }
        if (!at_digit()) {
            ended = true;
            return false;
        }
        uint32_t magnitude = 0;
        while (at_digit()) {
            magnitude = magnitude * 10u + static_cast<uint32_t>(lookahead - '0');
            advance();
        }
        const uint32_t bits = negative ? 0u - magnitude : magnitude;
        // Two's complement reading of the 32 bits, without an
        // implementation-defined narrowing conversion.
        *value = bits <= INT32_MAX ? static_cast<int32_t>(bits)
                                   : -static_cast<int32_t>(UINT32_MAX - bits) - 1;
        return true;
    }
};

// What a NUL-terminated string source walks: its own copy of the pointer.
int string_source(void *data) {
    auto *cursor = static_cast<const unsigned char **>(data);
    const unsigned char c = **cursor;
    if (c == 0) return 0;  // stays on the terminator
    ++*cursor;
    return c;
}

int file_source(void *data) { return getc(static_cast<FILE *>(data)); }

}  // namespace

void vrex_export_wisdom(void (*sink)(char c, void *data), void *data) {
    if (!sink) return;
    sink('(', data);
    send_text(wisdom_header, sink, data);
    for (const wisdom_entry *e = wisdom_list; e; e = e->next) {
        const int values[9] = {e->n,       e->flags, e->dir,       e->category,    e->istride,
                               e->ostride, e->type,  e->signature, e->recurse_kind};
        sink(' ', data);
        sink('(', data);
        for (int i = 0; i < 9; ++i) {
            char digits[12];  // "-2147483648" and the NUL
            std::snprintf(digits, sizeof digits, "%d", values[i]);
            send_text(digits, sink, data);
            sink(i < 8 ? ' ' : ')', data);
        }
    }
    sink(')', data);
}

void vrex_export_wisdom_to_file(FILE *stream) {
    if (!stream) return;
    vrex_export_wisdom(file_sink, stream);
}

char *vrex_export_wisdom_to_string(void) {
    size_t length = 0;
    vrex_export_wisdom(count_sink, &length);

    // Null only through a caller's malloc hook.
    auto *buffer = static_cast<char *>(vrex_malloc(length + 1));
    if (!buffer) return nullptr;
    buffer[0] = '\0';

    string_cursor cursor{buffer, length, 0};
    vrex_export_wisdom(string_sink, &cursor);
    if (cursor.length != length) vrex_die("Unexpected output string length!\n");
    return buffer;
}

int vrex_import_wisdom(int (*source)(void *data), void *data) {
    if (!source) return -1;
    wisdom_reader r{source, data, 0, false};
    wisdom_entry *const first_before = wisdom_list;

    r.advance();
    r.skip_space();
    if (!r.at('(')) return -1;
    r.advance();
    r.skip_space();
    for (const char *h = wisdom_header; *h; ++h) {
        r.skip_space();
        if (!r.at(*h)) return -1;
        r.advance();
    }
    r.skip_space();

    // Entries until the closing ")"; nothing after it is read.
    while (r.lookahead != ')') {
        r.skip_space();
        if (!r.at('(')) return -1;
        r.advance();

        int v[9];
        for (int &value : v) {
            if (!r.read_int(&value) || r.ended) return -1;
        }
        r.skip_space();
        if (!r.at(')')) return -1;
        r.advance();

        // An entry that both forbids vector recursion and chose it contradicts
        // itself; the planner never writes one. It is skipped like any other
        // entry the store would not use, and the rest of the text is read.
        const bool contradictory =
            (v[1] & VREX_NO_VECTOR_RECURSION) && v[8] == VREX_VECTOR_RECURSION;
        // An entry that could not be stored (no memory from a caller's
        // malloc hook) fails the import rather than being lost silently, and
        // the entries this import added are taken back out: they are the ones
        // in front of the head the import started from.
        if (!contradictory && !wisdom_add(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8])) {
            wisdom_drop_newer_than(first_before);
            return -1;
        }

        r.skip_space();
    }
    return 0;
}

int vrex_import_wisdom_from_file(FILE *stream) {
    if (!stream) return -1;
    return vrex_import_wisdom(file_source, stream);
}

int vrex_import_wisdom_from_string(const char *s) {
    if (!s) return -1;
    const auto *cursor = reinterpret_cast<const unsigned char *>(s);
    return vrex_import_wisdom(string_source, &cursor);
}

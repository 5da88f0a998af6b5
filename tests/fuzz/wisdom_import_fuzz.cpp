// libFuzzer target for the wisdom reader, the library's only outside input.
//
// For any bytes the import must return 0 or -1 without a crash, hang or leak,
// and leave only entries the store may hold. The string adapter, which stops
// at the first NUL just as the byte source does, must give the same result
// and store. Whatever was imported must export to a text that imports back
// successfully, and a second round trip must give the first text again (each
// import into an empty store reverses the entry order).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "plans/plan.h"
#include "vrex.h"
#include "wisdom/store.h"

namespace {

struct byte_source {
    const uint8_t *next;
    size_t left;

    static int read(void *data) {
        auto *b = static_cast<byte_source *>(data);
        if (b->left == 0) return -1;
        --b->left;
        return *b->next++;
    }
};

void require(bool condition) {
    if (!condition) std::abort();
}

void check_store_invariants() {
    for (const wisdom_entry *e = wisdom_list; e; e = e->next) {
        require((e->flags & VREX_BY_MEASUREMENT) && (e->flags & VREX_CONSULT_WISDOM));
        require(
            !((e->flags & VREX_NO_VECTOR_RECURSION) && e->recurse_kind == VREX_VECTOR_RECURSION));
    }
}

std::string exported() {
    char *s = vrex_export_wisdom_to_string();
    require(s != nullptr);
    std::string out = s;
    vrex_free(s);
    return out;
}

std::string reimport(const std::string &text) {
    vrex_forget_wisdom();
    require(vrex_import_wisdom_from_string(text.c_str()) == 0);
    check_store_invariants();
    return exported();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    vrex_forget_wisdom();
    byte_source src{data, size};
    const int result = vrex_import_wisdom(byte_source::read, &src);
    require(result == 0 || result == -1);
    check_store_invariants();
    const std::string first = exported();

    vrex_forget_wisdom();
    const std::string as_string(reinterpret_cast<const char *>(data), size);
    require(vrex_import_wisdom_from_string(as_string.c_str()) == result);
    require(exported() == first);

    const std::string reversed = reimport(first);
    require(reimport(reversed) == first);

    vrex_forget_wisdom();
    return 0;
}

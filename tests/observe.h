// What tests observe of the library's global state: the live-object counters
// and the contents of the wisdom store.
#ifndef VREX_TESTS_OBSERVE_H
#define VREX_TESTS_OBSERVE_H

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <vector>

#include "frame/memory.h"
#include "wisdom/store.h"

// Live plan nodes, plans and twiddle volume at one moment.
struct counters {
    int nodes, plans, volume;
    bool operator==(const counters &o) const {
        return nodes == o.nodes && plans == o.plans && volume == o.volume;
    }
};
inline counters now() { return {vrex_live_nodes, vrex_live_plans, vrex_twiddle_volume}; }
inline std::ostream &operator<<(std::ostream &os, const counters &c) {
    return os << "{nodes " << c.nodes << ", plans " << c.plans << ", volume " << c.volume << "}";
}

// The nine numbers of one wisdom entry.
struct entry_values {
    int v[9];
    bool operator==(const entry_values &o) const { return std::memcmp(v, o.v, sizeof v) == 0; }
};

// The store's entries from the head, newest first.
inline std::vector<entry_values> store_contents() {
    std::vector<entry_values> all;
    for (const wisdom_entry *e = wisdom_list; e; e = e->next)
        all.push_back({{e->n, e->flags, e->dir, e->category, e->istride, e->ostride, e->type,
                        e->signature, e->recurse_kind}});
    return all;
}

// A fixture for wisdom tests: each starts from an empty store and leaves an
// empty store and no allocation hooks behind.
class FreshWisdom : public testing::Test {
protected:
    void SetUp() override { vrex_forget_wisdom(); }
    void TearDown() override {
        vrex_malloc_hook = nullptr;
        vrex_free_hook = nullptr;
        vrex_forget_wisdom();
    }
};

#endif

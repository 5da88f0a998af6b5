// Hand-built plan chains for tests, from a text read from the root down:
// "radix 4, radix 4, leaf 16" (n = 256) or "generic 7 over leaf 1" (n = 7).
// Items are separated by "," or "over":
//   radix R    a twiddle node with the registry's twiddle codelet of radix R
//   generic R  a generic node of radix R
//   rader P    a Rader node of the prime P
//   leaf N     a no-twiddle leaf with the registry's codelet of size N
// The last item must be a leaf. Codelets are found by walking the registry.
#ifndef VREX_TESTS_CHAIN_H
#define VREX_TESTS_CHAIN_H

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "codelets/codelet_info.h"
#include "codelets/generic.h"
#include "codelets/rader_codelet.h"
#include "plans/plan.h"
#include "vrex.h"

namespace chain {

// The first registry descriptor of this kind, size and direction, or null.
inline const codelet_info *find_codelet(int kind, int size, int dir) {
    for (const codelet_info *const *p = codelet_registry; *p; ++p)
        if ((*p)->kind == kind && (*p)->size == size && (*p)->dir == dir) return *p;
    return nullptr;
}

struct step {
    std::string what;  // "radix", "generic", "rader" or "leaf"
    int size;
};

// The steps of a chain text; an empty list (and a test failure) when malformed.
inline std::vector<step> parse(const std::string &text) {
    std::string s = text;
    for (size_t at; (at = s.find(" over ")) != std::string::npos;) s.replace(at, 6, ",");
    std::vector<step> steps;
    std::stringstream items(s);
    for (std::string item; std::getline(items, item, ',');) {
        std::stringstream words(item);
        step st{"", 0};
        std::string rest;
        if (!(words >> st.what >> st.size) || (words >> rest) ||
            (st.what != "radix" && st.what != "generic" && st.what != "rader" &&
             st.what != "leaf") ||
            st.size < 1) {
            ADD_FAILURE() << "malformed chain item \"" << item << "\" in \"" << text << "\"";
            return {};
        }
        steps.push_back(st);
    }
    for (size_t i = 0; i < steps.size(); ++i) {
        if ((steps[i].what == "leaf") != (i + 1 == steps.size())) {
            ADD_FAILURE() << "chain \"" << text << "\" must end, and only end, in a leaf";
            return {};
        }
    }
    if (steps.empty()) ADD_FAILURE() << "empty chain \"" << text << "\"";
    return steps;
}

// The transform size of a chain: the product of its sizes.
inline int size_of(const std::string &text) {
    int n = 1;
    for (const step &st : parse(text)) n *= st.size;
    return n;
}

// The node chain for direction dir, built from the leaf up with the node
// constructors (tables made at once when flags hold VREX_BY_MEASUREMENT).
// Returns the root with ref_count 0, or null with a test failure when a
// codelet is missing.
inline plan_node *build_nodes(const std::string &text, int dir, int flags) {
    const std::vector<step> steps = parse(text);
    if (steps.empty()) return nullptr;
    plan_node *node = nullptr;
    int m = 1;  // the size computed by node
    for (size_t i = steps.size(); i-- > 0;) {
        const step &st = steps[i];
        const int n = st.size * m;
        plan_node *parent = nullptr;
        if (st.what == "leaf") {
            if (const codelet_info *d = find_codelet(VREX_NOTW, st.size, dir))
                parent = node_new_notw(st.size, d);
        } else if (st.what == "radix") {
            if (const codelet_info *d = find_codelet(VREX_TWIDDLE, st.size, dir))
                parent = node_new_twiddle(n, d, node, flags);
        } else if (st.what == "rader") {
            parent = node_new_rader(n, st.size, dir, node, flags);
        } else {
            parent = node_new_generic(n, st.size,
                                      dir < 0 ? generic_codelet_forward : generic_codelet_backward,
                                      node, flags);
        }
        if (!parent) {
            ADD_FAILURE() << "the registry has no codelet for \"" << st.what << " " << st.size
                          << "\" of direction " << dir << " (chain \"" << text << "\")";
            if (node) {
                node_hold(node);
                node_drop(node);
            }
            return nullptr;
        }
        node = parent;
        m = n;
    }
    return node;
}

// The signature a plan record carries for its root.
inline int root_signature(const plan_node *root) {
    if (root->kind == VREX_NOTW) return root->u.notw.desc->signature;
    if (root->kind == VREX_TWIDDLE) return root->u.twiddle.desc->signature;
    return 0;
}

// A plan of the chain holding one reference, with every twiddle table made,
// as the creation operations hand it out (flags gain VREX_NO_VECTOR_RECURSION).
// Null, with a test failure, when the chain cannot be built.
inline vrex_plan build(const std::string &text, int dir, int flags = 0) {
    const int n = size_of(text);
    plan_node *root = build_nodes(text, dir, flags);
    if (!root) return nullptr;
    plan_record *plan = plan_new(n, dir, root, flags | VREX_NO_VECTOR_RECURSION, root->kind,
                                 root_signature(root), VREX_ORDINARY_RECURSION, 1);
    plan_hold(plan);
    plan_fill_twiddles(plan->root, n);
    return plan;
}

}  // namespace chain

#endif

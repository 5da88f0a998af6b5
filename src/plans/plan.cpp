// Construction, sharing and destruction of plan nodes and plans.
#include "plans/plan.h"

#include <cstring>

#include "codelets/rader.h"
#include "codelets/twiddle.h"
#include "frame/memory.h"

// Builds chains of plan nodes and the plans that own them, and frees both by reference count.
// Nodes and plans start with a count of 0, so whoever stores one must hold it first; a constructor
// that takes a child or root does that for its own pointer. Giving up the last plan reference
// releases the root, and the release runs down the chain until it meets a node that something else
// still holds. The kind-switching accessors let the teardown and the twiddle pass walk mixed
// chains without knowing each union layout.
int node_size(const plan_node *node) {
    switch (node->kind) {
        case VREX_TWIDDLE:
            return node->u.twiddle.size;
        case VREX_GENERIC:
            return node->u.generic.size;
        case VREX_RADER:
            return node->u.rader.size;
        default:
            return node->u.notw.size;
    }
}

plan_node *node_child(const plan_node *node) {
    switch (node->kind) {
        case VREX_TWIDDLE:
            return node->u.twiddle.child;
        case VREX_GENERIC:
            return node->u.generic.child;
        case VREX_RADER:
            return node->u.rader.child;
        default:
            return nullptr;
    }
}

twiddle_table **node_twiddles(plan_node *node) {
    switch (node->kind) {
        case VREX_TWIDDLE:
            return &node->u.twiddle.twiddles;
        case VREX_GENERIC:
            return &node->u.generic.twiddles;
        case VREX_RADER:
            return &node->u.rader.twiddles;
        default:
            return nullptr;
    }
}

plan_node *node_new(void) {
    plan_node *node = vrex_new_array<plan_node>(1);
    // Zeroing leaves the count at 0 and the union's pointers null, so a table not made yet reads
    // as missing.
    std::memset(static_cast<void *>(node), 0, sizeof *node);
    ++vrex_live_nodes;
    return node;
}

void node_hold(plan_node *node) { ++node->ref_count; }

plan_node *node_new_notw(int size, const codelet_info *desc) {
    plan_node *node = node_new();
    node->kind = desc->kind;
    node->u.notw.size = size;
    node->u.notw.codelet = desc->entry.notw;
    node->u.notw.desc = desc;
    return node;
}

plan_node *node_new_twiddle(int n, const codelet_info *desc, plan_node *child, int flags) {
    plan_node *node = node_new();
    node->kind = desc->kind;
    node->u.twiddle.size = desc->size;
    node->u.twiddle.codelet = desc->entry.twiddle;
    node->u.twiddle.child = child;
    node_hold(child);
    node->u.twiddle.desc = desc;
    // Registry membership goes by address: a descriptor with equal contents stored elsewhere
    // leaves this false.
    node->u.twiddle.generated = false;
    for (int i = 0; i < codelet_registry_length; ++i)
        if (codelet_registry[i] == desc) node->u.twiddle.generated = true;
    // The table depends on the whole size n reaching the node, not just on its radix.
    node->u.twiddle.twiddles = (flags & VREX_BY_MEASUREMENT) ? compute_twiddle(n, desc) : nullptr;
    return node;
}

plan_node *node_new_generic(int n, int r, generic_fn codelet, plan_node *child, int flags) {
    plan_node *node = node_new();
    node->kind = VREX_GENERIC;
    node->u.generic.size = r;
    node->u.generic.codelet = codelet;
    node->u.generic.child = child;
    node_hold(child);
    node->u.generic.twiddles =
        (flags & VREX_BY_MEASUREMENT) ? compute_twiddle(n, nullptr) : nullptr;
    return node;
}

void node_drop(plan_node *node) {
    if (!node) return;
    // A child under two parents goes from 2 to 1 here and survives; the second drop destroys it.
    // Dropping a node never held would give -1 and free nothing.
    if (--node->ref_count != 0) return;
    // A null result marks a leaf, which has no table, setup or child to release.
    if (twiddle_table **twiddles = node_twiddles(node)) {
        if (*twiddles) vrex_destroy_twiddle(*twiddles);
        if (node->kind == VREX_RADER && node->u.rader.rader) rader_release(node->u.rader.rader);
        node_drop(node_child(node));
    }
    vrex_free(node);
    --vrex_live_nodes;
}

plan_record *plan_new(int n, int dir, plan_node *root, int flags, int root_kind, int root_signature,
                      int recurse_kind, int vector_size) {
    plan_record *plan = vrex_new_array<plan_record>(1);
    plan->n = n;
    plan->dir = dir;
    plan->flags = flags;
    // The root is held here, but the plan itself starts at 0 and needs plan_hold from its keeper.
    node_hold(root);
    plan->root = root;
    plan->root_kind = root_kind;
    plan->root_signature = root_signature;
    plan->cost = 0.0;
    plan->recurse_kind = recurse_kind;
    plan->vector_size = vector_size;
    plan->next = nullptr;
    plan->ref_count = 0;
    ++vrex_live_plans;
    return plan;
}

void plan_hold(plan_record *plan) { ++plan->ref_count; }

void plan_drop(plan_record *plan) {
    if (--plan->ref_count != 0) return;
    node_drop(plan->root);
    --vrex_live_plans;
    vrex_free(plan);
}

void vrex_destroy_plan(vrex_plan plan) {
    if (plan) plan_drop(plan);
}

// Passes each node the size that reaches it: for n = 60 with radices 4 and 3 over a leaf of 5, the
// tables are made for 60 and 15, and the leaf ends the walk.
void plan_fill_twiddles(plan_node *node, int n) {
    for (;;) {
        const codelet_info *desc;
        switch (node->kind) {
            case VREX_TWIDDLE:
                desc = node->u.twiddle.desc;
                break;
            case VREX_GENERIC:
                desc = nullptr;
                break;
            case VREX_RADER:
                desc = node->u.rader.rader->desc;
                break;
            default:
                return;
        }
        twiddle_table **twiddles = node_twiddles(node);
        // Existing tables are kept, so repeated calls and sub-chains shared between plans cost no
        // second computation.
        if (!*twiddles) *twiddles = compute_twiddle(n, desc);
        n /= node_size(node);
        node = node_child(node);
    }
}

// The wisdom list: lookup with optional replace, add, forget.
#include "wisdom/store.h"

#include "plans/plan.h"

wisdom_entry *wisdom_list = nullptr;

int wisdom_lookup(int n, int flags, int dir, int category, int istride, int ostride, int *type,
                  int *signature, int *recurse_kind, int replace) {
    if (!(flags & VREX_CONSULT_WISDOM)) return 0;
    // Estimating requests find what measuring requests recorded.
    const int match_flags = flags | VREX_BY_MEASUREMENT;
    for (wisdom_entry *e = wisdom_list; e; e = e->next) {
        if (e->n == n && e->flags == match_flags && e->dir == dir && e->istride == istride &&
            e->ostride == ostride && e->category == category) {
            if (replace) {
                e->type = *type;
                e->signature = *signature;
                e->recurse_kind = *recurse_kind;
            } else {
                *type = e->type;
                *signature = e->signature;
                *recurse_kind = e->recurse_kind;
            }
            return 1;
        }
    }
    return 0;
}

bool wisdom_add(int n, int flags, int dir, int category, int istride, int ostride, int type,
                int signature, int recurse_kind) {
    // The planner never builds a vector-recursion plan under a flag that forbids it.
    if ((flags & VREX_NO_VECTOR_RECURSION) && recurse_kind == VREX_VECTOR_RECURSION) {
        vrex_die("bug in planner (conflicting plan options)\n");
    }
    if (!(flags & VREX_CONSULT_WISDOM) || !(flags & VREX_BY_MEASUREMENT)) return true;

    // An existing key keeps its place; only its answer changes.
    if (wisdom_lookup(n, flags, dir, category, istride, ostride, &type, &signature, &recurse_kind,
                      1)) {
        return true;
    }

    auto *e = static_cast<wisdom_entry *>(vrex_malloc(sizeof(wisdom_entry)));
    // Only a caller's malloc hook can return null; the list then stays as it was.
    if (!e) return false;
    e->n = n;
    e->flags = flags;
    e->dir = dir;
    e->category = category;
    e->istride = istride;
    e->ostride = ostride;
    e->type = type;
    e->signature = signature;
    e->recurse_kind = recurse_kind;
    e->next = wisdom_list;
    wisdom_list = e;
    return true;
}

void vrex_forget_wisdom(void) {
    while (wisdom_list) {
        wisdom_entry *e = wisdom_list;
        wisdom_list = e->next;
        vrex_free(e);
    }
}

void wisdom_drop_newer_than(wisdom_entry *head) {
    while (wisdom_list && wisdom_list != head) {
        wisdom_entry *e = wisdom_list;
        wisdom_list = e->next;
        vrex_free(e);
    }
}

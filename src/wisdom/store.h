// The wisdom store: the process-wide memory of planner decisions.
//
// One entry per planning key (size, flags, direction, category, strides)
// holds the planner's answer for it: the kind of the chosen root node, the
// signature of the root's codelet and the recursion kind. The fields are in
// the order of the nine numbers of an entry in the wisdom text.
#ifndef VREX_WISDOM_STORE_H
#define VREX_WISDOM_STORE_H

#include "vrex.h"

struct wisdom_entry {
    // Key.
    int n;
    int flags;  // all bits; always with VREX_BY_MEASUREMENT and VREX_CONSULT_WISDOM
    int dir;
    int category;  // 0 for everything the planner records and looks up
    int istride;
    int ostride;
    // Answer.
    int type;       // root node kind
    int signature;  // root codelet signature, 0 for a generic or Rader root
    int recurse_kind;
    wisdom_entry *next;
};

// Head of the list, newest entry first; null when empty.
extern wisdom_entry *wisdom_list;

// Finds the entry of the key, matching the flags with VREX_BY_MEASUREMENT
// added. With replace 0 it copies the entry's answer into *type, *signature
// and *recurse_kind; with replace nonzero it overwrites the entry's answer
// with those values. Returns 1 when the key is present, else 0 (answers
// untouched). Flags without VREX_CONSULT_WISDOM find nothing.
int wisdom_lookup(int n, int flags, int dir, int category, int istride, int ostride, int *type,
                  int *signature, int *recurse_kind, int replace);

// Records an answer: updates the entry of an existing key in place or puts a
// new entry at the head. Only flags with both VREX_BY_MEASUREMENT and
// VREX_CONSULT_WISDOM are recorded. VREX_NO_VECTOR_RECURSION together with
// recursion kind 1 is a planner bug and ends the process. Returns false only
// when a new entry was needed and vrex_malloc gave null (a caller's malloc
// hook): nothing was recorded then.
bool wisdom_add(int n, int flags, int dir, int category, int istride, int ostride, int type,
                int signature, int recurse_kind);

// Takes back every entry added since the list's head was `head` (new entries
// always go in front of it), freeing them. Answers updated in place stay.
void wisdom_drop_newer_than(wisdom_entry *head);

#endif

// Plan nodes and plans: reference-counted chains of codelets.
#ifndef VREX_PLANS_PLAN_H
#define VREX_PLANS_PLAN_H

#include "codelets/codelet_info.h"
#include "vrex.h"

struct twiddle_table;
struct rader_setup;

// Node kinds. The numbers appear in wisdom text and printouts; 4 to 7 are
// reserved for real-data transforms and never built.
enum node_kind {
    VREX_NOTW = 0,     // leaf: one no-twiddle codelet of the whole size
    VREX_TWIDDLE = 1,  // split by a radix, combined by a twiddle codelet
    VREX_GENERIC = 2,  // split by an odd radix, combined by the generic codelet
    VREX_RADER = 3,    // split by a prime radix, combined by Rader's algorithm
    VREX_REAL2HC = 4,
    VREX_HC2REAL = 5,
    VREX_HC2HC = 6,
    VREX_RGENERIC = 7
};

// Recursion kinds of a plan. Every plan the planner builds is ordinary; the
// vector kind only occurs in wisdom entries.
enum recurse_kind { VREX_ORDINARY_RECURSION = 0, VREX_VECTOR_RECURSION = 1 };

// A node: kind first, then the fields of that kind, then the reference count.
// kind is a plain int so that any value read from memory can be examined.
struct plan_node {
    int kind;
    union {
        struct {
            int size;  // the transform size
            no_twiddle_fn codelet;
            const codelet_info *desc;
        } notw;
        struct {
            int size;  // the radix
            twiddle_fn codelet;
            twiddle_table *twiddles;  // null until made
            plan_node *child;         // computes the sub-transforms of size n/size
            const codelet_info *desc;
            bool generated;  // desc is the registry's: its vector kernels may stand in for it
        } twiddle;
        struct {
            int size;  // the radix, odd
            generic_fn codelet;
            twiddle_table *twiddles;
            plan_node *child;
        } generic;
        struct {
            int size;  // the prime radix
            rader_fn codelet;
            rader_setup *rader;  // shared per prime; the node holds one count on it
            twiddle_table *twiddles;
            plan_node *child;
        } rader;
    } u;
    int ref_count;  // plans and parent nodes holding it
};

// What a vrex_plan handle points to.
struct plan_record {
    int n;
    int ref_count;
    int dir;
    int flags;           // the planning flags; VREX_SAME_ARRAY selects in-place execution
    int root_signature;  // signature of the root's codelet; 0 for generic and Rader roots
    int root_kind;
    plan_record *next;  // link of the planner's plan table
    plan_node *root;    // the plan holds one reference on it
    double cost;
    int recurse_kind;
    int vector_size;
};

// The radix of a non-leaf node, the transform size of a leaf.
int node_size(const plan_node *node);
// The child of a twiddle, generic or Rader node; null for any other kind.
plan_node *node_child(const plan_node *node);
// Where a twiddle, generic or Rader node keeps its table; null for any other kind.
twiddle_table **node_twiddles(plan_node *node);

// A node with ref_count 0 and every other field cleared; counts one live node.
plan_node *node_new(void);
void node_hold(plan_node *node);
plan_node *node_new_notw(int size, const codelet_info *desc);
// n is the size reaching the node. The twiddle table is made at once when
// flags contain VREX_BY_MEASUREMENT, else left to plan_fill_twiddles.
plan_node *node_new_twiddle(int n, const codelet_info *desc, plan_node *child, int flags);
plan_node *node_new_generic(int n, int r, generic_fn codelet, plan_node *child, int flags);
// Gives up one reference (null is ignored); the last one destroys the node
// together with its table, its Rader setup and its child, as far as nothing
// else holds them.
void node_drop(plan_node *node);

plan_record *plan_new(int n, int dir, plan_node *root, int flags, int root_kind, int root_signature,
                      int recurse_kind, int vector_size);
void plan_hold(plan_record *plan);
void plan_drop(plan_record *plan);

// Makes every missing twiddle table down the chain from root, reached with
// size n. It does not enter the convolution plans of Rader setups.
void plan_fill_twiddles(plan_node *root, int n);

#endif

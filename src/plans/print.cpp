// Plan printouts: the cost, then the node chain, with the convolution plans
// of Rader nodes indented below them.
#include <cstdio>

#include "codelets/rader.h"
#include "plans/plan.h"

// Prints a chain from root to leaf, one line per node, by looping over children and recursing only
// into the convolution plan of a Rader node. With radix 13 at indent 0, the heading for size 12
// starts at column 4 and its nodes at column 6, then the child continues at indent 0. An unknown
// kind ends the output silently.
void print_nodes(FILE *stream, const plan_node *node, int indent) {
    while (node) {
        switch (node->kind) {
            case VREX_NOTW:
                std::fprintf(stream, "%*sVREX_NOTW %d\n", indent, "", node->u.notw.size);
                return;
            case VREX_TWIDDLE:
                std::fprintf(stream, "%*sVREX_TWIDDLE %d\n", indent, "", node->u.twiddle.size);
                node = node->u.twiddle.child;
                break;
            case VREX_GENERIC:
                std::fprintf(stream, "%*sVREX_GENERIC %d\n", indent, "", node->u.generic.size);
                node = node->u.generic.child;
                break;
            case VREX_RADER:
                std::fprintf(stream, "%*sVREX_RADER %d\n", indent, "", node->u.rader.size);
                std::fprintf(stream, "%*splan for size %d convolution:\n", indent + 4, "",
                             node->u.rader.size - 1);
                print_nodes(stream, node->u.rader.rader->conv_plan->root, indent + 6);
                node = node->u.rader.child;
                break;
            default:
                return;
        }
    }
}

void vrex_fprint_plan(FILE *stream, vrex_plan plan) {
    if (!stream || !plan) return;
    // A plan still carrying the 0.0 set by plan_new prints as 0.000000e+00.
    std::fprintf(stream, "plan: (cost = %e)\n", plan->cost);
    print_nodes(stream, plan->root, 0);
}

void vrex_print_plan(vrex_plan plan) { vrex_fprint_plan(stdout, plan); }

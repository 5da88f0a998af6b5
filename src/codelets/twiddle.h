// Shared tables of twiddle factors for twiddle, generic and Rader nodes.
#ifndef VREX_CODELETS_TWIDDLE_H
#define VREX_CODELETS_TWIDDLE_H

#include "codelets/codelet_info.h"
#include "vrex.h"

// One table, shared by every node that needs the same factors for the same
// transform size. The factors are those of direction -1; backward codelets
// use their conjugates.
// The descriptor contents a table's layout depends on, copied: the
// descriptor it was made for may be released while the table is shared on.
struct twiddle_layout {
    static constexpr int max_exponents = 64;
    bool generic;  // made for a generic node (no descriptor)
    int size, kind, twiddle_count;
    int exponents[max_exponents];
};

struct twiddle_table {
    int n;                  // transform size; the angle unit is 2*pi/n
    twiddle_layout layout;  // what it was made for
    vrex_complex *factors;  // owned
    twiddle_table *next;    // link in twiddle_list
    int ref_count;          // number of holders
    // Owned, may be null: a copy of the factors of every four adjacent groups
    // of a twiddle table in the layout the four-lane kernels load whole.
    vrex_real *lane_factors;
};

// Every live table, newest first.
extern twiddle_table *twiddle_list;

// Returns a table for (n, desc) on which the caller holds one reference,
// sharing a live table with equal n and equal descriptor contents (size, kind,
// twiddle_count and exponents; at most twiddle_layout::max_exponents). Layouts, with w(k) =
// exp(-2*pi*i*k/n):
//   desc null:          n factors, position k holds w(k);
//   kind VREX_TWIDDLE:  m = n/size rows of twiddle_count factors, position
//                       i*c + j holds w(i*e_j);
//   kind VREX_RADER:    m rows of size-1 factors, position i*(size-1) + t holds
//                       w(i*(g^t mod size)), g = the descriptor's signature.
twiddle_table *compute_twiddle(int n, const codelet_info *desc);

// Gives up one reference; the last one unlinks and frees the table.
void vrex_destroy_twiddle(twiddle_table *table);

// (a*b) mod p for a, b >= 0 and p > 0, never forming a product above INT_MAX.
int mul_mod(int a, int b, int p);

#endif

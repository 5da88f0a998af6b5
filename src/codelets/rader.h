// Shared per-prime data of Rader nodes and its release.
#ifndef VREX_CODELETS_RADER_H
#define VREX_CODELETS_RADER_H

#include "codelets/codelet_info.h"

struct plan_node;
#include "vrex.h"

// One setup per (prime, flags without VREX_SAME_ARRAY), shared by every Rader
// node built for them, forward and backward alike.
struct rader_setup {
    vrex_plan conv_plan;            // size prime-1, direction -1; the setup holds its one reference
    vrex_complex *kernel_spectrum;  // conv_length values, owned
    int generator;                  // g
    int generator_inverse;          // g^(prime-2) mod prime
    int prime;                      // p
    int flags;                      // the creating node's flags with VREX_SAME_ARRAY cleared
    int ref_count;                  // Rader nodes holding the setup
    rader_setup *next;              // link in rader_list
    codelet_info *desc;             // owned: size p, kind VREX_RADER, signature g, no entry
    // Owned: g^t mod p and ginv^t mod p for t = 0 .. p-2, the permutations of
    // the codelets, computed once instead of by modular products per element.
    int *powers;
    int *inverse_powers;
    // The length the codelets convolve at: prime-1, or a longer smooth length
    // when prime-1 has a large prime factor (see rader_padded.h).
    int conv_length;
    // When conv_length is not prime-1: the chain that transforms it, holding
    // one reference; null otherwise (conv_plan transforms prime-1).
    plan_node *padded_conv;
};

// Every live setup, newest first.
extern rader_setup *rader_list;

// Gives up one node's hold on a setup. The last one unlinks it from
// rader_list, drops its convolution plan and padded chain and frees its kernel spectrum, its
// descriptor and the record. A setup missing from the list is fatal:
// "invalid Rader data pointer\n".
void rader_release(rader_setup *setup);

#endif

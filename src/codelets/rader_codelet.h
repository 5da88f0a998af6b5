// Rader's algorithm: a prime radix p combined through a cyclic convolution of
// length p - 1, computed with an ordinary plan of that size.
#ifndef VREX_CODELETS_RADER_CODELET_H
#define VREX_CODELETS_RADER_CODELET_H

#include "codelets/rader.h"
#include "plans/plan.h"
#include "vrex.h"

// g^e mod p for e >= 0, by repeated squaring through mul_mod.
int power_mod(int g, int e, int p);

// A Rader node for the prime p dividing n (the size reaching the node) over
// child, the root of the plan for n / p. The setup of (p, flags without
// VREX_SAME_ARRAY) is shared; a new one finds the generator, plans the
// convolution of size p - 1 and transforms the kernel.
plan_node *node_new_rader(int n, int p, int dir, plan_node *child, int flags);

// Group i is the p elements A[i*dist + j*m*dist]; W holds m rows of p - 1
// factors in the Rader layout. One scratch array of p - 1 values per call.
void rader_codelet_forward(vrex_complex *A, const vrex_complex *W, int m, int p, int dist,
                           const rader_setup *setup);
void rader_codelet_backward(vrex_complex *A, const vrex_complex *W, int m, int p, int dist,
                            const rader_setup *setup);

// The whole transform of a Rader node whose child is the transform of one
// point (the plan's size is the prime): in[j*istride] into out[k*ostride],
// the same as the child's copy followed by the node's codelet, without the
// copy. in and out must not overlap.
void rader_prime_transform(const plan_node *node, const vrex_complex *in, int istride,
                           vrex_complex *out, int ostride);

// T[u] = conj(T[u] K[u]) for the first u < len, four at a time on AVX-512
// registers (rader_avx512.cpp; only where the processor has AVX-512F).
// Returns how many were done (a multiple of four).
int multiply_conj_avx512(vrex_complex *__restrict T, const vrex_complex *__restrict K, int len);

#endif

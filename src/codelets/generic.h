// The generic codelets: combination of r sub-transforms for any radix r.
#ifndef VREX_CODELETS_GENERIC_H
#define VREX_CODELETS_GENERIC_H

#include "vrex.h"

// Group i (0 <= i < m) is the r elements A[i*dist + l*m*dist]; each group is
// replaced by Y[k] = sum over l of A_l * w(l*(i + k*m) mod n), computed from
// the table of n factors w(k) = exp(-2*pi*i*k/n) (conjugated backward).
// One scratch array of r values is allocated per call.
void generic_codelet_forward(vrex_complex *A, const vrex_complex *W, int m, int r, int n, int dist);
void generic_codelet_backward(vrex_complex *A, const vrex_complex *W, int m, int r, int n,
                              int dist);

#endif

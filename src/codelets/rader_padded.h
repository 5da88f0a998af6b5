// Rader convolutions of an unfriendly length p - 1 computed as a cyclic
// convolution of a longer, smooth length (2^a times a small odd factor),
// which the twiddle codelets transform quickly.
#ifndef VREX_CODELETS_RADER_PADDED_H
#define VREX_CODELETS_RADER_PADDED_H

#include "plans/plan.h"

// The length the convolution of p - 1 = len points runs at: len itself when
// its prime factors all have codelets of their own (at most 13), otherwise the
// cheapest smooth length of at least 2 len - 1, so that the cyclic convolution
// of the zero-padded sequence with the periodically extended kernel equals the
// cyclic one of length len on its first len points.
int rader_convolution_length(int len);

// A chain of twiddle nodes over a leaf for a length returned by
// rader_convolution_length (direction -1), with its twiddle tables made; the
// caller holds one reference. Null when no chain of the built-in codelets
// covers the length.
plan_node *rader_padded_chain(int length);

#endif

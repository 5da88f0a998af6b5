// Codelet call shapes, descriptors and the registry of built-in codelets.
#ifndef VREX_CODELETS_CODELET_INFO_H
#define VREX_CODELETS_CODELET_INFO_H

#include <cstddef>

#include "vrex.h"

struct rader_setup;

// out[k*ostride] = sum_j in[j*istride] * exp(dir*2*pi*i*j*k/N).
typedef void (*no_twiddle_fn)(const vrex_complex *in, vrex_complex *out, int istride, int ostride);
// m groups of r elements, group i at A[i*dist + j*iostride]: multiply by the
// row of twiddle factors, then a size-r transform in place.
typedef void (*twiddle_fn)(vrex_complex *A, const vrex_complex *W, int iostride, int m, int dist);
// The same job for a radix without a codelet, element j of group i at
// A[i*dist + j*m*dist].
typedef void (*generic_fn)(vrex_complex *A, const vrex_complex *W, int m, int r, int n, int dist);
typedef void (*rader_fn)(vrex_complex *A, const vrex_complex *W, int m, int r, int dist,
                         const rader_setup *setup);

// The entry of a descriptor: a no-twiddle codelet when kind is 0, a twiddle
// codelet when kind is 1, nothing in the descriptors of Rader setups.
union codelet_entry {
    no_twiddle_fn notw;
    twiddle_fn twiddle;
    constexpr codelet_entry(std::nullptr_t) : notw(nullptr) {}
    constexpr codelet_entry(no_twiddle_fn f) : notw(f) {}
    constexpr codelet_entry(twiddle_fn f) : twiddle(f) {}
};

struct codelet_info {
    const char *name;
    codelet_entry entry;
    int size;       // transform size, radix, or the prime of a Rader setup
    int dir;        // -1 or +1
    int kind;       // node kind: 0 no-twiddle, 1 twiddle, 3 Rader
    int signature;  // identity number; the generator in Rader descriptors
    int twiddle_count;
    const int *twiddle_exponents;
};

// signature = 11 * (2 * size + b) + t, b = 1 for direction +1, t = 1 for a
// no-twiddle codelet: distinct for every (size, direction, kind).
constexpr int codelet_signature(int size, int dir, bool no_twiddle) {
    return 11 * (2 * size + (dir > 0 ? 1 : 0)) + (no_twiddle ? 1 : 0);
}

constexpr int codelet_registry_length = 60;

// The 60 built-in descriptors in their fixed order, then a null pointer.
extern const codelet_info *const codelet_registry[codelet_registry_length + 1];

// Both copies of every built-in codelet, in registry order: the baseline one,
// and the one compiled for AVX2 and FMA (it runs only where the processor has
// them, see fused_kernels_available()). The registry's entry is one of them.
struct codelet_copies {
    codelet_entry plain, fused;
};
extern const codelet_copies codelet_registry_copies[codelet_registry_length];

#endif

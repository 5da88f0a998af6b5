// The widest vector level of the layer's own loops (the real lines' pairs,
// the column tiles), chosen at first use as the core chooses its own.
#ifndef VREX_ARRAY_VECTOR_LEVEL_H
#define VREX_ARRAY_VECTOR_LEVEL_H

namespace vrex_array {

enum simd_level : int { level_sse2 = 0, level_avx2 = 1, level_avx512 = 2 };

// The widest level the processor and the operating system support (the
// compiler's CPU check tests both), or a narrower one that VREX_SIMD (sse2,
// avx2 or avx512) asks for. Every level gives the same bits.
simd_level simd_level_active();

}  // namespace vrex_array

#endif

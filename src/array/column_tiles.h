// The copies of a block of long columns between the rows of an array and
// contiguous lines (see pass::run_columns), four rows by four columns at a
// time on AVX-512 registers (only where the processor has them): each tile is read as four pieces
// of rows and written as four pieces of lines (and back), whole cache lines on the side of the
// buffer. Pure copies (and a product by the scale), so the same bits as the loops of one element at
// a time.
#ifndef VREX_ARRAY_COLUMN_TILES_H
#define VREX_ARRAY_COLUMN_TILES_H

#include <cstddef>

#include "element.h"

namespace vrex_array {

// Rows 4q ... 4q+3 below m & ~3 of the columns 4p ... 4p+3 below count & ~3:
// element k of column j, at from + k step + j sizeof(vrex_complex), to
// a[j pitch + k], with the rows `ahead` rows further on fetched into the
// caches on the way. a and pitch aligned to 64 bytes.
void gather_column_tiles(vrex_complex *a, std::size_t pitch, int m, int count, const char *from,
                         std::ptrdiff_t step, int ahead);

// How scatter_column_tiles writes the rows: through the caches, past them
// four elements at a time (to and step aligned to four elements' size), or
// past them one element at a time (to and step aligned to the element's
// size). The caller ends a run of stores past the caches with _mm_sfence().
enum class tile_store { cached, streamed, streamed_elements };

// The inverse, every element times f (exact when f is 1).
void scatter_column_tiles(const vrex_complex *a, std::size_t pitch, int m, int count, char *to,
                          std::ptrdiff_t step, real f, tile_store how);

}  // namespace vrex_array

#endif

/* Compiled as C: the public header must stand on its own in a C program. */
#include "vrex.h"

typedef char vrex_complex_is_16_bytes[sizeof(vrex_complex) == 16 ? 1 : -1];
typedef char vrex_real_is_8_bytes[sizeof(vrex_real) == 8 ? 1 : -1];

int vrex_header_check_c(void) { return VREX_DIR_FORWARD + VREX_DIR_BACKWARD; }

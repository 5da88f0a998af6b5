/* Compiled as C: the single-precision header stands on its own, and with the
 * double one in the same program. */
#include "vrex.h"
#include "vrexf.h"

typedef char vrexf_complex_is_8_bytes[sizeof(vrexf_complex) == 8 ? 1 : -1];
typedef char vrexf_real_is_4_bytes[sizeof(vrexf_real) == 4 ? 1 : -1];
typedef char flags_agree[VREXF_BY_MEASUREMENT == VREX_BY_MEASUREMENT &&
                                 VREXF_ND_BUFFERED == VREX_ND_BUFFERED &&
                                 VREXF_DIR_FORWARD == VREX_DIR_FORWARD
                             ? 1
                             : -1];

int vrexf_header_check_c(void) { return VREXF_DIR_FORWARD + VREXF_DIR_BACKWARD; }

/* Compiled as C: the single-precision array header stands on its own. */
#include "vrexf_array.h"

typedef char vrexf_array_kinds_agree[(int)VREXF_DHT - (int)VREXF_DCT1 == 8 ? 1 : -1];

int vrexf_array_header_check_c(void) { return VREXF_ARRAY_QUICK + VREXF_DIR_FORWARD; }

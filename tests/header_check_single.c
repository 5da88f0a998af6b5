/* Compiled as C: the single-precision headers stand on their own, and with
 * the double ones in the same program. */
#include "vrex.h"
#include "vrex_array.h"
#include "vrexf.h"
#include "vrexf_array.h"

/* Checks sizes and constants at compile time: each typedef names a char array of size 1 when its
   condition holds and -1 when it does not, which a C compiler must reject, so a mismatch stops the
   build. */
typedef char vrexf_complex_is_8_bytes[sizeof(vrexf_complex) == 8 ? 1 : -1];
typedef char vrexf_real_is_4_bytes[sizeof(vrexf_real) == 4 ? 1 : -1];
typedef char flags_agree[VREXF_BY_MEASUREMENT == VREX_BY_MEASUREMENT &&
                                 VREXF_ND_BUFFERED == VREX_ND_BUFFERED &&
                                 VREXF_DIR_FORWARD == VREX_DIR_FORWARD
                             ? 1
                             : -1];

/* The casts compare the transform kinds as plain integers, whatever type each header gives them. */
typedef char array_names_agree[VREXF_ARRAY_QUICK == VREX_ARRAY_QUICK &&
                                       VREXF_ARRAY_CORE_ESTIMATE == VREX_ARRAY_CORE_ESTIMATE &&
                                       VREXF_ARRAY_ERROR_MEMORY == VREX_ARRAY_ERROR_MEMORY &&
                                       (int)VREXF_DCT1 == (int)VREX_DCT1 &&
                                       (int)VREXF_DST4 == (int)VREX_DST4 &&
                                       (int)VREXF_DHT == (int)VREX_DHT
                                   ? 1
                                   : -1];

/* Has external linkage, so its name must stay distinct from vrex_header_check_c for both to link
   into one program. */
int vrexf_header_check_c(void) { return VREXF_DIR_FORWARD + VREXF_DIR_BACKWARD; }

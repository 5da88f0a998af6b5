// The core's sources compiled for single precision (libvrexf) find this
// header in place of include/vrex.h: it declares the interface of vrexf.h
// and names every declaration of vrex.h after its single-precision twin, so
// that one source serves both libraries. VREX_SINGLE tells the few places
// that depend on the width of the real type (the vector layer, the wisdom
// header, the packed buffers).
#ifndef VREX_H
#define VREX_H

#include "vrexf.h"

#ifndef VREX_SINGLE
#error "this header belongs to the single-precision compilation of the core"
#endif

// The types, and the tags of the plan records behind the handles.
#define vrex_real vrexf_real
#define vrex_complex vrexf_complex
#define vrex_direction vrexf_direction
#define vrex_plan vrexf_plan
#define vrexnd_plan vrexfnd_plan
#define plan_record vrexf_plan_record
#define nd_plan_record vrexf_nd_plan_record

// The flags and the export marker.
#define VREX_API VREXF_API
#define VREX_DIR_FORWARD VREXF_DIR_FORWARD
#define VREX_DIR_BACKWARD VREXF_DIR_BACKWARD
#define VREX_BY_ESTIMATE VREXF_BY_ESTIMATE
#define VREX_BY_MEASUREMENT VREXF_BY_MEASUREMENT
#define VREX_SAME_ARRAY VREXF_SAME_ARRAY
#define VREX_CONSULT_WISDOM VREXF_CONSULT_WISDOM
#define VREX_WORK_PER_CALL VREXF_WORK_PER_CALL
#define VREX_ND_BUFFERED VREXF_ND_BUFFERED
#define VREX_NO_VECTOR_RECURSION VREXF_NO_VECTOR_RECURSION

// The exported functions and variables.
#define vrex_sizeof_vrex_real vrexf_sizeof_vrexf_real
#define vrex_version vrexf_version
#define vrex_malloc_hook vrexf_malloc_hook
#define vrex_free_hook vrexf_free_hook
#define vrex_die_hook vrexf_die_hook
#define vrex_malloc vrexf_malloc
#define vrex_free vrexf_free
#define vrex_die vrexf_die
#define vrex_check_memory_leaks vrexf_check_memory_leaks
#define vrex_print_max_memory_usage vrexf_print_max_memory_usage
#define vrex_create_plan vrexf_create_plan
#define vrex_create_plan_specific vrexf_create_plan_specific
#define vrex_destroy_plan vrexf_destroy_plan
#define vrex_plan_hook vrexf_plan_hook
#define vrex vrexf
#define vrex_one vrexf_one
#define vrex_print_plan vrexf_print_plan
#define vrex_fprint_plan vrexf_fprint_plan
#define GetPerfTime vrexf_GetPerfTime
#define GetPerfSec vrexf_GetPerfSec
#define vrex_forget_wisdom vrexf_forget_wisdom
#define vrex_export_wisdom vrexf_export_wisdom
#define vrex_export_wisdom_to_file vrexf_export_wisdom_to_file
#define vrex_export_wisdom_to_string vrexf_export_wisdom_to_string
#define vrex_import_wisdom vrexf_import_wisdom
#define vrex_import_wisdom_from_file vrexf_import_wisdom_from_file
#define vrex_import_wisdom_from_string vrexf_import_wisdom_from_string
#define vrexnd_create_plan_specific vrexfnd_create_plan_specific
#define vrexnd_create_plan vrexfnd_create_plan
#define vrex2d_create_plan_specific vrexf2d_create_plan_specific
#define vrex3d_create_plan_specific vrexf3d_create_plan_specific
#define vrex2d_create_plan vrexf2d_create_plan
#define vrex3d_create_plan vrexf3d_create_plan
#define vrexnd_destroy_plan vrexfnd_destroy_plan
#define vrexnd_print_plan vrexfnd_print_plan
#define vrexnd_fprint_plan vrexfnd_fprint_plan
#define vrexnd vrexfnd
#define vrexnd_one vrexfnd_one

#endif /* VREX_H */

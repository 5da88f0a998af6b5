// The array layer's sources compiled for single precision (libvrexf_array)
// find this header in place of include/vrex_array.h, as the core's find
// src/single/vrex.h: it declares vrexf_array.h and names every declaration
// of vrex_array.h's C part after its single-precision twin.
#ifndef VREX_ARRAY_H
#define VREX_ARRAY_H

#include "vrex.h"
#include "vrexf_array.h"

#define VREX_ARRAY_QUICK VREXF_ARRAY_QUICK
#define VREX_ARRAY_CORE_ESTIMATE VREXF_ARRAY_CORE_ESTIMATE
#define VREX_ARRAY_ERROR_ARGUMENTS VREXF_ARRAY_ERROR_ARGUMENTS
#define VREX_ARRAY_ERROR_MEMORY VREXF_ARRAY_ERROR_MEMORY

#define VREX_DCT1 VREXF_DCT1
#define VREX_DCT2 VREXF_DCT2
#define VREX_DCT3 VREXF_DCT3
#define VREX_DCT4 VREXF_DCT4
#define VREX_DST1 VREXF_DST1
#define VREX_DST2 VREXF_DST2
#define VREX_DST3 VREXF_DST3
#define VREX_DST4 VREXF_DST4
#define VREX_DHT VREXF_DHT

#define vrex_array_c2c vrexf_array_c2c
#define vrex_array_r2c vrexf_array_r2c
#define vrex_array_c2r vrexf_array_c2r
#define vrex_array_r2r vrexf_array_r2r
#define vrex_array_last_error vrexf_array_last_error
#define vrex_array_export_wisdom vrexf_array_export_wisdom
#define vrex_array_import_wisdom vrexf_array_import_wisdom
#define vrex_array_forget_wisdom vrexf_array_forget_wisdom
#define vrex_array_forget_plans vrexf_array_forget_plans

#endif /* VREX_ARRAY_H */

/*
 * vrex: discrete Fourier transforms of complex double-precision data.
 *
 * Transforms of any size, in one or many dimensions, forward or backward,
 * unnormalised. Plan once, execute many times, keep the planner's decisions
 * ("wisdom") as one line of text.
 *
 * Conventions: every stride and distance counts vrex_complex elements, never
 * bytes. Plan creation returns NULL for invalid arguments; execution validates
 * nothing. Fatal conditions end the process through vrex_die.
 */
#ifndef VREX_H
#define VREX_H

#include <stddef.h>
#include <stdio.h>

#if defined(_WIN32)
#define VREX_API __declspec(dllexport)
#else
#define VREX_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/** The real type: an 8-byte IEEE 754 double. */
typedef double vrex_real;

/** A complex number: real part first, then imaginary part (16 bytes). */
typedef struct {
    vrex_real re;
    vrex_real im;
} vrex_complex;

/** Transform direction: the sign of the exponent. */
typedef int vrex_direction;
#define VREX_DIR_FORWARD (-1)
#define VREX_DIR_BACKWARD (+1)

/* Planning flags (a bit set). */
/** Rank candidate plans by the planner's cost estimate (the absence of bit 1). */
#define VREX_BY_ESTIMATE (0)
/** Rank candidate plans by timing them. */
#define VREX_BY_MEASUREMENT (1)
/** In-place transform: the result replaces the input. */
#define VREX_SAME_ARRAY (8)
/** Consult remembered planner decisions and record new measured ones. */
#define VREX_CONSULT_WISDOM (16)
/** Multi-dimensional plans: allocate the work array per execution. */
#define VREX_WORK_PER_CALL (128)
/** Multi-dimensional plans: buffered execution with 8 buffers. */
#define VREX_ND_BUFFERED (256)
/** Added by the one-dimensional creation operations to every request. */
#define VREX_NO_VECTOR_RECURSION (512)

/** Opaque handle of a one-dimensional plan. */
typedef struct plan_record *vrex_plan;
/** Opaque handle of a multi-dimensional plan. */
typedef struct nd_plan_record *vrexnd_plan;

/* ---- Library frame ---------------------------------------------------- */

/** Returns the byte size of vrex_real (8). */
VREX_API int vrex_sizeof_vrex_real(void);
/** The version text. */
VREX_API extern const char *vrex_version;

/* ---- Memory and fatal errors ------------------------------------------ */

/** Optional replacement of the allocator; its result is returned unchanged. */
VREX_API extern void *(*vrex_malloc_hook)(size_t n);
/** Optional replacement of the release function. */
VREX_API extern void (*vrex_free_hook)(void *p);
/** Optional observer of fatal messages, called before the process ends. */
VREX_API extern void (*vrex_die_hook)(const char *s);

/** Allocates at least n bytes (1 byte when n is 0); out of memory is fatal. */
VREX_API void *vrex_malloc(size_t n);
/** Releases a block from vrex_malloc; NULL is ignored. */
VREX_API void vrex_free(void *p);
/** Ends the process: die hook, "vrex: " and s on standard error, status 1. */
VREX_API void vrex_die(const char *s);
/** Returns only when no plan node, plan or twiddle table is alive. */
VREX_API void vrex_check_memory_leaks(void);
/** Does nothing. */
VREX_API void vrex_print_max_memory_usage(void);

/* ---- One-dimensional plans -------------------------------------------- */

/** Plans a transform of size n, measuring on scratch arrays of its own. */
VREX_API vrex_plan vrex_create_plan(int n, vrex_direction dir, int flags);
/** Plans a transform of size n, measuring on the caller's arrays and strides. */
VREX_API vrex_plan vrex_create_plan_specific(int n, vrex_direction dir, int flags, vrex_complex *in,
                                             int istride, vrex_complex *out, int ostride);
/** Releases a plan; NULL is accepted. */
VREX_API void vrex_destroy_plan(vrex_plan plan);
/** Optional function called with each candidate plan that the planner builds. */
VREX_API extern void (*vrex_plan_hook)(vrex_plan plan);

/* ---- One-dimensional execution ---------------------------------------- */

/** Executes howmany transforms with strides and distances. */
VREX_API void vrex(vrex_plan plan, int howmany, vrex_complex *in, int istride, int idist,
                   vrex_complex *out, int ostride, int odist);
/** Executes one transform on contiguous arrays. */
VREX_API void vrex_one(vrex_plan plan, vrex_complex *in, vrex_complex *out);

/* ---- Plan printing ---------------------------------------------------- */

/** Prints a plan to standard output. */
VREX_API void vrex_print_plan(vrex_plan plan);
/** Prints a plan to a stream. */
VREX_API void vrex_fprint_plan(FILE *stream, vrex_plan plan);

/* ---- Timing ----------------------------------------------------------- */

/** Reads the tick counter (32 bits). */
VREX_API unsigned int GetPerfTime(void);
/** Converts a tick count to seconds. */
VREX_API double GetPerfSec(double ticks);

/* ---- Wisdom ----------------------------------------------------------- */

/** Discards all remembered planner decisions. */
VREX_API void vrex_forget_wisdom(void);
/** Writes the wisdom text one character at a time through sink. */
VREX_API void vrex_export_wisdom(void (*sink)(char c, void *data), void *data);
/** Writes the wisdom text to a stream; NULL writes nothing. */
VREX_API void vrex_export_wisdom_to_file(FILE *stream);
/** Returns the wisdom text in a new string, freed by the caller with vrex_free. */
VREX_API char *vrex_export_wisdom_to_string(void);
/** Reads wisdom text through source (next character, or 0 or -1 at the end). */
VREX_API int vrex_import_wisdom(int (*source)(void *data), void *data);
/** Reads wisdom text from a stream; 0 on success, -1 on failure. */
VREX_API int vrex_import_wisdom_from_file(FILE *stream);
/** Reads wisdom text from a string; 0 on success, -1 on failure. */
VREX_API int vrex_import_wisdom_from_string(const char *s);

/* ---- Multi-dimensional plans ------------------------------------------ */

/** Plans a transform of any rank, measuring on the caller's arrays. */
VREX_API vrexnd_plan vrexnd_create_plan_specific(int rank, const int *sizes, vrex_direction dir,
                                                 int flags, vrex_complex *in, int istride,
                                                 vrex_complex *out, int ostride);
/** Plans a transform of any rank. */
VREX_API vrexnd_plan vrexnd_create_plan(int rank, const int *sizes, vrex_direction dir, int flags);
/** Plans a two-dimensional transform, measuring on the caller's arrays. */
VREX_API vrexnd_plan vrex2d_create_plan_specific(int nx, int ny, vrex_direction dir, int flags,
                                                 vrex_complex *in, int istride, vrex_complex *out,
                                                 int ostride);
/** Plans a three-dimensional transform, measuring on the caller's arrays. */
VREX_API vrexnd_plan vrex3d_create_plan_specific(int nx, int ny, int nz, vrex_direction dir,
                                                 int flags, vrex_complex *in, int istride,
                                                 vrex_complex *out, int ostride);
/** Plans a two-dimensional transform. */
VREX_API vrexnd_plan vrex2d_create_plan(int nx, int ny, vrex_direction dir, int flags);
/** Plans a three-dimensional transform. */
VREX_API vrexnd_plan vrex3d_create_plan(int nx, int ny, int nz, vrex_direction dir, int flags);
/** Releases a multi-dimensional plan; NULL is accepted. */
VREX_API void vrexnd_destroy_plan(vrexnd_plan plan);
/** Prints a multi-dimensional plan to standard output. */
VREX_API void vrexnd_print_plan(vrexnd_plan plan);
/** Prints a multi-dimensional plan to a stream. */
VREX_API void vrexnd_fprint_plan(FILE *stream, vrexnd_plan plan);

/* ---- Multi-dimensional execution -------------------------------------- */

/** Executes howmany multi-dimensional transforms with strides and distances. */
VREX_API void vrexnd(vrexnd_plan plan, int howmany, vrex_complex *in, int istride, int idist,
                     vrex_complex *out, int ostride, int odist);
/** Executes one multi-dimensional transform on contiguous arrays. */
VREX_API void vrexnd_one(vrexnd_plan plan, vrex_complex *in, vrex_complex *out);

#ifdef __cplusplus
}
#endif

#endif /* VREX_H */

/**
 * @file vrex.h
 * @brief vrex: discrete Fourier transforms of complex double-precision data.
 *
 * Transforms of any size, in one or many dimensions, forward or backward,
 * unnormalised. Plan once, execute many times, keep the planner's decisions
 * ("wisdom") as one line of text.
 *
 * Conventions: every stride and distance counts vrex_complex elements, never
 * bytes. Plan creation returns NULL for invalid arguments; execution validates
 * nothing. Fatal conditions end the process through vrex_die.
 *
 * Threads: the library starts none and takes no locks. Planning, destroying
 * plans and every wisdom function must be serialised by the caller. A
 * finished one-dimensional plan may be executed by several threads at once on
 * separate arrays (in-place executions must not share a scratch array); a
 * multi-dimensional plan only when it was made with VREX_WORK_PER_CALL.
 */
#ifndef VREX_H
#define VREX_H

#include <stddef.h>
#include <stdio.h>

#if defined(_WIN32)
#define VREX_API __declspec(dllexport)
#else
/** Marks the declarations that the shared library exports. */
#define VREX_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/** The real type: an 8-byte IEEE 754 double. */
typedef double vrex_real;

/** A complex number: real part first, then imaginary part (16 bytes), the
 *  layout of `double[2]` and of C++ `std::complex<double>`. */
typedef struct {
    vrex_real re; /**< real part */
    vrex_real im; /**< imaginary part */
} vrex_complex;

/** Transform direction: the sign of the exponent, VREX_DIR_FORWARD or
 *  VREX_DIR_BACKWARD. */
typedef int vrex_direction;
/** Y[k] = sum over j of X[j] exp(-2 pi i j k / n). */
#define VREX_DIR_FORWARD (-1)
/** Y[k] = sum over j of X[j] exp(+2 pi i j k / n); a backward transform of a
 *  forward transform gives the input times n. */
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

/** Returns the byte size of vrex_real (8).
 *  @return 8, for a caller built separately to check that it agrees. */
VREX_API int vrex_sizeof_vrex_real(void);
/** The version text: "VREX V2.1.3 (" and a revision identifier, then ")". */
VREX_API extern const char *vrex_version;

/* ---- Memory and fatal errors ------------------------------------------ */

/** Optional replacement of the allocator; its result is returned unchanged.
 *  Null (the default) uses malloc. May be set or cleared at any time. */
VREX_API extern void *(*vrex_malloc_hook)(size_t n);
/** Optional replacement of the release function; null uses free. */
VREX_API extern void (*vrex_free_hook)(void *p);
/** Optional observer of fatal messages, called before the process ends. */
VREX_API extern void (*vrex_die_hook)(const char *s);

/** Allocates at least n bytes (1 byte when n is 0); out of memory is fatal.
 *  @param n number of bytes
 *  @return the block; null only when vrex_malloc_hook returns null. */
VREX_API void *vrex_malloc(size_t n);
/** Releases a block from vrex_malloc; NULL is ignored.
 *  @param p the block, or NULL */
VREX_API void vrex_free(void *p);
/** Ends the process: die hook, "vrex: " and s on standard error, status 1.
 *  @param s the message, ending in its own newline */
VREX_API void vrex_die(const char *s);
/** Returns only when no plan node, plan or twiddle table is alive; otherwise
 *  reports the live counts on standard error and ends the process with
 *  status 1. */
VREX_API void vrex_check_memory_leaks(void);
/** Does nothing. */
VREX_API void vrex_print_max_memory_usage(void);

/* ---- One-dimensional plans -------------------------------------------- */

/** Plans a transform of size n, measuring on scratch arrays of its own.
 *  @param n     the size, at least 1
 *  @param dir   VREX_DIR_FORWARD or VREX_DIR_BACKWARD
 *  @param flags planning flags: VREX_BY_ESTIMATE or VREX_BY_MEASUREMENT,
 *               optionally with VREX_SAME_ARRAY and VREX_CONSULT_WISDOM
 *  @return the plan, to be released with vrex_destroy_plan; NULL when n or
 *          dir is out of range. */
VREX_API vrex_plan vrex_create_plan(int n, vrex_direction dir, int flags);
/** Plans a transform of size n, measuring on the caller's arrays and strides.
 *  With VREX_BY_MEASUREMENT both arrays are overwritten; without it neither
 *  is touched and both may be NULL. The plan keeps no array and may be
 *  executed on any arrays.
 *  @param n       the size, at least 1
 *  @param dir     VREX_DIR_FORWARD or VREX_DIR_BACKWARD
 *  @param flags   planning flags, as for vrex_create_plan
 *  @param in      an input array of n elements at stride istride
 *  @param istride input stride, in elements
 *  @param out     an output array for one transform at stride ostride
 *  @param ostride output stride, in elements
 *  @return the plan, or NULL when n or dir is out of range. */
VREX_API vrex_plan vrex_create_plan_specific(int n, vrex_direction dir, int flags, vrex_complex *in,
                                             int istride, vrex_complex *out, int ostride);
/** Releases a plan; NULL is accepted.
 *  @param plan a plan from a creation function, not yet destroyed, or NULL */
VREX_API void vrex_destroy_plan(vrex_plan plan);
/** Optional function called with each candidate plan that the planner builds. */
VREX_API extern void (*vrex_plan_hook)(vrex_plan plan);

/* ---- One-dimensional execution ---------------------------------------- */

/** Executes howmany transforms with strides and distances: transform t reads
 *  in[t * idist + k * istride] and writes out[t * odist + k * ostride]
 *  (k = 0 ... n-1). For an in-place plan the result replaces the input and
 *  out is NULL or a scratch array of n contiguous elements. Nothing is
 *  checked.
 *  @param plan    the plan
 *  @param howmany number of transforms
 *  @param in      the first input (only read by an out-of-place plan)
 *  @param istride input stride, in elements
 *  @param idist   distance between consecutive inputs, in elements
 *  @param out     the first output; must not overlap the input
 *  @param ostride output stride, in elements
 *  @param odist   distance between consecutive outputs, in elements */
VREX_API void vrex(vrex_plan plan, int howmany, vrex_complex *in, int istride, int idist,
                   vrex_complex *out, int ostride, int odist);
/** Executes one transform on contiguous arrays.
 *  @param plan the plan
 *  @param in   the input, n elements
 *  @param out  the output, n elements (in place: NULL or scratch) */
VREX_API void vrex_one(vrex_plan plan, vrex_complex *in, vrex_complex *out);

/* ---- Plan printing ---------------------------------------------------- */

/** Prints a plan to standard output: its cost, then its chain of nodes.
 *  @param plan the plan, or NULL (nothing is printed) */
VREX_API void vrex_print_plan(vrex_plan plan);
/** Prints a plan to a stream.
 *  @param stream where to print
 *  @param plan   the plan, or NULL (nothing is printed) */
VREX_API void vrex_fprint_plan(FILE *stream, vrex_plan plan);

/* ---- Timing ----------------------------------------------------------- */

/** Reads the tick counter (32 bits).
 *  @return the current tick count; take differences modulo 2^32. */
VREX_API unsigned int GetPerfTime(void);
/** Converts a tick count to seconds.
 *  @param ticks a difference of two GetPerfTime readings
 *  @return the duration in seconds */
VREX_API double GetPerfSec(double ticks);

/* ---- Wisdom ----------------------------------------------------------- */

/** Discards all remembered planner decisions. */
VREX_API void vrex_forget_wisdom(void);
/** Writes the wisdom text one character at a time through sink.
 *  @param sink called once per character, with data
 *  @param data handed unchanged to sink */
VREX_API void vrex_export_wisdom(void (*sink)(char c, void *data), void *data);
/** Writes the wisdom text to a stream; NULL writes nothing.
 *  @param stream where to write; neither flushed nor closed */
VREX_API void vrex_export_wisdom_to_file(FILE *stream);
/** Returns the wisdom text in a new string, freed by the caller with vrex_free.
 *  @return the text; NULL only when vrex_malloc_hook refuses the memory */
VREX_API char *vrex_export_wisdom_to_string(void);
/** Reads wisdom text through source (next character, or 0 or -1 at the end).
 *  Entries read before a syntax error stay remembered.
 *  @param source returns the next character code (1 to 255), or 0 or -1
 *  @param data   handed unchanged to source
 *  @return 0 on success, -1 on failure */
VREX_API int vrex_import_wisdom(int (*source)(void *data), void *data);
/** Reads wisdom text from a stream; 0 on success, -1 on failure.
 *  @param stream where to read; left just after the text's closing ')'
 *  @return 0 on success, -1 on failure or for a NULL stream */
VREX_API int vrex_import_wisdom_from_file(FILE *stream);
/** Reads wisdom text from a string; 0 on success, -1 on failure.
 *  @param s a NUL-terminated string
 *  @return 0 on success, -1 on failure or for a NULL string */
VREX_API int vrex_import_wisdom_from_string(const char *s);

/* ---- Multi-dimensional plans ------------------------------------------ */

/** Plans a transform of any rank, measuring on the caller's arrays. Arrays
 *  are row-major: the last dimension varies fastest. With
 *  VREX_BY_MEASUREMENT and arrays, buffered and unbuffered execution are
 *  timed and the faster kept; both arrays are then overwritten.
 *  @param rank    number of dimensions, at least 1
 *  @param sizes   rank sizes, each at least 1; copied
 *  @param dir     VREX_DIR_FORWARD or VREX_DIR_BACKWARD
 *  @param flags   planning flags, including VREX_ND_BUFFERED and
 *                 VREX_WORK_PER_CALL
 *  @param in      an input array, or NULL
 *  @param istride input stride, in elements
 *  @param out     an output array, or NULL
 *  @param ostride output stride, in elements
 *  @return the plan, to be released with vrexnd_destroy_plan; NULL when an
 *          argument is out of range. */
VREX_API vrexnd_plan vrexnd_create_plan_specific(int rank, const int *sizes, vrex_direction dir,
                                                 int flags, vrex_complex *in, int istride,
                                                 vrex_complex *out, int ostride);
/** Plans a transform of any rank.
 *  @param rank  number of dimensions, at least 1
 *  @param sizes rank sizes, each at least 1; copied
 *  @param dir   VREX_DIR_FORWARD or VREX_DIR_BACKWARD
 *  @param flags planning flags
 *  @return the plan, or NULL when an argument is out of range. */
VREX_API vrexnd_plan vrexnd_create_plan(int rank, const int *sizes, vrex_direction dir, int flags);
/** Plans a two-dimensional transform, measuring on the caller's arrays.
 *  @param nx      size of the first (slower) dimension
 *  @param ny      size of the second dimension
 *  @param dir     VREX_DIR_FORWARD or VREX_DIR_BACKWARD
 *  @param flags   planning flags
 *  @param in      an input array, or NULL
 *  @param istride input stride, in elements
 *  @param out     an output array, or NULL
 *  @param ostride output stride, in elements
 *  @return the plan, or NULL when an argument is out of range. */
VREX_API vrexnd_plan vrex2d_create_plan_specific(int nx, int ny, vrex_direction dir, int flags,
                                                 vrex_complex *in, int istride, vrex_complex *out,
                                                 int ostride);
/** Plans a three-dimensional transform, measuring on the caller's arrays.
 *  @param nx      size of the first (slowest) dimension
 *  @param ny      size of the second dimension
 *  @param nz      size of the third dimension
 *  @param dir     VREX_DIR_FORWARD or VREX_DIR_BACKWARD
 *  @param flags   planning flags
 *  @param in      an input array, or NULL
 *  @param istride input stride, in elements
 *  @param out     an output array, or NULL
 *  @param ostride output stride, in elements
 *  @return the plan, or NULL when an argument is out of range. */
VREX_API vrexnd_plan vrex3d_create_plan_specific(int nx, int ny, int nz, vrex_direction dir,
                                                 int flags, vrex_complex *in, int istride,
                                                 vrex_complex *out, int ostride);
/** Plans a two-dimensional transform.
 *  @param nx    size of the first (slower) dimension
 *  @param ny    size of the second dimension
 *  @param dir   VREX_DIR_FORWARD or VREX_DIR_BACKWARD
 *  @param flags planning flags
 *  @return the plan, or NULL when an argument is out of range. */
VREX_API vrexnd_plan vrex2d_create_plan(int nx, int ny, vrex_direction dir, int flags);
/** Plans a three-dimensional transform.
 *  @param nx    size of the first (slowest) dimension
 *  @param ny    size of the second dimension
 *  @param nz    size of the third dimension
 *  @param dir   VREX_DIR_FORWARD or VREX_DIR_BACKWARD
 *  @param flags planning flags
 *  @return the plan, or NULL when an argument is out of range. */
VREX_API vrexnd_plan vrex3d_create_plan(int nx, int ny, int nz, vrex_direction dir, int flags);
/** Releases a multi-dimensional plan; NULL is accepted.
 *  @param plan a plan from a creation function, not yet destroyed, or NULL */
VREX_API void vrexnd_destroy_plan(vrexnd_plan plan);
/** Prints a multi-dimensional plan to standard output.
 *  @param plan the plan, or NULL (nothing is printed) */
VREX_API void vrexnd_print_plan(vrexnd_plan plan);
/** Prints a multi-dimensional plan to a stream.
 *  @param stream where to print
 *  @param plan   the plan, or NULL (nothing is printed) */
VREX_API void vrexnd_fprint_plan(FILE *stream, vrexnd_plan plan);

/* ---- Multi-dimensional execution -------------------------------------- */

/** Executes howmany multi-dimensional transforms with strides and distances:
 *  element k (the row-major index) of transform t is read from
 *  in[t * idist + k * istride] and written to out[t * odist + k * ostride].
 *  An in-place plan ignores out, ostride and odist. Nothing is checked.
 *  @param plan    the plan
 *  @param howmany number of transforms
 *  @param in      the first input
 *  @param istride input stride, in elements
 *  @param idist   distance between consecutive inputs, in elements
 *  @param out     the first output
 *  @param ostride output stride, in elements
 *  @param odist   distance between consecutive outputs, in elements */
VREX_API void vrexnd(vrexnd_plan plan, int howmany, vrex_complex *in, int istride, int idist,
                     vrex_complex *out, int ostride, int odist);
/** Executes one multi-dimensional transform on contiguous arrays.
 *  @param plan the plan
 *  @param in   the input
 *  @param out  the output (ignored by an in-place plan) */
VREX_API void vrexnd_one(vrexnd_plan plan, vrex_complex *in, vrex_complex *out);

#ifdef __cplusplus
}
#endif

#endif /* VREX_H */

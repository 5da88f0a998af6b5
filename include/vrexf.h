/**
 * @file vrexf.h
 * @brief vrexf: discrete Fourier transforms of complex single-precision data.
 *
 * The single-precision twin of vrex.h, in its own library (libvrexf): the
 * same functions, flags, texts and behaviour with float for the real type and
 * every name prefixed vrexf_ (VREXF_ for the macros). Both libraries may be
 * used in one process; each has its own plans, hooks and wisdom, and the
 * wisdom text of one precision is refused by the other.
 *
 * Transforms of any size, in one or many dimensions, forward or backward,
 * unnormalised. Plan once, execute many times, keep the planner's decisions
 * ("wisdom") as one line of text.
 *
 * Conventions: every stride and distance counts vrexf_complex elements, never
 * bytes. Plan creation returns NULL for invalid arguments; execution validates
 * nothing. Fatal conditions end the process through vrexf_die.
 *
 * Threads: the library starts none and takes no locks. Planning, destroying
 * plans and every wisdom function must be serialised by the caller. A
 * finished one-dimensional plan may be executed by several threads at once on
 * separate arrays (in-place executions must not share a scratch array); a
 * multi-dimensional plan only when it was made with VREXF_WORK_PER_CALL.
 */
#ifndef VREXF_H
#define VREXF_H

#include <stddef.h>
#include <stdio.h>

#if defined(_WIN32)
#define VREXF_API __declspec(dllexport)
#else
/** Marks the declarations that the shared library exports. */
#define VREXF_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/** The real type: a 4-byte IEEE 754 float. */
typedef float vrexf_real;

/** A complex number: real part first, then imaginary part (8 bytes), the
 *  layout of `float[2]` and of C++ `std::complex<float>`. */
typedef struct {
    vrexf_real re; /**< real part */
    vrexf_real im; /**< imaginary part */
} vrexf_complex;

/** Transform direction: the sign of the exponent, VREXF_DIR_FORWARD or
 *  VREXF_DIR_BACKWARD. */
typedef int vrexf_direction;
/** Y[k] = sum over j of X[j] exp(-2 pi i j k / n). */
#define VREXF_DIR_FORWARD (-1)
/** Y[k] = sum over j of X[j] exp(+2 pi i j k / n); a backward transform of a
 *  forward transform gives the input times n. */
#define VREXF_DIR_BACKWARD (+1)

/* Planning flags (a bit set). */
/** Rank candidate plans by the planner's cost estimate (the absence of bit 1). */
#define VREXF_BY_ESTIMATE (0)
/** Rank candidate plans by timing them. */
#define VREXF_BY_MEASUREMENT (1)
/** In-place transform: the result replaces the input. */
#define VREXF_SAME_ARRAY (8)
/** Consult remembered planner decisions and record new measured ones. */
#define VREXF_CONSULT_WISDOM (16)
/** Multi-dimensional plans: allocate the work array per execution. */
#define VREXF_WORK_PER_CALL (128)
/** Multi-dimensional plans: buffered execution with 8 buffers. */
#define VREXF_ND_BUFFERED (256)
/** Added by the one-dimensional creation operations to every request. */
#define VREXF_NO_VECTOR_RECURSION (512)

/** Opaque handle of a one-dimensional plan. */
typedef struct vrexf_plan_record *vrexf_plan;
/** Opaque handle of a multi-dimensional plan. */
typedef struct vrexf_nd_plan_record *vrexfnd_plan;

/* ---- Library frame ---------------------------------------------------- */

/** Returns the byte size of vrexf_real (4).
 *  @return 4, for a caller built separately to check that it agrees. */
VREXF_API int vrexf_sizeof_vrexf_real(void);
/** The version text: "VREX V2.1.3 (" and a revision identifier, then ")". */
VREXF_API extern const char *vrexf_version;

/* ---- Memory and fatal errors ------------------------------------------ */

/** Optional replacement of the allocator; its result is returned unchanged.
 *  Null (the default) uses malloc. May be set or cleared at any time. */
VREXF_API extern void *(*vrexf_malloc_hook)(size_t n);
/** Optional replacement of the release function; null uses free. */
VREXF_API extern void (*vrexf_free_hook)(void *p);
/** Optional observer of fatal messages, called before the process ends. */
VREXF_API extern void (*vrexf_die_hook)(const char *s);

/** Allocates at least n bytes (1 byte when n is 0); out of memory is fatal.
 *  @param n number of bytes
 *  @return the block; null only when vrexf_malloc_hook returns null. */
VREXF_API void *vrexf_malloc(size_t n);
/** Releases a block from vrexf_malloc; NULL is ignored.
 *  @param p the block, or NULL */
VREXF_API void vrexf_free(void *p);
/** Ends the process: die hook, "vrex: " and s on standard error, status 1.
 *  @param s the message, ending in its own newline */
VREXF_API void vrexf_die(const char *s);
/** Returns only when no plan node, plan or twiddle table is alive; otherwise
 *  reports the live counts on standard error and ends the process with
 *  status 1. */
VREXF_API void vrexf_check_memory_leaks(void);
/** Does nothing. */
VREXF_API void vrexf_print_max_memory_usage(void);

/* ---- One-dimensional plans -------------------------------------------- */

/** Plans a transform of size n, measuring on scratch arrays of its own.
 *  @param n     the size, at least 1
 *  @param dir   VREXF_DIR_FORWARD or VREXF_DIR_BACKWARD
 *  @param flags planning flags: VREXF_BY_ESTIMATE or VREXF_BY_MEASUREMENT,
 *               optionally with VREXF_SAME_ARRAY and VREXF_CONSULT_WISDOM
 *  @return the plan, to be released with vrexf_destroy_plan; NULL when n or
 *          dir is out of range. */
VREXF_API vrexf_plan vrexf_create_plan(int n, vrexf_direction dir, int flags);
/** Plans a transform of size n, measuring on the caller's arrays and strides.
 *  With VREXF_BY_MEASUREMENT both arrays are overwritten; without it neither
 *  is touched and both may be NULL. The plan keeps no array and may be
 *  executed on any arrays.
 *  @param n       the size, at least 1
 *  @param dir     VREXF_DIR_FORWARD or VREXF_DIR_BACKWARD
 *  @param flags   planning flags, as for vrexf_create_plan
 *  @param in      an input array of n elements at stride istride
 *  @param istride input stride, in elements
 *  @param out     an output array for one transform at stride ostride
 *  @param ostride output stride, in elements
 *  @return the plan, or NULL when n or dir is out of range. */
VREXF_API vrexf_plan vrexf_create_plan_specific(int n, vrexf_direction dir, int flags,
                                                vrexf_complex *in, int istride, vrexf_complex *out,
                                                int ostride);
/** Releases a plan; NULL is accepted.
 *  @param plan a plan from a creation function, not yet destroyed, or NULL */
VREXF_API void vrexf_destroy_plan(vrexf_plan plan);
/** Optional function called with each candidate plan that the planner builds. */
VREXF_API extern void (*vrexf_plan_hook)(vrexf_plan plan);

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
VREXF_API void vrexf(vrexf_plan plan, int howmany, vrexf_complex *in, int istride, int idist,
                     vrexf_complex *out, int ostride, int odist);
/** Executes one transform on contiguous arrays.
 *  @param plan the plan
 *  @param in   the input, n elements
 *  @param out  the output, n elements (in place: NULL or scratch) */
VREXF_API void vrexf_one(vrexf_plan plan, vrexf_complex *in, vrexf_complex *out);

/* ---- Plan printing ---------------------------------------------------- */

/** Prints a plan to standard output: its cost, then its chain of nodes.
 *  @param plan the plan, or NULL (nothing is printed) */
VREXF_API void vrexf_print_plan(vrexf_plan plan);
/** Prints a plan to a stream.
 *  @param stream where to print
 *  @param plan   the plan, or NULL (nothing is printed) */
VREXF_API void vrexf_fprint_plan(FILE *stream, vrexf_plan plan);

/* ---- Timing ----------------------------------------------------------- */

/** Reads the tick counter (32 bits).
 *  @return the current tick count; take differences modulo 2^32. */
VREXF_API unsigned int vrexf_GetPerfTime(void);
/** Converts a tick count to seconds.
 *  @param ticks a difference of two vrexf_GetPerfTime readings
 *  @return the duration in seconds */
VREXF_API double vrexf_GetPerfSec(double ticks);

/* ---- Wisdom ----------------------------------------------------------- */

/** Discards all remembered planner decisions. */
VREXF_API void vrexf_forget_wisdom(void);
/** Writes the wisdom text one character at a time through sink.
 *  @param sink called once per character, with data
 *  @param data handed unchanged to sink */
VREXF_API void vrexf_export_wisdom(void (*sink)(char c, void *data), void *data);
/** Writes the wisdom text to a stream; NULL writes nothing.
 *  @param stream where to write; neither flushed nor closed */
VREXF_API void vrexf_export_wisdom_to_file(FILE *stream);
/** Returns the wisdom text in a new string, freed by the caller with vrexf_free.
 *  @return the text; NULL only when vrexf_malloc_hook refuses the memory */
VREXF_API char *vrexf_export_wisdom_to_string(void);
/** Reads wisdom text through source (next character, or 0 or -1 at the end).
 *  Entries read before a syntax error stay remembered.
 *  @param source returns the next character code (1 to 255), or 0 or -1
 *  @param data   handed unchanged to source
 *  @return 0 on success, -1 on failure */
VREXF_API int vrexf_import_wisdom(int (*source)(void *data), void *data);
/** Reads wisdom text from a stream; 0 on success, -1 on failure.
 *  @param stream where to read; left just after the text's closing ')'
 *  @return 0 on success, -1 on failure or for a NULL stream */
VREXF_API int vrexf_import_wisdom_from_file(FILE *stream);
/** Reads wisdom text from a string; 0 on success, -1 on failure.
 *  @param s a NUL-terminated string
 *  @return 0 on success, -1 on failure or for a NULL string */
VREXF_API int vrexf_import_wisdom_from_string(const char *s);

/* ---- Multi-dimensional plans ------------------------------------------ */

/** Plans a transform of any rank, measuring on the caller's arrays. Arrays
 *  are row-major: the last dimension varies fastest. With
 *  VREXF_BY_MEASUREMENT and arrays, buffered and unbuffered execution are
 *  timed and the faster kept; both arrays are then overwritten.
 *  @param rank    number of dimensions, at least 1
 *  @param sizes   rank sizes, each at least 1; copied
 *  @param dir     VREXF_DIR_FORWARD or VREXF_DIR_BACKWARD
 *  @param flags   planning flags, including VREXF_ND_BUFFERED and
 *                 VREXF_WORK_PER_CALL
 *  @param in      an input array, or NULL
 *  @param istride input stride, in elements
 *  @param out     an output array, or NULL
 *  @param ostride output stride, in elements
 *  @return the plan, to be released with vrexfnd_destroy_plan; NULL when an
 *          argument is out of range. */
VREXF_API vrexfnd_plan vrexfnd_create_plan_specific(int rank, const int *sizes, vrexf_direction dir,
                                                    int flags, vrexf_complex *in, int istride,
                                                    vrexf_complex *out, int ostride);
/** Plans a transform of any rank.
 *  @param rank  number of dimensions, at least 1
 *  @param sizes rank sizes, each at least 1; copied
 *  @param dir   VREXF_DIR_FORWARD or VREXF_DIR_BACKWARD
 *  @param flags planning flags
 *  @return the plan, or NULL when an argument is out of range. */
VREXF_API vrexfnd_plan vrexfnd_create_plan(int rank, const int *sizes, vrexf_direction dir,
                                           int flags);
/** Plans a two-dimensional transform, measuring on the caller's arrays.
 *  @param nx      size of the first (slower) dimension
 *  @param ny      size of the second dimension
 *  @param dir     VREXF_DIR_FORWARD or VREXF_DIR_BACKWARD
 *  @param flags   planning flags
 *  @param in      an input array, or NULL
 *  @param istride input stride, in elements
 *  @param out     an output array, or NULL
 *  @param ostride output stride, in elements
 *  @return the plan, or NULL when an argument is out of range. */
VREXF_API vrexfnd_plan vrexf2d_create_plan_specific(int nx, int ny, vrexf_direction dir, int flags,
                                                    vrexf_complex *in, int istride,
                                                    vrexf_complex *out, int ostride);
/** Plans a three-dimensional transform, measuring on the caller's arrays.
 *  @param nx      size of the first (slowest) dimension
 *  @param ny      size of the second dimension
 *  @param nz      size of the third dimension
 *  @param dir     VREXF_DIR_FORWARD or VREXF_DIR_BACKWARD
 *  @param flags   planning flags
 *  @param in      an input array, or NULL
 *  @param istride input stride, in elements
 *  @param out     an output array, or NULL
 *  @param ostride output stride, in elements
 *  @return the plan, or NULL when an argument is out of range. */
VREXF_API vrexfnd_plan vrexf3d_create_plan_specific(int nx, int ny, int nz, vrexf_direction dir,
                                                    int flags, vrexf_complex *in, int istride,
                                                    vrexf_complex *out, int ostride);
/** Plans a two-dimensional transform.
 *  @param nx    size of the first (slower) dimension
 *  @param ny    size of the second dimension
 *  @param dir   VREXF_DIR_FORWARD or VREXF_DIR_BACKWARD
 *  @param flags planning flags
 *  @return the plan, or NULL when an argument is out of range. */
VREXF_API vrexfnd_plan vrexf2d_create_plan(int nx, int ny, vrexf_direction dir, int flags);
/** Plans a three-dimensional transform.
 *  @param nx    size of the first (slowest) dimension
 *  @param ny    size of the second dimension
 *  @param nz    size of the third dimension
 *  @param dir   VREXF_DIR_FORWARD or VREXF_DIR_BACKWARD
 *  @param flags planning flags
 *  @return the plan, or NULL when an argument is out of range. */
VREXF_API vrexfnd_plan vrexf3d_create_plan(int nx, int ny, int nz, vrexf_direction dir, int flags);
/** Releases a multi-dimensional plan; NULL is accepted.
 *  @param plan a plan from a creation function, not yet destroyed, or NULL */
VREXF_API void vrexfnd_destroy_plan(vrexfnd_plan plan);
/** Prints a multi-dimensional plan to standard output.
 *  @param plan the plan, or NULL (nothing is printed) */
VREXF_API void vrexfnd_print_plan(vrexfnd_plan plan);
/** Prints a multi-dimensional plan to a stream.
 *  @param stream where to print
 *  @param plan   the plan, or NULL (nothing is printed) */
VREXF_API void vrexfnd_fprint_plan(FILE *stream, vrexfnd_plan plan);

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
VREXF_API void vrexfnd(vrexfnd_plan plan, int howmany, vrexf_complex *in, int istride, int idist,
                       vrexf_complex *out, int ostride, int odist);
/** Executes one multi-dimensional transform on contiguous arrays.
 *  @param plan the plan
 *  @param in   the input
 *  @param out  the output (ignored by an in-place plan) */
VREXF_API void vrexfnd_one(vrexfnd_plan plan, vrexf_complex *in, vrexf_complex *out);

#ifdef __cplusplus
}
#endif

#endif /* VREXF_H */

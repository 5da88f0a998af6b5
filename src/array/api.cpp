// The exported functions of libvrex_array.
#include "failure.h"
#include "line_plan.h"
#include "transform.h"
#include "vrex_array.h"

using vrex_array::kind;

extern "C" {

// The four transform functions share one path: begin_call opens the call state, transform does the
// work for the kind given, and end_call takes that state with the result and supplies the return
// value. Only c2c lets the caller choose the direction, and only r2r passes an array of kinds. The
// wisdom functions instead hold a planner_hold while they call the library.
VREX_API int vrex_array_c2c(int rank, const ptrdiff_t *shape, const vrex_complex *in,
                            const ptrdiff_t *istrides, vrex_complex *out, const ptrdiff_t *ostrides,
                            int naxes, const int *axes, int dir, double scale, int flags,
                            int nthreads) {
    // A statement of its own, so that the call has begun before transform runs; C++ leaves the
    // order of evaluation among the arguments of end_call open.
    vrex_array::call_state &call = vrex_array::begin_call();
    return vrex_array::end_call(
        call, vrex_array::transform(kind::c2c, rank, shape, in, istrides, out, ostrides, naxes,
                                    axes, dir, scale, flags, nthreads));
}

VREX_API int vrex_array_r2c(int rank, const ptrdiff_t *shape, const vrex_real *in,
                            const ptrdiff_t *istrides, vrex_complex *out, const ptrdiff_t *ostrides,
                            int naxes, const int *axes, double scale, int flags, int nthreads) {
    vrex_array::call_state &call = vrex_array::begin_call();
    // The direction is fixed by the kind, forward here and backward in c2r, so neither function
    // has a dir parameter.
    return vrex_array::end_call(
        call, vrex_array::transform(kind::r2c, rank, shape, in, istrides, out, ostrides, naxes,
                                    axes, VREX_DIR_FORWARD, scale, flags, nthreads));
}

VREX_API int vrex_array_c2r(int rank, const ptrdiff_t *shape, const vrex_complex *in,
                            const ptrdiff_t *istrides, vrex_real *out, const ptrdiff_t *ostrides,
                            int naxes, const int *axes, double scale, int flags, int nthreads) {
    vrex_array::call_state &call = vrex_array::begin_call();
    return vrex_array::end_call(
        call, vrex_array::transform(kind::c2r, rank, shape, in, istrides, out, ostrides, naxes,
                                    axes, VREX_DIR_BACKWARD, scale, flags, nthreads));
}

VREX_API int vrex_array_r2r(int rank, const ptrdiff_t *shape, const vrex_real *in,
                            const ptrdiff_t *istrides, vrex_real *out, const ptrdiff_t *ostrides,
                            int naxes, const int *axes, const int *kinds, double scale, int flags,
                            int nthreads) {
    vrex_array::call_state &call = vrex_array::begin_call();
    // kinds goes last; the other three entry points leave that argument to its default.
    return vrex_array::end_call(
        call, vrex_array::transform(kind::r2r, rank, shape, in, istrides, out, ostrides, naxes,
                                    axes, VREX_DIR_FORWARD, scale, flags, nthreads, kinds));
}

VREX_API int vrex_array_last_error(void) { return vrex_array::last_failure(); }

VREX_API char *vrex_array_export_wisdom(void) {
    // The hold lasts until the return value has been computed, so the whole export runs under it.
    vrex_array::planner_hold hold;
    return vrex_export_wisdom_to_string();
}

VREX_API int vrex_array_import_wisdom(const char *s) {
    // Null is turned away before the planner is held.
    if (!s) return -1;
    vrex_array::planner_hold hold;
    // Every nonzero result becomes -1, the same value as for a null string, so the caller cannot
    // tell the two apart.
    return vrex_import_wisdom_from_string(s) == 0 ? 0 : -1;
}

VREX_API void vrex_array_forget_wisdom(void) {
    vrex_array::planner_hold hold;
    vrex_forget_wisdom();
}

VREX_API void vrex_array_forget_plans(void) {
    vrex_array::forget_line_plans();
    vrex_array::release_kept_memory();
}

}  // extern "C"

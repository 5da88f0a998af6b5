// Why a call of the layer was refused: its arguments, or memory (or threads)
// that the system refused. Every place that meets refused memory says so;
// a refusal nobody marked is one of arguments.
#ifndef VREX_ARRAY_FAILURE_H
#define VREX_ARRAY_FAILURE_H

#include "vrex_array.h"

namespace vrex_array {

// Marks the calling thread's current call as refused for want of memory.
void memory_refused();

// What the calling thread's current call met, and how its latest call ended.
struct call_state {
    bool memory = false;  // memory was refused during the current call
    int last = 0;         // the outcome of the latest finished call
};

// Starts a call: forgets what the thread's previous call met. The state is
// the calling thread's, handed back so that the call ends on it without a
// second look-up.
call_state &begin_call();

// Ends the call of `state` with `status` (0 or -1) and records why it was
// refused.
inline int end_call(call_state &state, int status) {
    state.last = status == 0    ? 0
                 : state.memory ? VREX_ARRAY_ERROR_MEMORY
                                : VREX_ARRAY_ERROR_ARGUMENTS;
    state.memory = false;
    return status;
}

// What the calling thread's latest call ended with: 0, or one of
// VREX_ARRAY_ERROR_ARGUMENTS and VREX_ARRAY_ERROR_MEMORY.
int last_failure();

}  // namespace vrex_array

#endif

#include "failure.h"

#include "vrex_array.h"

namespace vrex_array {

namespace {

struct call_state {
    bool memory = false;  // memory was refused during the current call
    int last = 0;         // the outcome of the latest finished call
};

thread_local call_state state;

}  // namespace

void memory_refused() { state.memory = true; }

void begin_call() { state.memory = false; }

int end_call(int status) {
    state.last = status == 0    ? 0
                 : state.memory ? VREX_ARRAY_ERROR_MEMORY
                                : VREX_ARRAY_ERROR_ARGUMENTS;
    state.memory = false;
    return status;
}

int last_failure() { return state.last; }

}  // namespace vrex_array

/*
 * Keeps failure state per thread, so concurrent calls cannot mix outcomes.
 */
#include "failure.h"

namespace vrex_array {

namespace {

thread_local call_state state;

}  // namespace

void memory_refused() { state.memory = true; }

call_state &begin_call() {
    // Leaves `last` alone; end_call overwrites it.
    state.memory = false;
    return state;
}

int last_failure() { return state.last; }

}  // namespace vrex_array

// Why a call of the layer was refused: its arguments, or memory (or threads)
// that the system refused. Every place that meets refused memory says so;
// a refusal nobody marked is one of arguments.
#ifndef VREX_ARRAY_FAILURE_H
#define VREX_ARRAY_FAILURE_H

namespace vrex_array {

// Marks the calling thread's current call as refused for want of memory.
void memory_refused();

// Starts a call: forgets what the thread's previous call met.
void begin_call();

// Ends a call with `status` (0 or -1) and records why it was refused.
int end_call(int status);

// What the calling thread's latest call ended with: 0, or one of
// VREX_ARRAY_ERROR_ARGUMENTS and VREX_ARRAY_ERROR_MEMORY.
int last_failure();

}  // namespace vrex_array

#endif

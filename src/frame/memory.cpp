// Allocation through optional hooks, fatal errors and the leak check.
#include "frame/memory.h"

#include <cstdio>
#include <cstdlib>

void *(*vrex_malloc_hook)(size_t n) = nullptr;
void (*vrex_free_hook)(void *p) = nullptr;
void (*vrex_die_hook)(const char *s) = nullptr;

int vrex_live_nodes = 0;
int vrex_live_plans = 0;
int vrex_twiddle_volume = 0;

const char *const vrex_out_of_memory_message = "vrex_malloc: out of memory\n";

void *vrex_malloc(size_t n) {
    // A hook's result is passed on unchanged, null and zero sizes included.
    if (vrex_malloc_hook) return vrex_malloc_hook(n);
    void *p = std::malloc(n ? n : 1);
    if (!p) vrex_die(vrex_out_of_memory_message);
    return p;
}

void vrex_free(void *p) {
    if (!p) return;
    if (vrex_free_hook) {
        vrex_free_hook(p);
    } else {
        std::free(p);
    }
}

void vrex_die(const char *s) {
    // A hook that returns does not keep the process alive.
    if (vrex_die_hook) vrex_die_hook(s);
    std::fflush(stdout);
    std::fprintf(stderr, "vrex: %s", s);
    std::exit(1);
}

void *vrex_malloc_or_die(size_t n) {
    void *p = vrex_malloc(n);
    if (!p) vrex_die(vrex_out_of_memory_message);
    return p;
}

void vrex_check_memory_leaks(void) {
    if (vrex_live_nodes == 0 && vrex_live_plans == 0 && vrex_twiddle_volume == 0) return;
    std::fflush(stdout);
    std::fprintf(stderr, "MEMORY LEAK!!!\n node=%d plan=%d twiddle=%d\n", vrex_live_nodes,
                 vrex_live_plans, vrex_twiddle_volume);
    std::exit(1);
}

void vrex_print_max_memory_usage(void) {}

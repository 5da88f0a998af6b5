/*
 * Probes the processor once, lets the environment lower the result, and keeps it for later calls.
 */
#include "vector_level.h"

#include <cstdlib>
#include <cstring>

namespace vrex_array {

namespace {

simd_level choose_level() {
    __builtin_cpu_init();
    // AVX2 without FMA counts as level_sse2.
    const simd_level supported = !(__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"))
                                     ? level_sse2
                                 : __builtin_cpu_supports("avx512f") ? level_avx512
                                                                     : level_avx2;
    const char *asked = std::getenv("VREX_SIMD");
    if (!asked) return supported;
    const int named = std::strcmp(asked, "sse2") == 0     ? level_sse2
                      : std::strcmp(asked, "avx2") == 0   ? level_avx2
                      : std::strcmp(asked, "avx512") == 0 ? level_avx512
                                                          : -1;
    // Asking for avx512 where only AVX2 is supported fails 2 < 1, so level_avx2 stays; an unknown
    // name (-1) is ignored.
    return named >= 0 && named < supported ? static_cast<simd_level>(named) : supported;
}

}  // namespace

simd_level simd_level_active() {
    // Initialised once, even under concurrent first calls; later changes to VREX_SIMD have no
    // effect.
    static const simd_level level = choose_level();
    return level;
}

}  // namespace vrex_array

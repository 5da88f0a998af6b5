// The widest instructions the library uses, chosen once per process: the
// widest the processor and the operating system support, or fewer where the
// environment variable VREX_SIMD asks for them (sse2, avx2 or avx512; a level
// the processor lacks, or any other value, is ignored). Header-only, with
// internal linkage. The array layer, which sees only the core's public
// header, makes the same choice on its own (src/array/real_lines.cpp).
#ifndef VREX_FRAME_SIMD_LEVEL_H
#define VREX_FRAME_SIMD_LEVEL_H

#include <cstdlib>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace {

enum simd_level : int {
    level_sse2 = 0,    // two lanes, no fused multiply-adds: the x86-64 baseline
    level_avx2 = 1,    // AVX2 and FMA: four lanes
    level_avx512 = 2,  // AVX-512F (with AVX2 and FMA): eight lanes
};

inline simd_level simd_level_supported() {
#if defined(__x86_64__) || defined(__i386__)
    unsigned a, b, c, d;
    if (!__get_cpuid(1, &a, &b, &c, &d)) return level_sse2;
    const bool fma = c & (1u << 12), osxsave = c & (1u << 27), avx = c & (1u << 28);
    if (!fma || !osxsave || !avx) return level_sse2;
    // The registers the operating system saves and restores on a switch:
    // XMM and YMM (bits 1, 2), and the AVX-512 mask and ZMM state (5, 6, 7).
    unsigned lo, hi;
    __asm__("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
    if ((lo & 0x6u) != 0x6u) return level_sse2;
    if (__get_cpuid_max(0, nullptr) < 7) return level_sse2;
    __cpuid_count(7, 0, a, b, c, d);
    const bool avx2 = b & (1u << 5), avx512f = b & (1u << 16);
    if (!avx2) return level_sse2;
    if (avx512f && (lo & 0xe0u) == 0xe0u) return level_avx512;
    return level_avx2;
#else
    return level_sse2;
#endif
}

// The level a value of VREX_SIMD names, or -1.
inline int simd_level_named(const char *name) {
    if (name == nullptr) return -1;
    if (std::strcmp(name, "sse2") == 0) return level_sse2;
    if (std::strcmp(name, "avx2") == 0) return level_avx2;
    if (std::strcmp(name, "avx512") == 0) return level_avx512;
    return -1;
}

inline simd_level simd_level_choose(simd_level supported, const char *request) {
    const int asked = simd_level_named(request);
    return asked >= 0 && asked < supported ? static_cast<simd_level>(asked) : supported;
}

// The level of this process, chosen at first use.
inline simd_level simd_level_active() {
    static const simd_level level =
        simd_level_choose(simd_level_supported(), std::getenv("VREX_SIMD"));
    return level;
}

}  // namespace

#endif

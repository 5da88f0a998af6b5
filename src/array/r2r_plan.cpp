/*
 * Turns a real-to-real kind and line length n into the sizes, root tables and core plan that its
 * transform needs. The route, settled from kind and n alone, fixes the core's size m: n/2 on the
 * quarter route, otherwise half of `length` when that is even and all of it when odd. The core
 * plan comes last, since it needs both m and the direction.
 */
#include "r2r_plan.h"

#include <cmath>

#include "vrex_array.h"

namespace vrex_array {

// The constant offset relies on both sets of constants listing the kinds in the same order without
// gaps. On false, k is left untouched.
bool real_to_real_kind(int public_kind, line_kind &k) {
    if (public_kind < VREX_DCT1 || public_kind > VREX_DHT) return false;
    k = static_cast<line_kind>(static_cast<int>(line_kind::dct1) + public_kind - VREX_DCT1);
    return true;
}

int real_to_real_min_length(int public_kind) { return public_kind == VREX_DCT1 ? 2 : 1; }

r2r_route route_of(const line_plan &p) {
    if (p.kind == line_kind::dct3 || p.kind == line_kind::dst3) return r2r_route::backward;
    if ((p.kind == line_kind::dct4 || p.kind == line_kind::dst4) && p.n % 2 == 0)
        return r2r_route::quarter;
    return r2r_route::forward;
}

bool prepare_real_to_real(line_plan &p, int flags) {
    const long long n = p.n;
    const r2r_route route = route_of(p);
    int dir = VREX_DIR_FORWARD;
    switch (p.kind) {
        case line_kind::dct1:  // the even extension of 2(n-1) points
            // A single point would give length 0; n = 5 gives 8, so m = 4.
            if (n < 2) return false;
            p.length = static_cast<int>(2 * (n - 1));
            break;
        case line_kind::dst1:  // the odd extension of 2(n+1) points
            // n is widened to 64 bits, so the doubled length is tested before it is narrowed to
            // int.
            if (2 * (n + 1) > 0x7fffffff) return false;
            p.length = static_cast<int>(2 * (n + 1));
            break;
        case line_kind::dct4:
        case line_kind::dst4:
            if (route == r2r_route::quarter) {
                p.length = p.n;
                break;
            }
            // Odd n: the odd outputs of a DCT-II of 2n points, the input padded.
            if (2 * n > 0x7fffffff) return false;
            p.length = static_cast<int>(2 * n);
            break;
        case line_kind::dct3:
        case line_kind::dst3:
            dir = VREX_DIR_BACKWARD;
            p.length = p.n;
            break;
        default:
            p.length = p.n;
            break;
    }
    const long long len = p.length;
    if (route == r2r_route::quarter) {
        // x[2j] + i x[n-1-2j] times exp(-i pi (4j+1) / 4n), transformed
        // (m = n/2), times exp(-i pi k / n).
        p.half = false;
        // For n = 8, m = 4: rotation entries 0 to 3 apply before the transform, 4 to 7 after it.
        p.m = p.n / 2;
        p.rotation.resize(static_cast<std::size_t>(2 * p.m));
        unit_roots(p.rotation.data(), p.m, 4, 1, 8 * n, -1);
        unit_roots(p.rotation.data() + p.m, p.m, 1, 0, 2 * n, -1);
    } else {
        p.half = len % 2 == 0;
        p.m = p.half ? static_cast<int>(len / 2) : static_cast<int>(len);
        // The roots take the sign of dir: unpack_half expects a negative exponent, pack_half a
        // positive one.
        if (p.half) {
            p.twiddle.resize(static_cast<std::size_t>(p.m));
            unit_roots(p.twiddle.data(), p.m, 1, 0, len, dir);
        }
        // DCT-I, DST-I and DHT match neither branch and get no rotations.
        if (p.kind == line_kind::dct2 || p.kind == line_kind::dst2 || p.kind == line_kind::dct3 ||
            p.kind == line_kind::dst3) {
            // exp(dir i pi k / 2n), k = 0 ... n/2.
            p.rotation.resize(static_cast<std::size_t>(n / 2 + 1));
            unit_roots(p.rotation.data(), n / 2 + 1, 1, 0, 4 * n, dir);
        } else if (p.kind == line_kind::dct4 || p.kind == line_kind::dst4) {
            // exp(-i pi (2k+1) / 4n), k < n.
            p.rotation.resize(static_cast<std::size_t>(n));
            unit_roots(p.rotation.data(), n, 2, 1, 8 * n, -1);
        }
    }
    p.core = create_core_plan(p.m, dir, flags);
    return p.core != nullptr;
}

}  // namespace vrex_array

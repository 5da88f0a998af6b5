#include "request.h"

#include <climits>
#include <cstdint>

#include "element.h"
#include "vrex.h"

namespace vrex_array {

namespace {

using wide = __int128;
constexpr wide limit = PTRDIFF_MAX;

// Dense row-major strides, in elements, over `shape`.
void dense(int rank, const small_array<std::ptrdiff_t> &shape, small_array<std::ptrdiff_t> &out) {
    std::ptrdiff_t s = 1;
    for (int i = rank - 1; i >= 0; --i) {
        out[i] = s;
        s *= shape[i] > 0 ? shape[i] : 1;
    }
}

// Elements of an array of `shape`, when they and their bytes fit.
bool count_fits(int rank, const small_array<std::ptrdiff_t> &shape, std::size_t element) {
    wide n = 1;
    for (int i = 0; i < rank; ++i) {
        n *= shape[i];
        if (n * static_cast<wide>(element) > limit) return false;
    }
    return true;
}

// The byte range [lo, hi) that an array reaches from its origin, when every
// offset fits; strides are converted to bytes in `bytes`.
bool reach(int rank, const small_array<std::ptrdiff_t> &shape,
           const small_array<std::ptrdiff_t> &strides, std::size_t element,
           small_array<std::ptrdiff_t> &bytes, wide &lo, wide &hi) {
    lo = 0;
    hi = 0;
    for (int i = 0; i < rank; ++i) {
        const wide step = static_cast<wide>(strides[i]) * static_cast<wide>(element);
        if (step > limit || step < -limit) return false;
        bytes[i] = static_cast<std::ptrdiff_t>(step);
        const wide span = step * static_cast<wide>(shape[i] - 1);
        (span < 0 ? lo : hi) += span;
        if (hi > limit || lo < -limit) return false;
    }
    hi += static_cast<wide>(element);
    return hi <= limit;
}

// Whether no two elements of an array share an address: with its axes of
// extent above 1 sorted by |stride| (`bytes`), each stride is at least the
// span of the smaller ones plus one element. Sufficient, and met by every
// layout of distinct elements that slicing, transposing, padding and
// reversing make.
bool distinct(int rank, const small_array<std::ptrdiff_t> &shape,
              const small_array<std::ptrdiff_t> &bytes, std::size_t element) {
    small_array<int> order;
    if (!order.resize(static_cast<std::size_t>(rank))) return false;
    int used = 0;
    for (int i = 0; i < rank; ++i) {
        if (shape[i] < 2) continue;
        // Insertion by |stride|: ranks are small.
        int at = used++;
        const wide mine = bytes[i] < 0 ? -static_cast<wide>(bytes[i]) : bytes[i];
        for (; at > 0; --at) {
            const std::ptrdiff_t b = bytes[order[at - 1]];
            if ((b < 0 ? -static_cast<wide>(b) : b) <= mine) break;
            order[at] = order[at - 1];
        }
        order[at] = i;
    }
    wide span = static_cast<wide>(element);
    for (int k = 0; k < used; ++k) {
        const std::ptrdiff_t b = bytes[order[k]];
        const wide step = b < 0 ? -static_cast<wide>(b) : b;
        if (step < span) return false;
        span += step * static_cast<wide>(shape[order[k]] - 1);
    }
    return true;
}

}  // namespace

bool describe(kind what, int rank, const std::ptrdiff_t *shape, const void *in,
              const std::ptrdiff_t *istrides, const void *out, const std::ptrdiff_t *ostrides,
              int naxes, const int *axes, request &r) {
    if (rank < 1 || !shape || naxes < 1 || naxes > rank || !axes) return false;
    for (int i = 0; i < rank; ++i)
        if (shape[i] < 0) return false;
    const std::size_t n = static_cast<std::size_t>(rank);
    if (!r.real_shape.resize(n) || !r.complex_shape.resize(n) || !r.in_step.resize(n) ||
        !r.out_step.resize(n) || !r.axes.resize(static_cast<std::size_t>(naxes)))
        return false;
    small_array<bool> listed;
    if (!listed.resize(n)) return false;
    for (int i = 0; i < rank; ++i) listed[i] = false;
    for (int k = 0; k < naxes; ++k) {
        const int a = axes[k];
        if (a < 0 || a >= rank || listed[a]) return false;
        if (shape[a] == 0 || shape[a] > INT_MAX) return false;
        listed[a] = true;
        r.axes[k] = a;
    }
    r.what = what;
    r.rank = rank;
    r.last_axis = axes[naxes - 1];
    r.empty = false;
    for (int i = 0; i < rank; ++i) {
        r.real_shape[i] = shape[i];
        r.complex_shape[i] = shape[i];
        if (shape[i] == 0) r.empty = true;  // only unlisted axes can be 0 here
    }
    if (r.empty) return true;
    if (!in || !out) return false;
    const bool halved = what == kind::r2c || what == kind::c2r;
    if (halved) r.complex_shape[r.last_axis] = shape[r.last_axis] / 2 + 1;
    if (!count_fits(rank, r.real_shape, sizeof(real)) ||
        !count_fits(rank, r.complex_shape, sizeof(vrex_complex)))
        return false;

    // The strides of each array in its own elements.
    const small_array<std::ptrdiff_t> &in_shape =
        what == kind::r2c ? r.real_shape : r.complex_shape;
    const small_array<std::ptrdiff_t> &out_shape =
        what == kind::c2r ? r.real_shape : r.complex_shape;
    const bool real_in = what == kind::r2c || what == kind::r2r;
    const bool real_out = what == kind::c2r || what == kind::r2r;
    const std::size_t in_elem = real_in ? sizeof(real) : sizeof(vrex_complex);
    const std::size_t out_elem = real_out ? sizeof(real) : sizeof(vrex_complex);
    small_array<std::ptrdiff_t> is, os;
    if (!is.resize(n) || !os.resize(n)) return false;
    r.in_place = in == out;
    if (r.in_place && halved) {
        // The padded layout: each real line has the room of its complex line.
        const int a = r.last_axis;
        if (!istrides && !ostrides && a != rank - 1) return false;
        small_array<std::ptrdiff_t> &cs = what == kind::r2c ? os : is;
        small_array<std::ptrdiff_t> &rs = what == kind::r2c ? is : os;
        const std::ptrdiff_t *cgiven = what == kind::r2c ? ostrides : istrides;
        const std::ptrdiff_t *rgiven = what == kind::r2c ? istrides : ostrides;
        if (cgiven) {
            for (int i = 0; i < rank; ++i) cs[i] = cgiven[i];
        } else {
            dense(rank, r.complex_shape, cs);
        }
        for (int i = 0; i < rank; ++i) {
            if (rgiven) {
                rs[i] = rgiven[i];
            } else {
                if (i != a && (cs[i] > PTRDIFF_MAX / 2 || cs[i] < PTRDIFF_MIN / 2)) return false;
                rs[i] = i == a ? 1 : 2 * cs[i];
            }
        }
        // Strides of axes of extent 1 are never used.
        if (shape[a] > 1 && (rs[a] != 1 || cs[a] != 1)) return false;
        for (int i = 0; i < rank; ++i)
            if (i != a && shape[i] > 1 && static_cast<wide>(rs[i]) != 2 * static_cast<wide>(cs[i]))
                return false;
    } else {
        if (istrides) {
            for (int i = 0; i < rank; ++i) is[i] = istrides[i];
        } else {
            dense(rank, in_shape, is);
        }
        if (ostrides) {
            for (int i = 0; i < rank; ++i) os[i] = ostrides[i];
        } else {
            dense(rank, out_shape, os);
        }
        if (r.in_place)
            for (int i = 0; i < rank; ++i)
                if (shape[i] > 1 && is[i] != os[i]) return false;
    }

    wide ilo, ihi, olo, ohi;
    if (!reach(rank, in_shape, is, in_elem, r.in_step, ilo, ihi) ||
        !reach(rank, out_shape, os, out_elem, r.out_step, olo, ohi))
        return false;
    if (!distinct(rank, out_shape, r.out_step, out_elem)) return false;
    // Both ranges must lie inside the address space.
    const wide ia = static_cast<wide>(reinterpret_cast<std::uintptr_t>(in));
    const wide oa = static_cast<wide>(reinterpret_cast<std::uintptr_t>(out));
    const wide top = static_cast<wide>(UINTPTR_MAX);
    if (ia + ilo < 0 || ia + ihi > top || oa + olo < 0 || oa + ohi > top) return false;
    if (!r.in_place && ia + ilo < oa + ohi && oa + olo < ia + ihi) return false;
    return true;
}

}  // namespace vrex_array

// The padded lengths of Rader convolutions and the plans that transform them.
#include "codelets/rader_padded.h"

#include <cmath>
#include <initializer_list>

#include "codelets/codelet_info.h"

namespace {

int largest_prime_factor(int m) {
    int largest = 1;
    for (int f = 2; static_cast<long long>(f) * f <= m; ++f)
        while (m % f == 0) {
            largest = f;
            m /= f;
        }
    return m > 1 ? m : largest;
}

// The odd parts a padded length may have: each is a product of the radices
// 3, 5 and 9 of the twiddle codelets, one step per factor.
constexpr int odd_parts[] = {1, 3, 5, 9, 15, 25, 27, 45, 75, 81};

// Below 2^6 the chain has no room for its leaf of 8 and step of 8.
constexpr int min_power = 6;

const codelet_info *codelet(int kind, int size) {
    for (int i = 0; codelet_registry[i]; ++i) {
        const codelet_info *d = codelet_registry[i];
        if (d->kind == kind && d->size == size && d->dir == VREX_DIR_FORWARD) return d;
    }
    return nullptr;
}

}  // namespace

int rader_convolution_length(int len) {
    if (len < 2 || largest_prime_factor(len) <= 13) return len;
    const long long want = 2LL * len - 1;
    // Cost model: m log2 m, a little more for the odd steps, which run
    // slower per point than the power-of-two ones.
    long long best = 0;
    double best_cost = 0.0;
    for (int q : odd_parts) {
        long long m = q;
        int a = 0;
        while (a < min_power || m < want) {
            m *= 2;
            ++a;
        }
        if (m > (1LL << 30)) continue;
        const double cost =
            static_cast<double>(m) * std::log2(static_cast<double>(m)) * (q == 1 ? 1.0 : 1.1);
        if (!best || cost < best_cost) {
            best = m;
            best_cost = cost;
        }
    }
    return static_cast<int>(best);
}

plan_node *rader_padded_chain(int length) {
    int q = length, a = 0;
    while (q % 2 == 0) {
        q /= 2;
        ++a;
    }
    if (a < min_power) return nullptr;
    // Root first: the odd steps (9 while it divides, then 3 and 5), the
    // power-of-two steps (a 2 when a is odd, 4s), a step of 8 over a leaf of 8.
    int radices[64];
    int count = 0;
    for (int r : {9, 3, 5})
        while (q % r == 0) {
            radices[count++] = r;
            q /= r;
        }
    if (q != 1) return nullptr;
    int rest = a - 6;
    if (rest % 2) {
        radices[count++] = 2;
        --rest;
    }
    for (; rest > 0; rest -= 2) radices[count++] = 4;
    radices[count++] = 8;

    const codelet_info *leaf = codelet(VREX_NOTW, 8);
    if (!leaf) return nullptr;
    plan_node *node = node_new_notw(8, leaf);
    node_hold(node);
    int n = 8;
    for (int i = count - 1; i >= 0; --i) {
        const codelet_info *step = codelet(VREX_TWIDDLE, radices[i]);
        if (!step) {
            node_drop(node);
            return nullptr;
        }
        n *= radices[i];
        plan_node *parent = node_new_twiddle(n, step, node, VREX_BY_MEASUREMENT);
        node_hold(parent);
        node_drop(node);  // the parent holds it now
        node = parent;
    }
    return node;
}

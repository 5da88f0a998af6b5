// Twiddle-factor tables: computed once per (n, descriptor contents) and shared.
#include "codelets/twiddle.h"

#include <climits>
#include <cmath>

#include "codelets/simd/kernels.h"
#include "frame/memory.h"
#include "plans/plan.h"

twiddle_table *twiddle_list = nullptr;

namespace {

twiddle_layout layout_of(const codelet_info *desc) {
    twiddle_layout l{};
    l.generic = !desc;
    if (!desc) return l;
    if (desc->twiddle_count > twiddle_layout::max_exponents ||
        (desc->twiddle_count > 0 && !desc->twiddle_exponents))
        vrex_die("compute_twiddle: invalid argument\n");
    l.size = desc->size;
    l.kind = desc->kind;
    l.twiddle_count = desc->twiddle_count;
    for (int j = 0; j < desc->twiddle_count; ++j) l.exponents[j] = desc->twiddle_exponents[j];
    return l;
}

bool same_layout(const twiddle_layout &a, const twiddle_layout &b) {
    if (a.generic || b.generic) return a.generic == b.generic;
    if (a.size != b.size || a.kind != b.kind || a.twiddle_count != b.twiddle_count) return false;
    for (int j = 0; j < a.twiddle_count; ++j)
        if (a.exponents[j] != b.exponents[j]) return false;
    return true;
}

// w(k) = exp(-2*pi*i*k/n), straight from k: no recurrence, no rounding to
// exact 0 or +-1. Computed in double and rounded once to the real type.
vrex_complex factor(int k, double theta) {
    const double a = static_cast<double>(k) * theta;
    return vrex_complex{static_cast<vrex_real>(std::cos(a)), static_cast<vrex_real>(-std::sin(a))};
}

// Rows i < m of c factors, position i*c + j holding w(i*e_j). Where the
// exponents are 1 ... c, as in every codelet of the registry, a product
// i*e with e = p*f (p the smallest prime factor of e) and i*p < m is the
// product (i*p)*f of a later row: the rows are filled from the last one
// up, and such a factor is copied from there instead of evaluated again.
// It is the same integer k, so the same value; a third to a half of the
// factors of a large table come this way.
void fill_rows(vrex_complex *w, int m, int c, const int *exponents, double theta) {
    bool consecutive = c <= twiddle_layout::max_exponents;
    for (int j = 0; j < c && consecutive; ++j) consecutive = exponents[j] == j + 1;
    if (!consecutive) {
        for (int i = 0; i < m; ++i)
            for (int j = 0; j < c; ++j) w[i * c + j] = factor(i * exponents[j], theta);
        return;
    }
    int prime[twiddle_layout::max_exponents + 1] = {};  // smallest prime factor of e
    for (int e = 2; e <= c; ++e) {
        int p = 2;
        while (e % p != 0) ++p;
        prime[e] = p;
    }
    for (int i = m - 1; i >= 0; --i) {
        vrex_complex *row = w + static_cast<size_t>(i) * c;
        row[0] = factor(i, theta);
        for (int e = 2; e <= c; ++e) {
            const int p = prime[e];
            // Row i*p > i is filled already; for i = 0 it is this row, whose
            // column e/p - 1 < e - 1 is.
            if (static_cast<long long>(i) * p < m)
                row[e - 1] = w[static_cast<size_t>(i) * p * c + (e / p - 1)];
            else
                row[e - 1] = factor(i * e, theta);
        }
    }
}

}  // namespace

twiddle_table *compute_twiddle(int n, const codelet_info *desc) {
    const twiddle_layout layout = layout_of(desc);
    for (twiddle_table *t = twiddle_list; t; t = t->next) {
        if (t->n == n && same_layout(t->layout, layout)) {
            ++t->ref_count;
            return t;
        }
    }

    twiddle_table *table = vrex_new_array<twiddle_table>(1);
    vrex_twiddle_volume += n;
    table->n = n;
    table->layout = layout;
    table->factors = nullptr;
    table->lane_factors = nullptr;
    table->next = nullptr;
    table->ref_count = 0;
    const double theta = 6.283185307179586 / n;

    if (!desc) {
        vrex_complex *w = vrex_new_array<vrex_complex>(n > 0 ? n : 0);
        for (int k = 0; k < n; ++k) w[k] = factor(k, theta);
        table->factors = w;
    } else if (desc->kind == VREX_TWIDDLE) {
        const int m = n / desc->size;
        const int c = desc->twiddle_count > 0 ? desc->twiddle_count : 0;
        vrex_complex *w = vrex_new_array<vrex_complex>(static_cast<size_t>(m) * c);
        fill_rows(w, m, c, desc->twiddle_exponents, theta);
        table->factors = w;
        if (c == desc->size - 1) table->lane_factors = twiddle_lane_copy(w, m, c);
    } else if (desc->kind == VREX_RADER) {
        const int r = desc->size;
        const int m = n / r;
        const int g = desc->signature;
        vrex_complex *w = vrex_new_array<vrex_complex>(static_cast<size_t>(m) * (r - 1));
        for (int i = 0; i < m; ++i) {
            int power = 1;  // g^t mod r
            for (int t = 0; t < r - 1; ++t) {
                w[i * (r - 1) + t] = factor(i * power, theta);
                power = mul_mod(power, g, r);
            }
        }
        table->factors = w;
    } else {
        vrex_die("compute_twiddle: invalid argument\n");
    }

    table->ref_count = 1;
    table->next = twiddle_list;
    twiddle_list = table;
    return table;
}

void vrex_destroy_twiddle(twiddle_table *table) {
    if (--table->ref_count != 0) return;
    twiddle_table **link = &twiddle_list;
    while (*link && *link != table) link = &(*link)->next;
    if (!*link) {
        vrex_die("BUG in vrex_destroy_twiddle\n");
        return;
    }
    *link = table->next;
    vrex_twiddle_volume -= table->n;
    vrex_free(table->factors);
    vrex_free(table->lane_factors);
    vrex_free(table);
}

int mul_mod(int a, int b, int p) {
    if (b == 0 || a <= INT_MAX / b) return (a * b) % p;
    // (a*(b - b/2) + a*(b/2)) mod p. The two halves differ by a when b is
    // odd, so one recursion serves both and the depth stays logarithmic.
    const int half = mul_mod(a, b / 2, p);
    const int other = (b % 2) ? (half + a % p) % p : half;
    return (other + half) % p;
}

// The fast transform algorithms of the codelets, written once over symbolic
// complex values. Everything here computes the forward transform
// y[k] = sum_j x[j] exp(-2 pi i j k / n); the backward codelets run the same
// program with the real and imaginary parts of their data exchanged, since
// swap(backward(x)) = forward(swap(x)) for swap(a + ib) = b + ia.
#ifndef VREX_GENCODELETS_ALGORITHMS_H
#define VREX_GENCODELETS_ALGORITHMS_H

#include <cmath>
#include <stdexcept>
#include <vector>

#include "dft13.h"
#include "expr.h"

namespace gen {

struct C {
    E re, im;
};
using Vec = std::vector<C>;

inline C operator+(C x, C y) { return {x.re + y.re, x.im + y.im}; }
inline C operator-(C x, C y) { return {x.re - y.re, x.im - y.im}; }
inline C scale(double k, C x) { return {k * x.re, k * x.im}; }
inline C times_minus_i(C x) { return {x.im, -x.re}; }
inline C times_plus_i(C x) { return {-x.im, x.re}; }

// cos and sin of 2 pi k / n, correctly rounded to double: the angle is reduced
// exactly to the first octant so that symmetric values come out identical.
struct Root {
    double c, s;
};
inline Root unit_root(long long k, long long n) {
    k %= n;
    if (k < 0) k += n;
    // Work with the angle 2 pi k / n as a fraction of a full turn, in eighths.
    bool neg_s = false, neg_c = false;
    if (2 * k > n) {  // second half: sin negative
        k = n - k;
        neg_s = true;
    }
    if (4 * k > n) {    // second quadrant: cos negative
        k = n - 2 * k;  // angle pi - x, measured as (n - 2k) / (2n) turns
        neg_c = true;
        n = 2 * n;
    }
    // Now the angle is 2 pi k / n in [0, pi/2].
    const long double two_pi = 6.283185307179586476925286766559L;
    long double c, s;
    if (8 * k == n) {
        c = s = sqrtl(0.5L);
    } else if (8 * k < n) {
        long double a = two_pi * (long double)k / (long double)n;
        c = cosl(a);
        s = sinl(a);
    } else {  // (pi/4, pi/2]: use the complement
        long double a = two_pi * (long double)(n - 4 * k) / (long double)(4 * n);
        c = sinl(a);
        s = cosl(a);
    }
    if (k == 0) {
        c = 1;
        s = 0;
    }
    if (4 * k == n) {
        c = 0;
        s = 1;
    }
    return {(double)(neg_c ? -c : c), (double)(neg_s ? -s : s)};
}

// x * exp(-2 pi i k / n), a multiplication by a constant root of unity.
inline C times_root(C x, long long k, long long n) {
    Root w = unit_root(k, n);
    // exp(-i a) = c - i s: (xr + i xi)(c - i s) = (c xr + s xi) + i (c xi - s xr)
    return {w.c * x.re + w.s * x.im, w.c * x.im - w.s * x.re};
}

Vec dft(const Vec &x);

// Split radix for powers of two: an n/2 transform of the even elements and two
// n/4 transforms of the elements 1 and 3 modulo 4.
inline Vec split_radix(const Vec &x) {
    const int n = (int)x.size();
    Vec ev, o1, o3;
    for (int j = 0; j < n; j += 2) ev.push_back(x[j]);
    for (int j = 1; j < n; j += 4) o1.push_back(x[j]);
    for (int j = 3; j < n; j += 4) o3.push_back(x[j]);
    Vec u = dft(ev), z = dft(o1), z3 = dft(o3);
    Vec y(n);
    const int q = n / 4;
    for (int k = 0; k < q; ++k) {
        C a = times_root(z[k], k, n);
        C b = times_root(z3[k], 3 * k, n);
        C s = a + b, d = a - b;
        y[k] = u[k] + s;
        y[k + 2 * q] = u[k] - s;
        y[k + q] = u[k + q] + times_minus_i(d);
        y[k + 3 * q] = u[k + q] + times_plus_i(d);
    }
    return y;
}

// Odd primes by symmetric pairs: the sums x_j + x_{p-j} meet the cosines, the
// differences x_j - x_{p-j} the sines, and each output pair k, p - k is a sum
// and a difference of the two parts.
inline Vec prime_pairs(const Vec &x) {
    const int p = (int)x.size(), h = (p - 1) / 2;
    Vec s(h + 1), d(h + 1);
    for (int j = 1; j <= h; ++j) {
        s[j] = x[j] + x[p - j];
        d[j] = x[j] - x[p - j];
    }
    Vec y(p);
    C total = s[1];
    for (int j = 2; j <= h; ++j) total = total + s[j];
    y[0] = x[0] + total;
    for (int k = 1; k <= h; ++k) {
        C r = x[0], sn;
        for (int j = 1; j <= h; ++j) {
            Root w = unit_root((long long)j * k, p);
            r = r + scale(w.c, s[j]);
            C t = scale(w.s, d[j]);
            sn = j == 1 ? t : sn + t;
        }
        y[k] = r + times_minus_i(sn);
        y[p - k] = r + times_plus_i(sn);
    }
    return y;
}

// Size 5: the cosines cos(2 pi/5) = -1/4 + sqrt5/4 and cos(4 pi/5) =
// -1/4 - sqrt5/4 share the term x0 - t/4, t the total of x1 ... x4.
inline Vec dft5(const Vec &x) {
    const double quarter = 0.25;
    const double sqrt5_4 = (double)(sqrtl(5.0L) / 4.0L);
    const double s1 = unit_root(1, 5).s, s2 = unit_root(2, 5).s;
    C a1 = x[1] + x[4], a2 = x[2] + x[3];
    C d1 = x[1] - x[4], d2 = x[2] - x[3];
    C t = a1 + a2;
    Vec y(5);
    y[0] = x[0] + t;
    C c = x[0] - scale(quarter, t);
    C e = scale(sqrt5_4, a1 - a2);
    C r1 = c + e, r2 = c - e;
    C sn1 = scale(s1, d1) + scale(s2, d2);
    C sn2 = scale(s2, d1) - scale(s1, d2);
    y[1] = r1 + times_minus_i(sn1);
    y[4] = r1 + times_plus_i(sn1);
    y[2] = r2 + times_minus_i(sn2);
    y[3] = r2 + times_plus_i(sn2);
    return y;
}

inline Vec dft13_sym(const Vec &x) {
    E xr[13], xi[13], yr[13], yi[13];
    for (int j = 0; j < 13; ++j) {
        xr[j] = x[j].re;
        xi[j] = x[j].im;
    }
    dft13<E>(xr, xi, yr, yi);
    Vec y(13);
    for (int k = 0; k < 13; ++k) y[k] = {yr[k], yi[k]};
    return y;
}

// Cooley-Tukey n = n1 * n2 with constant twiddle factors: n1 transforms of
// size n2 over the residues j mod n1, the twiddles exp(-2 pi i j1 k2 / n), then
// n2 transforms of size n1.
inline Vec cooley_tukey(const Vec &x, int n1, int n2) {
    const int n = n1 * n2;
    std::vector<Vec> inner(n1);
    for (int j1 = 0; j1 < n1; ++j1) {
        Vec col;
        for (int j2 = 0; j2 < n2; ++j2) col.push_back(x[j1 + n1 * j2]);
        inner[j1] = dft(col);
    }
    Vec y(n);
    for (int k2 = 0; k2 < n2; ++k2) {
        Vec row;
        for (int j1 = 0; j1 < n1; ++j1) row.push_back(times_root(inner[j1][k2], j1 * k2, n));
        Vec out = dft(row);
        for (int k1 = 0; k1 < n1; ++k1) y[k2 + n2 * k1] = out[k1];
    }
    return y;
}

// Prime-factor (Good-Thomas) algorithm for coprime n1, n2: with the input map
// j = (n2 j1 + n1 j2) mod n and the output map given by the Chinese remainder
// theorem the transform splits into n2 transforms of size n1 and n1 of size n2
// with no twiddle factors at all.
inline Vec prime_factor(const Vec &x, int n1, int n2) {
    const int n = n1 * n2;
    std::vector<Vec> inner(n2);
    for (int j2 = 0; j2 < n2; ++j2) {
        Vec col;
        for (int j1 = 0; j1 < n1; ++j1) col.push_back(x[(n2 * j1 + n1 * j2) % n]);
        inner[j2] = dft(col);
    }
    Vec y(n);
    for (int k1 = 0; k1 < n1; ++k1) {
        Vec row;
        for (int j2 = 0; j2 < n2; ++j2) row.push_back(inner[j2][k1]);
        Vec out = dft(row);
        for (int k2 = 0; k2 < n2; ++k2) {
            int k = 0;
            while (k % n1 != k1 || k % n2 != k2) ++k;
            y[k] = out[k2];
        }
    }
    return y;
}

// The algorithm of each size.
inline Vec dft(const Vec &x) {
    const int n = (int)x.size();
    switch (n) {
        case 1:
            return x;
        case 2:
            return {x[0] + x[1], x[0] - x[1]};
        case 3:
        case 7:
        case 11:
            return prime_pairs(x);
        case 5:
            return dft5(x);
        case 13:
            return dft13_sym(x);
        case 6:
            return prime_factor(x, 2, 3);
        case 9:
            return cooley_tukey(x, 3, 3);
        case 10:
            return prime_factor(x, 2, 5);
        case 12:
            return prime_factor(x, 4, 3);
        case 14:
            return prime_factor(x, 2, 7);
        case 15:
            return prime_factor(x, 3, 5);
        default:
            if (n >= 4 && (n & (n - 1)) == 0) return split_radix(x);
    }
    throw std::invalid_argument("no algorithm for size " + std::to_string(n));
}

}  // namespace gen

#endif

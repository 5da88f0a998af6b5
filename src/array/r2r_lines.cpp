#include "r2r_lines.h"

#include "r2r_plan.h"
#include "real_lines.h"
#include "unaligned.h"

namespace vrex_array {

namespace {

// Lines of real elements: strided (element i at p + i step bytes) or dense
// (element i at p[i], which the compiler vectorises).
template <bool Dense>
struct in_line {
    const char *p;
    std::ptrdiff_t step;
    real operator()(long i) const { return load_real(p + i * step); }
};
template <>
struct in_line<true> {
    const real *p;
    real operator()(long i) const { return p[i]; }
};
template <bool Dense>
struct out_line {
    char *p;
    std::ptrdiff_t step;
    void put(long i, real v) const { store_real(p + i * step, v); }
};
template <>
struct out_line<true> {
    real *p;
    void put(long i, real v) const { p[i] = v; }
};

// Strided lines are read and written through a contiguous copy, row by
// row: the lines of a column pass lie side by side, so each row is a few
// cache lines, where line by line every element would be a cache line of
// its own (and at a power-of-two stride, in a few sets of the caches).
bool staged(std::ptrdiff_t step, int count) {
    return count > 1 && step != static_cast<std::ptrdiff_t>(sizeof(real));
}

// Line j of the block: row j of the copy buf (ld reals apart) when the
// lines were copied, else where it is.
template <bool Dense>
in_line<Dense> input(const r2r_block &b, int j, const real *buf, std::size_t ld, bool copy);
template <>
in_line<true> input(const r2r_block &b, int j, const real *buf, std::size_t ld, bool copy) {
    if (copy) return {buf + j * ld};
    return {reinterpret_cast<const real *>(b.src + b.soff[j])};
}
template <>
in_line<false> input(const r2r_block &b, int j, const real *, std::size_t, bool) {
    return {b.src + b.soff[j], b.src_step};
}
template <bool Dense>
out_line<Dense> output(const r2r_block &b, int j, real *buf, std::size_t ld, bool copy);
template <>
out_line<true> output(const r2r_block &b, int j, real *buf, std::size_t ld, bool copy) {
    if (copy) return {buf + j * ld};
    return {reinterpret_cast<real *>(b.dst + b.doff[j])};
}
template <>
out_line<false> output(const r2r_block &b, int j, real *, std::size_t, bool) {
    return {b.dst + b.doff[j], b.dst_step};
}

void gather_rows(const r2r_block &b, long n, real *buf, std::size_t ld) {
    for (long i = 0; i < n; ++i) {
        const std::ptrdiff_t at = i * b.src_step;
        for (int j = 0; j < b.count; ++j) buf[j * ld + i] = load_real(b.src + b.soff[j] + at);
    }
}

void scatter_rows(const r2r_block &b, long n, const real *buf, std::size_t ld) {
    for (long i = 0; i < n; ++i) {
        const std::ptrdiff_t at = i * b.dst_step;
        for (int j = 0; j < b.count; ++j) store_real(b.dst + b.doff[j] + at, buf[j * ld + i]);
    }
}

// The real line v (element i at v[i * vs]) of `length` points whose
// spectrum the kinds of the forward route read their outputs from.
template <int vs, class In>
void build_real_line(const line_plan &pl, const In &x, real *__restrict v) {
    const long n = pl.n, len = pl.length;
    switch (pl.kind) {
        case line_kind::dct1:  // x[0 ... n-1], x[n-2 ... 1]
            for (long i = 0; i < n; ++i) {
                const real t = x(i);
                v[i * vs] = t;
                if (i > 0 && i < n - 1) v[(len - i) * vs] = t;
            }
            break;
        case line_kind::dst1:  // 0, x[0 ... n-1], 0, -x[n-1 ... 0]
            v[0] = 0;
            v[(n + 1) * vs] = 0;
            for (long i = 0; i < n; ++i) {
                const real t = x(i);
                v[(i + 1) * vs] = t;
                v[(len - 1 - i) * vs] = -t;
            }
            break;
        case line_kind::dht:
            for (long i = 0; i < n; ++i) v[i * vs] = x(i);
            break;
        case line_kind::dct2:
        case line_kind::dst2:
        case line_kind::dct4:
        case line_kind::dst4: {
            // The even-indexed inputs forwards, then the odd-indexed ones
            // backwards (for DST the odd ones negated); DCT-IV and DST-IV of
            // odd n as a DCT-II of 2n points, the input padded with zeros.
            const bool odd_negated = pl.kind == line_kind::dst2 || pl.kind == line_kind::dst4;
            if (len != n)
                for (long i = 0; i < len; ++i) v[i * vs] = 0;
            for (long j = 0; 2 * j < n; ++j) v[j * vs] = x(2 * j);
            if (odd_negated)
                for (long j = 0; 2 * j + 1 < n; ++j) v[(len - 1 - j) * vs] = -x(2 * j + 1);
            else
                for (long j = 0; 2 * j + 1 < n; ++j) v[(len - 1 - j) * vs] = x(2 * j + 1);
            break;
        }
        default:
            break;
    }
}

// The outputs of the forward route from the spectrum s[0 ... length/2] of
// the real line, each times f.
template <class Out>
void read_spectrum(const line_plan &pl, const vrex_complex *__restrict s, const Out &y, real f) {
    const long n = pl.n;
    const vrex_complex *r = pl.rotation.data();
    switch (pl.kind) {
        case line_kind::dct1:  // the even extension's spectrum is real
            for (long k = 0; k < n; ++k) y.put(k, s[k].re * f);
            break;
        case line_kind::dst1:  // the odd extension's is imaginary
            for (long k = 0; k < n; ++k) y.put(k, -s[k + 1].im * f);
            break;
        case line_kind::dht:  // X[k] = re - i im: re - im at k, re + im at n-k
            y.put(0, s[0].re * f);
            for (long k = 1; 2 * k <= n; ++k) {
                y.put(k, (s[k].re - s[k].im) * f);
                if (2 * k != n) y.put(n - k, (s[k].re + s[k].im) * f);
            }
            break;
        case line_kind::dct2:
        case line_kind::dst2: {
            // W = exp(-i pi k / 2n) V[k]: y[k] = 2 re W, y[n-k] = -2 im W;
            // DST-II is the DCT-II of the sign-alternated input, reversed.
            const real g = 2 * f;
            const long h = (n - 1) / 2;  // the pairs k, n-k; for even n, k = n/2 alone
            auto w = [&](long k, real &wr, real &wi) {
                wr = r[k].re * s[k].re - r[k].im * s[k].im;
                wi = r[k].re * s[k].im + r[k].im * s[k].re;
            };
            real wr, wi;
            if (pl.kind == line_kind::dct2) {
                y.put(0, s[0].re * g);
                for (long k = 1; k <= h; ++k) {
                    w(k, wr, wi);
                    y.put(k, wr * g);
                    y.put(n - k, -wi * g);
                }
                if (n % 2 == 0 && n > 1) {
                    w(n / 2, wr, wi);
                    y.put(n / 2, wr * g);
                }
            } else {
                y.put(n - 1, s[0].re * g);
                for (long k = 1; k <= h; ++k) {
                    w(k, wr, wi);
                    y.put(n - 1 - k, wr * g);
                    y.put(k - 1, -wi * g);
                }
                if (n % 2 == 0 && n > 1) {
                    w(n / 2, wr, wi);
                    y.put(n / 2 - 1, wr * g);
                }
            }
            break;
        }
        case line_kind::dct4:
        case line_kind::dst4: {
            // Output k is the DCT-II output 2k+1 of the 2n-point line:
            // 2 re(exp(-i pi (2k+1) / 4n) V[2k+1]), V[2n-K] = conj V[K].
            const real g = 2 * f;
            const bool rev = pl.kind == line_kind::dst4;
            for (long k = 0; k < n; ++k) {
                const long K = 2 * k + 1;
                const real vr = K <= n ? s[K].re : s[2 * n - K].re;
                const real vi = K <= n ? s[K].im : -s[2 * n - K].im;
                y.put(rev ? n - 1 - k : k, (r[k].re * vr - r[k].im * vi) * g);
            }
            break;
        }
        default:
            break;
    }
}

template <bool dense_in, bool dense_out>
void forward_route(const line_plan &pl, const r2r_block &b) {
    const std::size_t pp = static_cast<std::size_t>(b.pitch), ld = 2 * pp;
    const int len = pl.length;
    // Strided input is copied to z, strided output goes through a: each is
    // free at that time.
    const bool copy_in = staged(b.src_step, b.count), copy_out = staged(b.dst_step, b.count);
    real *zd = reinterpret_cast<real *>(b.z), *ad = reinterpret_cast<real *>(b.a);
    if (copy_in) gather_rows(b, pl.n, zd, ld);
    for (int j = 0; j < b.count; ++j) {
        const auto x = input<dense_in>(b, j, zd, ld, copy_in);
        if (pl.half) {
            build_real_line<1>(pl, x, reinterpret_cast<real *>(b.a + j * pp));
        } else {
            // Odd length: lines 2q and 2q+1 as the real and imaginary parts
            // of one complex line.
            real *v = reinterpret_cast<real *>(b.a + (j / 2) * pp);
            build_real_line<2>(pl, x, v + j % 2);
            if (j == b.count - 1 && j % 2 == 0)
                for (int i = 0; i < len; ++i) v[2 * i + 1] = 0;
        }
    }
    vrex(pl.core, pl.half ? b.count : (b.count + 1) / 2, b.a, 1, b.pitch, b.z, 1, b.pitch);
    for (int j = 0; j < b.count; ++j) {
        if (pl.half)
            unpack_half_dense(b.z + j * pp, pl.twiddle.data(), pl.m, b.spectrum, 1.0);
        else
            unpack_pair(b.z + (j / 2) * pp, len, j % 2, j == b.count - 1 && j % 2 == 0,
                        reinterpret_cast<char *>(b.spectrum), sizeof(vrex_complex), 1.0);
        read_spectrum(pl, b.spectrum, output<dense_out>(b, j, ad, ld, copy_out), b.scale);
    }
    if (copy_out) scatter_rows(b, pl.n, ad, ld);
}

// DCT-III (and DST-III, the DCT-III of the reversed input with the odd
// outputs negated): V[k] = exp(i pi k / 2n) (u[k] - i u[n-k]) (u[n] = 0)
// is the Hermitian spectrum of the line v whose backward real transform
// gives y[2j] = v[j], y[2j+1] = v[n-1-j].
template <bool dense_in, bool dense_out>
void backward_route(const line_plan &pl, const r2r_block &b) {
    const std::size_t pp = static_cast<std::size_t>(b.pitch), ld = 2 * pp;
    const long n = pl.n, h = n / 2;
    const bool sine = pl.kind == line_kind::dst3;
    const vrex_complex *r = pl.rotation.data();
    const real f = b.scale;
    vrex_complex *s = b.spectrum;
    const bool copy_in = staged(b.src_step, b.count), copy_out = staged(b.dst_step, b.count);
    real *zd = reinterpret_cast<real *>(b.z), *ad = reinterpret_cast<real *>(b.a);
    if (copy_in) gather_rows(b, n, zd, ld);
    for (int j = 0; j < b.count; ++j) {
        const auto x = input<dense_in>(b, j, zd, ld, copy_in);
        // DST-III reads the input reversed.
        s[0] = vrex_complex{sine ? x(n - 1) : x(0), 0};
        if (sine)
            for (long k = 1; k <= h; ++k) {
                const real p = x(n - 1 - k), q = x(k - 1);
                s[k] = vrex_complex{r[k].re * p + r[k].im * q, r[k].im * p - r[k].re * q};
            }
        else
            for (long k = 1; k <= h; ++k) {
                const real p = x(k), q = x(n - k);
                s[k] = vrex_complex{r[k].re * p + r[k].im * q, r[k].im * p - r[k].re * q};
            }
        if (pl.half) {
            pack_half(s, pl.twiddle.data(), pl.m, b.a + j * pp, f);
            continue;
        }
        // Odd n: the Hermitian lines X (line 2q) and Y (line 2q+1) as one
        // complex line X + i Y.
        pack_pair(s, static_cast<int>(n), static_cast<int>(j % 2), b.a + (j / 2) * pp, f);
    }
    vrex(pl.core, pl.half ? b.count : (b.count + 1) / 2, b.a, 1, b.pitch, b.z, 1, b.pitch);
    for (int j = 0; j < b.count; ++j) {
        const auto y = output<dense_out>(b, j, ad, ld, copy_out);
        const real *v = pl.half ? reinterpret_cast<const real *>(b.z + j * pp)
                                : reinterpret_cast<const real *>(b.z + (j / 2) * pp) + j % 2;
        const long vs = pl.half ? 1 : 2, pairs = n / 2;
        // y[2i] = v[i], y[2i+1] = v[n-1-i] (negated for DST-III) in one
        // stream; for odd n, y[n-1] = v[(n-1)/2] alone.
        if (sine)
            for (long i = 0; i < pairs; ++i) {
                y.put(2 * i, v[i * vs]);
                y.put(2 * i + 1, -v[(n - 1 - i) * vs]);
            }
        else
            for (long i = 0; i < pairs; ++i) {
                y.put(2 * i, v[i * vs]);
                y.put(2 * i + 1, v[(n - 1 - i) * vs]);
            }
        if (n % 2) y.put(n - 1, v[pairs * vs]);
    }
    if (copy_out) scatter_rows(b, n, ad, ld);
}

// DCT-IV of even n = 2m: t[j] = (x[2j] + i x[n-1-2j]) exp(-i pi (4j+1) / 4n),
// T its transform of m, u = T[k] exp(-i pi k / n): y[2k] = 2 re u,
// y[n-1-2k] = -2 im u. DST-IV is the DCT-IV of the sign-alternated input,
// reversed.
template <bool dense_in, bool dense_out>
void quarter_route(const line_plan &pl, const r2r_block &b) {
    const std::size_t pp = static_cast<std::size_t>(b.pitch), ld = 2 * pp;
    const long n = pl.n, m = pl.m;
    const vrex_complex *pre = pl.rotation.data(), *post = pre + m;
    const bool sine = pl.kind == line_kind::dst4;
    const bool copy_in = staged(b.src_step, b.count), copy_out = staged(b.dst_step, b.count);
    real *zd = reinterpret_cast<real *>(b.z), *ad = reinterpret_cast<real *>(b.a);
    if (copy_in) gather_rows(b, n, zd, ld);
    for (int j = 0; j < b.count; ++j) {
        const auto x = input<dense_in>(b, j, zd, ld, copy_in);
        vrex_complex *__restrict t = b.a + j * pp;
        for (long i = 0; i < m; ++i) {
            const real xr = x(2 * i), xi = sine ? -x(n - 1 - 2 * i) : x(n - 1 - 2 * i);
            t[i] = vrex_complex{xr * pre[i].re - xi * pre[i].im, xr * pre[i].im + xi * pre[i].re};
        }
    }
    vrex(pl.core, b.count, b.a, 1, b.pitch, b.z, 1, b.pitch);
    const real g = 2 * b.scale;
    for (int j = 0; j < b.count; ++j) {
        const auto y = output<dense_out>(b, j, ad, ld, copy_out);
        const vrex_complex *__restrict t = b.z + j * pp;
        for (long k = 0; k < m; ++k) {
            const real ur = t[k].re * post[k].re - t[k].im * post[k].im;
            const real ui = t[k].re * post[k].im + t[k].im * post[k].re;
            y.put(sine ? n - 1 - 2 * k : 2 * k, ur * g);
            y.put(sine ? 2 * k : n - 1 - 2 * k, -ui * g);
        }
    }
    if (copy_out) scatter_rows(b, n, ad, ld);
}

template <bool dense_in, bool dense_out>
void run_route(const line_plan &p, const r2r_block &b) {
    switch (route_of(p)) {
        case r2r_route::forward:
            forward_route<dense_in, dense_out>(p, b);
            break;
        case r2r_route::backward:
            backward_route<dense_in, dense_out>(p, b);
            break;
        case r2r_route::quarter:
            quarter_route<dense_in, dense_out>(p, b);
            break;
    }
}

}  // namespace

void run_real_to_real(const line_plan &p, const r2r_block &b) {
    // Copied lines are dense, and so are lines of unit stride.
    constexpr std::ptrdiff_t d = sizeof(real);
    const bool di = staged(b.src_step, b.count) || b.src_step == d;
    const bool dout = staged(b.dst_step, b.count) || b.dst_step == d;
    if (di && dout)
        run_route<true, true>(p, b);
    else if (di)
        run_route<true, false>(p, b);
    else if (dout)
        run_route<false, true>(p, b);
    else
        run_route<false, false>(p, b);
}

}  // namespace vrex_array

#include "pass.h"

#include <cstdlib>
#include <cstring>

namespace vrex_array {

namespace {

// Lines per block: enough to make a column gather read whole cache lines,
// few enough that the block stays in the cache. Depends on the size only.
int block_for(int m) {
    const int b = 16384 / m;
    return b < 1 ? 1 : b > 16 ? 16 : b;
}

std::size_t round_up(std::size_t n) { return (n + 63) & ~static_cast<std::size_t>(63); }

inline vrex_complex load(const char *p) {
    vrex_complex c;
    std::memcpy(&c, p, sizeof c);
    return c;
}
inline void store(char *p, vrex_complex c) { std::memcpy(p, &c, sizeof c); }
inline double load_real(const char *p) {
    double d;
    std::memcpy(&d, p, sizeof d);
    return d;
}
inline void store_real(char *p, double d) { std::memcpy(p, &d, sizeof d); }

}  // namespace

bool pass::set(const line_plan *p, int rank, const std::ptrdiff_t *shape, int axis,
               const char *source, const std::ptrdiff_t *src_bytes, char *target,
               const std::ptrdiff_t *dst_bytes, bool apply_scale, double factor) {
    plan = p;
    src = source;
    dst = target;
    src_step = src_bytes[axis];
    dst_step = dst_bytes[axis];
    scaled = apply_scale;
    scale = factor;
    const std::size_t r = static_cast<std::size_t>(rank);
    if (!extent.resize(r) || !src_dim.resize(r) || !dst_dim.resize(r)) return false;
    dims = 0;
    lines = 1;
    for (int i = rank - 1; i >= 0; --i) {
        if (i == axis || shape[i] == 1) continue;
        // Insertion by output stride, smallest first (ties: the later axis).
        const std::ptrdiff_t key = dst_bytes[i] < 0 ? -dst_bytes[i] : dst_bytes[i];
        int at = dims;
        while (at > 0) {
            const std::ptrdiff_t prev = dst_dim[at - 1] < 0 ? -dst_dim[at - 1] : dst_dim[at - 1];
            if (prev <= key) break;
            extent[at] = extent[at - 1];
            src_dim[at] = src_dim[at - 1];
            dst_dim[at] = dst_dim[at - 1];
            --at;
        }
        extent[at] = shape[i];
        src_dim[at] = src_bytes[i];
        dst_dim[at] = dst_bytes[i];
        ++dims;
        lines *= shape[i];
    }
    block = block_for(plan->m);
    blocks = (lines + block - 1) / block;
    return true;
}

std::size_t pass::scratch_bytes() const {
    const std::size_t m = static_cast<std::size_t>(plan->m);
    const std::size_t b = static_cast<std::size_t>(block);
    return 2 * round_up(b * m * sizeof(vrex_complex)) + round_up((m + 1) * sizeof(vrex_complex)) +
           2 * round_up(b * sizeof(std::ptrdiff_t));
}

void pass::run_block(std::ptrdiff_t b, char *scratch) const {
    const int m = plan->m, n = plan->n;
    const std::size_t mm = static_cast<std::size_t>(m), bb = static_cast<std::size_t>(block);
    vrex_complex *a = reinterpret_cast<vrex_complex *>(scratch);
    vrex_complex *z = reinterpret_cast<vrex_complex *>(scratch + round_up(bb * mm * 16));
    vrex_complex *line = reinterpret_cast<vrex_complex *>(scratch + 2 * round_up(bb * mm * 16));
    std::ptrdiff_t *soff = reinterpret_cast<std::ptrdiff_t *>(scratch + 2 * round_up(bb * mm * 16) +
                                                              round_up((mm + 1) * 16));
    std::ptrdiff_t *doff = soff + round_up(bb * sizeof(std::ptrdiff_t)) / sizeof(std::ptrdiff_t);

    // The offsets of the block's lines.
    const std::ptrdiff_t first = b * block;
    const int count = static_cast<int>(lines - first < block ? lines - first
                                                             : static_cast<std::ptrdiff_t>(block));
    {
        std::ptrdiff_t digit[64];
        small_array<std::ptrdiff_t, 64> more;
        std::ptrdiff_t *d = digit;
        if (dims > 64) {
            if (!more.resize(static_cast<std::size_t>(dims))) std::abort();
            d = more.data();
        }
        std::ptrdiff_t rest = first, so = 0, dof = 0;
        for (int k = 0; k < dims; ++k) {
            d[k] = rest % extent[k];
            rest /= extent[k];
            so += d[k] * src_dim[k];
            dof += d[k] * dst_dim[k];
        }
        for (int j = 0; j < count; ++j) {
            soff[j] = so;
            doff[j] = dof;
            for (int k = 0; k < dims; ++k) {
                so += src_dim[k];
                dof += dst_dim[k];
                if (++d[k] < extent[k]) break;
                so -= extent[k] * src_dim[k];
                dof -= extent[k] * dst_dim[k];
                d[k] = 0;
            }
        }
    }

    const double s = scale;
    switch (plan->kind) {
        case line_kind::forward:
        case line_kind::backward: {
            for (int j = 0; j < count; ++j) {
                const char *p = src + soff[j];
                vrex_complex *t = a + j * mm;
                for (int k = 0; k < m; ++k) t[k] = load(p + k * src_step);
            }
            vrex(plan->core, count, a, 1, m, z, 1, m);
            for (int j = 0; j < count; ++j) {
                char *p = dst + doff[j];
                const vrex_complex *t = z + j * mm;
                if (scaled) {
                    for (int k = 0; k < m; ++k)
                        store(p + k * dst_step, vrex_complex{t[k].re * s, t[k].im * s});
                } else {
                    for (int k = 0; k < m; ++k) store(p + k * dst_step, t[k]);
                }
            }
            break;
        }
        case line_kind::real_forward: {
            for (int j = 0; j < count; ++j) {
                const char *p = src + soff[j];
                if (plan->half) {
                    double *t = reinterpret_cast<double *>(a + j * mm);
                    for (int k = 0; k < n; ++k) t[k] = load_real(p + k * src_step);
                } else {
                    vrex_complex *t = a + j * mm;
                    for (int k = 0; k < n; ++k) t[k] = vrex_complex{load_real(p + k * src_step), 0};
                }
            }
            vrex(plan->core, count, a, 1, m, z, 1, m);
            const double f = scaled ? s : 1.0;
            for (int j = 0; j < count; ++j) {
                char *p = dst + doff[j];
                const vrex_complex *t = z + j * mm;
                if (!plan->half) {
                    for (int k = 0; k <= n / 2; ++k)
                        store(p + k * dst_step, vrex_complex{t[k].re * f, t[k].im * f});
                    continue;
                }
                // z = x_even + i x_odd transformed: X[k] = E[k] + w^k O[k] with
                // E = (Z[k] + conj Z[m-k]) / 2 and O = (Z[k] - conj Z[m-k]) / 2i.
                const vrex_complex *w = plan->twiddle.data();
                store(p, vrex_complex{(t[0].re + t[0].im) * f, 0});
                store(p + m * dst_step, vrex_complex{(t[0].re - t[0].im) * f, 0});
                for (int k = 1; k < m; ++k) {
                    const vrex_complex x = t[k], y = t[m - k];
                    const double er = 0.5 * (x.re + y.re), ei = 0.5 * (x.im - y.im);
                    const double or_ = 0.5 * (x.im + y.im), oi = -0.5 * (x.re - y.re);
                    const double wr = w[k].re, wi = w[k].im;
                    store(p + k * dst_step, vrex_complex{(er + wr * or_ - wi * oi) * f,
                                                         (ei + wr * oi + wi * or_) * f});
                }
            }
            break;
        }
        case line_kind::real_backward: {
            const int h = n / 2;
            for (int j = 0; j < count; ++j) {
                const char *p = src + soff[j];
                for (int k = 0; k <= h; ++k) line[k] = load(p + k * src_step);
                line[0].im = 0;
                vrex_complex *t = a + j * mm;
                if (!plan->half) {
                    t[0] = line[0];
                    for (int k = 1; k <= h; ++k) {
                        t[k] = line[k];
                        t[n - k] = vrex_complex{line[k].re, -line[k].im};
                    }
                    continue;
                }
                // Z[k] = (X[k] + conj X[m-k]) + i w^k (X[k] - conj X[m-k]), whose
                // backward transform of m is x_even + i x_odd.
                line[h].im = 0;
                const vrex_complex *w = plan->twiddle.data();
                for (int k = 0; k < m; ++k) {
                    const vrex_complex x = line[k], y = line[m - k];
                    const double sr = x.re + y.re, si = x.im - y.im;
                    const double dr = x.re - y.re, di = x.im + y.im;
                    const double wr = w[k].re, wi = w[k].im;
                    const double pr = wr * dr - wi * di, pi = wr * di + wi * dr;
                    t[k] = vrex_complex{sr - pi, si + pr};
                }
            }
            vrex(plan->core, count, a, 1, m, z, 1, m);
            const double f = scaled ? s : 1.0;
            for (int j = 0; j < count; ++j) {
                char *p = dst + doff[j];
                const vrex_complex *t = z + j * mm;
                if (plan->half) {
                    for (int k = 0; k < m; ++k) {
                        store_real(p + (2 * k) * dst_step, t[k].re * f);
                        store_real(p + (2 * k + 1) * dst_step, t[k].im * f);
                    }
                } else {
                    for (int k = 0; k < n; ++k) store_real(p + k * dst_step, t[k].re * f);
                }
            }
            break;
        }
    }
}

}  // namespace vrex_array

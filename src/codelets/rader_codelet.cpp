// Rader nodes: setup construction and the two combining codelets.
#include "codelets/rader_codelet.h"

#include <cmath>
#include <cstddef>
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "codelets/rader_padded.h"
#include "codelets/twiddle.h"
#include "frame/memory.h"
#include "frame/simd_level.h"
#include "plans/executor.h"

int power_mod(int g, int e, int p) {
    if (e == 0) return 1;
    if (e % 2 == 0) {
        int t = power_mod(g, e / 2, p);
        return mul_mod(t, t, p);
    }
    return mul_mod(g, power_mod(g, e - 1, p), p);
}

namespace {

// The smallest g in 1 .. p-1 whose powers reach every value 1 .. p-1.
int find_generator(int p) {
    for (int g = 1; g < p; ++g) {
        int x = g, order = 1;
        while (x != 1) {
            x = mul_mod(x, g, p);
            ++order;
            if (x == 0) vrex_die("non-prime order in Rader\n");
            // A composite p can cycle without returning to 1; its powers never
            // reach every residue, so this g cannot be a generator.
            if (order > p) break;
        }
        if (x == 1 && order == p - 1) return g;
    }
    vrex_die("couldn't find generator for Rader\n");
    return 0;
}

rader_setup *new_setup(int p, int key) {
    if (p < 2) vrex_die("non-prime order in Rader\n");
    rader_setup *setup = vrex_new_array<rader_setup>(1);
    const int g = p == 2 ? 1 : find_generator(p);
    const int ginv = p == 2 ? 1 : power_mod(g, p - 2, p);
    const int len = p - 1;
    vrex_plan conv = vrex_create_plan(len, VREX_DIR_FORWARD, key & ~VREX_NO_VECTOR_RECURSION);
    if (!conv) vrex_die(vrex_out_of_memory_message);  // only a failing malloc hook gets here

    // A length p - 1 with a large prime factor convolves faster (and more
    // accurately) at a padded smooth length.
    int conv_length = rader_convolution_length(len);
    plan_node *padded = conv_length != len ? rader_padded_chain(conv_length) : nullptr;
    if (!padded) conv_length = len;

    // b_t = exp(-2 pi i h_t / p) / L, h_t = ginv^t mod p, L the convolution's
    // length; K = DFT_L(b). Padded, b is extended periodically around 0: b_t
    // at t and, for t >= 1, at L - t too (zeros between), which makes the
    // cyclic convolution of length L with the zero-padded data equal the one
    // of length p - 1 on its first p - 1 points.
    const int L = conv_length;
    const double s = 1.0 / L;
    vrex_complex *kernel = vrex_new_array<vrex_complex>(static_cast<size_t>(L));
    vrex_complex *b = vrex_new_array<vrex_complex>(static_cast<size_t>(L));
    for (int t = 0; t < L; ++t) b[t] = vrex_complex{0.0, 0.0};
    const double theta = 6.283185307179586 / p;
    int h = 1;
    for (int t = 0; t < len; ++t) {
        const vrex_complex v{static_cast<vrex_real>(s * std::cos(h * theta)),
                             static_cast<vrex_real>(-s * std::sin(h * theta))};
        // ginv^t = ginv^(t - len): the same value at -t modulo p - 1.
        b[t] = v;
        if (padded && t > 0) b[L - (len - t)] = v;
        h = mul_mod(h, ginv, p);
    }
    execute_node(L, b, kernel, padded ? padded : conv->root, 1, 1);
    vrex_free(b);

    setup->conv_plan = conv;
    setup->kernel_spectrum = kernel;
    setup->conv_length = conv_length;
    setup->padded_conv = padded;
    setup->generator = g;
    setup->generator_inverse = ginv;
    setup->prime = p;
    setup->flags = key;
    setup->ref_count = 1;
    codelet_info *desc = vrex_new_array<codelet_info>(1);
    *desc = codelet_info{nullptr, nullptr, p, VREX_DIR_FORWARD, VREX_RADER, g, 0, nullptr};
    setup->desc = desc;
    setup->powers = vrex_new_array<int>(len);
    setup->inverse_powers = vrex_new_array<int>(len);
    for (int t = 0, gt = 1, gi = 1; t < len; ++t) {
        setup->powers[t] = gt;
        setup->inverse_powers[t] = gi;
        gt = mul_mod(gt, g, p);
        gi = mul_mod(gi, ginv, p);
    }
    setup->next = rader_list;
    rader_list = setup;
    return setup;
}

inline vrex_complex cmul(vrex_complex a, vrex_complex b) {
    return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re};
}
inline vrex_complex conj(vrex_complex a) { return {a.re, -a.im}; }

// T[u] = conj(T[u] K[u]) for u < len. With t = (a, b) and k = (c, d), the
// result (ac - bd, -(ad + bc)) is t (c, -c) + (b, a) (-d, -d): negations are
// exact and sums commute, so the two forms give the same bits, and the second
// takes one vector product per factor. The four- and eight-lane forms compute
// the same products and sums (no fused multiply-adds), two or four elements at
// a time. The single-precision library takes the plain loop.
#if (defined(__x86_64__) || defined(__i386__)) && !defined(VREX_SINGLE)
__attribute__((target("avx2"))) void multiply_conj_avx2(vrex_complex *__restrict T,
                                                        const vrex_complex *__restrict K, int len) {
    const __m256d negate_im = _mm256_set_pd(-0.0, 0.0, -0.0, 0.0);
    const __m256d negate_both = _mm256_set1_pd(-0.0);
    double *t = &T[0].re;
    const double *k = &K[0].re;
    int u = 0;
    for (; u + 2 <= len; u += 2) {
        const __m256d x = _mm256_loadu_pd(t + 2 * u);
        const __m256d y = _mm256_loadu_pd(k + 2 * u);
        const __m256d re = _mm256_xor_pd(_mm256_unpacklo_pd(y, y), negate_im);
        const __m256d im = _mm256_xor_pd(_mm256_unpackhi_pd(y, y), negate_both);
        const __m256d swapped = _mm256_permute_pd(x, 5);
        _mm256_storeu_pd(t + 2 * u,
                         _mm256_add_pd(_mm256_mul_pd(x, re), _mm256_mul_pd(swapped, im)));
    }
    for (; u < len; ++u) T[u] = conj(cmul(T[u], K[u]));
}
#endif

void multiply_conj(vrex_complex *__restrict T, const vrex_complex *__restrict K, int len) {
#if (defined(__x86_64__) || defined(__i386__)) && !defined(VREX_SINGLE)
    const simd_level level = simd_level_active();
    if (level >= level_avx2) {
        const int done = level >= level_avx512 ? multiply_conj_avx512(T, K, len) : 0;
        multiply_conj_avx2(T + done, K + done, len - done);
        return;
    }
#endif
#if defined(__SSE2__) && !defined(VREX_SINGLE)
    const __m128d negate_im = _mm_set_pd(-0.0, 0.0);
    const __m128d negate_both = _mm_set1_pd(-0.0);
    double *t = &T[0].re;
    const double *k = &K[0].re;
    for (int u = 0; u < len; ++u) {
        const __m128d x = _mm_loadu_pd(t + 2 * u);
        const __m128d y = _mm_loadu_pd(k + 2 * u);
        const __m128d re = _mm_xor_pd(_mm_unpacklo_pd(y, y), negate_im);
        const __m128d im = _mm_xor_pd(_mm_unpackhi_pd(y, y), negate_both);
        const __m128d swapped = _mm_shuffle_pd(x, x, 1);
        _mm_storeu_pd(t + 2 * u, _mm_add_pd(_mm_mul_pd(x, re), _mm_mul_pd(swapped, im)));
    }
#else
    for (int u = 0; u < len; ++u) T[u] = conj(cmul(T[u], K[u]));
#endif
}

// One prime-size transform by the convolution: the p elements src[j*from]
// (times the factors w[t] along the powers of g unless w is null) into
// dst[k*to], through S and T of conv_length elements each. src may be dst.
// Backward conjugates the data on the way in and out of the convolution
// instead of the factors and the kernel.
template <bool Backward>
void rader_group(const vrex_complex *src, std::ptrdiff_t from, vrex_complex *dst, std::ptrdiff_t to,
                 const vrex_complex *w, vrex_complex *S, vrex_complex *T,
                 const rader_setup *setup) {
    const int len = setup->prime - 1;
    const int *powers = setup->powers, *inverse_powers = setup->inverse_powers;
    const vrex_complex *K = setup->kernel_spectrum;
    // The convolution runs at length L: p - 1, or the padded smooth length
    // with its own chain; S holds the permuted data (zero-padded up to L)
    // and then the result, T its transform.
    const int L = setup->padded_conv ? setup->conv_length : len;
    const plan_node *conv = setup->padded_conv ? setup->padded_conv : setup->conv_plan->root;
    const vrex_complex x0 = src[0];
    // Permute along the powers of g and twiddle.
    if (!w && from == 1) {
        for (int t = 0; t < len; ++t) {
            const vrex_complex x = src[powers[t]];
            S[t] = Backward ? conj(x) : x;
        }
    } else if (!w) {
        for (int t = 0; t < len; ++t) {
            const vrex_complex x = src[powers[t] * from];
            S[t] = Backward ? conj(x) : x;
        }
    } else {
        for (int t = 0; t < len; ++t) {
            const vrex_complex x = src[powers[t] * from];
            S[t] = cmul(Backward ? conj(x) : x, w[t]);
        }
    }
    for (int t = len; t < L; ++t) S[t] = vrex_complex{0.0, 0.0};
    // F = DFT(S); F[0] is the sum of the twiddled x_j.
    execute_node(L, S, T, conv, 1, 1);
    dst[0].re = x0.re + T[0].re;
    dst[0].im = x0.im + (Backward ? -T[0].im : T[0].im);
    multiply_conj(T, K, L);
    T[0].re += x0.re;
    T[0].im += Backward ? x0.im : -x0.im;
    // H = DFT(conj(F K) + conj(x0) e_0): the inverse convolution, conjugated.
    execute_node(L, T, S, conv, 1, 1);
    if (to == 1)
        for (int t = 0; t < len; ++t) dst[inverse_powers[t]] = Backward ? S[t] : conj(S[t]);
    else
        for (int t = 0; t < len; ++t) dst[inverse_powers[t] * to] = Backward ? S[t] : conj(S[t]);
}

vrex_complex *convolution_buffers(const rader_setup *setup) {
    const int L = setup->padded_conv ? setup->conv_length : setup->prime - 1;
    return vrex_new_array<vrex_complex>(2 * static_cast<size_t>(L));
}

template <bool Backward>
void rader_codelet(vrex_complex *A, const vrex_complex *W, int m, int p, int dist,
                   const rader_setup *setup) {
    const int len = p - 1;
    const std::ptrdiff_t c = (std::ptrdiff_t)m * dist;
    vrex_complex *S = convolution_buffers(setup);
    vrex_complex *T = S + (setup->padded_conv ? setup->conv_length : len);
    // The factors of the first group are all 1.
    for (int i = 0; i < m; ++i) {
        vrex_complex *B = A + (std::ptrdiff_t)i * dist;
        rader_group<Backward>(B, c, B, c, i == 0 ? nullptr : W + (std::ptrdiff_t)i * len, S, T,
                              setup);
    }
    vrex_free(S);
}

}  // namespace

plan_node *node_new_rader(int n, int p, int dir, plan_node *child, int flags) {
    plan_node *node = node_new();
    node->kind = VREX_RADER;
    node->u.rader.size = p;
    node->u.rader.codelet =
        dir == VREX_DIR_FORWARD ? rader_codelet_forward : rader_codelet_backward;
    const int key = flags & ~VREX_SAME_ARRAY;
    rader_setup *setup = nullptr;
    for (rader_setup *s = rader_list; s; s = s->next)
        if (s->prime == p && s->flags == key) {
            setup = s;
            ++setup->ref_count;
            break;
        }
    if (!setup) setup = new_setup(p, key);
    node->u.rader.rader = setup;
    node->u.rader.child = child;
    node_hold(child);
    node->u.rader.twiddles =
        (flags & VREX_BY_MEASUREMENT) ? compute_twiddle(n, setup->desc) : nullptr;
    return node;
}

void rader_codelet_forward(vrex_complex *A, const vrex_complex *W, int m, int p, int dist,
                           const rader_setup *setup) {
    rader_codelet<false>(A, W, m, p, dist, setup);
}

void rader_codelet_backward(vrex_complex *A, const vrex_complex *W, int m, int p, int dist,
                            const rader_setup *setup) {
    rader_codelet<true>(A, W, m, p, dist, setup);
}

void rader_prime_transform(const plan_node *node, const vrex_complex *in, int istride,
                           vrex_complex *out, int ostride) {
    const rader_setup *setup = node->u.rader.rader;
    vrex_complex *S = convolution_buffers(setup);
    vrex_complex *T = S + (setup->padded_conv ? setup->conv_length : setup->prime - 1);
    if (node->u.rader.codelet == rader_codelet_backward)
        rader_group<true>(in, istride, out, ostride, nullptr, S, T, setup);
    else
        rader_group<false>(in, istride, out, ostride, nullptr, S, T, setup);
    vrex_free(S);
}

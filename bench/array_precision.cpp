// The array layer in both precisions side by side: every case is transformed
// by libvrex_array (double) and by libvrexf_array (float) on dense row-major
// arrays, out of place, with the same planning flags and thread count, timed
// with the same loop, and reported as Gflops-eq over the same formula with
// the float layer's speed-up and the rms relative difference of its result
// from the double layer's (on the same float input).
//
//   vrex_array_precision [--threads N] [--measure] [--out FILE]
//
// Gflops-eq = 5 N log2(N) / ns for c2c, 2.5 N log2(N) / ns for r2c (N the
// points of one transform; batches count every transform).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench_common.h"
#include "vrex_array.h"
#include "vrexf_array.h"

namespace {

// One row of the comparison table. An r2c output is sized by halving the last entry of shape, so
// an r2c case must have that axis among its axes, as all the cases below do.
struct bench_case {
    const char *kind;  // "c2c" or "r2c"
    const char *what;  // "single", "batch" or "N-D"
    std::vector<std::ptrdiff_t> shape;
    std::vector<int> axes;  // the transformed axes; the others are a batch
};

}  // namespace

int main(int argc, char **argv) {
    int threads = 1;
    bool measure = false;
    const char *out_path = nullptr;
    for (int i = 1; i < argc; ++i) {
        // An option that takes a value matches only when another argument follows, so a trailing
        // --threads or --out ends in the usage message.
        if (!std::strcmp(argv[i], "--threads") && i + 1 < argc)
            threads = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--measure"))
            measure = true;
        else if (!std::strcmp(argv[i], "--out") && i + 1 < argc)
            out_path = argv[++i];
        else {
            std::fprintf(stderr,
                         "usage: vrex_array_precision [--threads N] [--measure] [--out FILE]\n");
            return 2;
        }
    }
    const std::vector<bench_case> cases = {
        {"c2c", "batch", {256, 64}, {1}},     {"r2c", "batch", {256, 64}, {1}},
        {"c2c", "batch", {64, 1024}, {1}},    {"r2c", "batch", {64, 1024}, {1}},
        {"r2c", "batch", {16, 4096}, {1}},    {"c2c", "single", {1 << 20}, {0}},
        {"r2c", "single", {1 << 20}, {0}},    {"c2c", "N-D", {1024, 1024}, {0, 1}},
        {"r2c", "N-D", {1024, 1024}, {0, 1}}, {"c2c", "N-D", {4096, 4096}, {0, 1}},
        {"r2c", "N-D", {4096, 4096}, {0, 1}}, {"r2c", "N-D", {256, 256, 256}, {0, 1, 2}},
    };

    // Rows are printed as they are produced, but the file is written only at the end, so a run
    // that stops early leaves its rows on standard output alone.
    bench::report report;
    auto line = [&](const std::string &s) { report.line(s); };
    line(std::string("vrex_array double (libvrex_array) and float (libvrexf_array), ") +
         std::to_string(threads) + " thread(s), plans by " +
         (measure ? "measurement" : "the layer's estimate") + "; " + bench::cpu_name() +
         ", load average " + bench::load_average());
    line(
        "Gflops-eq = 5 N log2(N) / ns (c2c), 2.5 N log2(N) / ns (r2c), N the points of one "
        "transform; diff: rms relative difference of the float result from the double one");
    line("");
    line(bench::pad_right("kind", 6) + bench::pad_right("case", 8) + bench::pad_right("shape", 14) +
         bench::pad("double", 10) + bench::pad("float", 10) + bench::pad("float/dbl", 11) +
         bench::pad("diff", 11));

    // The same flag value goes to both libraries, so the two sets of plans are chosen in the same
    // way.
    const int flags = measure ? VREX_BY_MEASUREMENT : VREX_BY_ESTIMATE;
    for (const bench_case &c : cases) {
        const bool real = !std::strcmp(c.kind, "r2c");
        const int rank = static_cast<int>(c.shape.size()), naxes = static_cast<int>(c.axes.size());
        // total counts every element, points only those of one transform: 256x64 over axis 1 gives
        // 16384 and 64, hence 256 transforms.
        std::size_t total = 1, points = 1;
        for (std::ptrdiff_t s : c.shape) total *= static_cast<std::size_t>(s);
        for (int a : c.axes) points *= static_cast<std::size_t>(c.shape[a]);
        // A real transform of n points keeps n/2 + 1 complex outputs along the last axis: 256x64
        // gives 16384 / 64 * 33 = 8448.
        std::size_t out_len = total;
        if (real)
            out_len = total / static_cast<std::size_t>(c.shape.back()) *
                      static_cast<std::size_t>(c.shape.back() / 2 + 1);
        // Complex input is held as interleaved real and imaginary parts, two reals per point, so
        // one fill loop serves both kinds.
        const std::size_t in_reals = real ? total : 2 * total;
        std::vector<float> xf(in_reals);
        std::vector<double> xd(in_reals);
        // Seeding by size makes the input repeatable from run to run.
        std::mt19937 gen(static_cast<unsigned>(total));
        std::uniform_real_distribution<float> u(-1.0f, 1.0f);
        // The value is drawn as a float and then widened, which is exact, so both layers transform
        // identical numbers and the difference comes from their arithmetic alone.
        for (std::size_t k = 0; k < in_reals; ++k) xd[k] = xf[k] = u(gen);
        std::vector<vrexf_complex> yf(out_len);
        std::vector<vrex_complex> yd(out_len);
        const std::ptrdiff_t *shape = c.shape.data();
        const int *axes = c.axes.data();
        // Results are ORed over all the timed calls, so a single refusal among them is still seen
        // after the timing.
        int status = 0;
        double td = 0, tf = 0;
        // The first calls may include planning; time_both keeps the best of five rounds, which
        // keeps that cost out of the reported time. The last outputs stay in yd and yf for the
        // comparison below.
        if (real)
            bench::time_both(
                [&] {
                    status |= vrex_array_r2c(rank, shape, xd.data(), nullptr, yd.data(), nullptr,
                                             naxes, axes, 1.0, flags, threads);
                },
                [&] {
                    status |= vrexf_array_r2c(rank, shape, xf.data(), nullptr, yf.data(), nullptr,
                                              naxes, axes, 1.0, flags, threads);
                },
                td, tf);
        else
            bench::time_both(
                [&] {
                    status |= vrex_array_c2c(
                        rank, shape, reinterpret_cast<const vrex_complex *>(xd.data()), nullptr,
                        yd.data(), nullptr, naxes, axes, VREX_DIR_FORWARD, 1.0, flags, threads);
                },
                [&] {
                    status |= vrexf_array_c2c(
                        rank, shape, reinterpret_cast<const vrexf_complex *>(xf.data()), nullptr,
                        yf.data(), nullptr, naxes, axes, VREXF_DIR_FORWARD, 1.0, flags, threads);
                },
                td, tf);
        if (status != 0) {
            std::fprintf(stderr, "a transform was refused\n");
            return 1;
        }
        // Both sums run over the same outputs, so the ratio of their roots equals the ratio of the
        // rms values.
        double num = 0, den = 0;
        for (std::size_t k = 0; k < out_len; ++k) {
            const double dr = yf[k].re - yd[k].re, di = yf[k].im - yd[k].im;
            num += dr * dr + di * di;
            den += yd[k].re * yd[k].re + yd[k].im * yd[k].im;
        }
        const double diff = std::sqrt(num / den);
        // The allowance grows with the logarithm of the transform size: 64 points give 6e-7, so a
        // difference of 1.2e-6 or more stops the run.
        const double bound = 1e-7 * std::log2(static_cast<double>(points));
        // Written as a negated comparison so that a NaN difference fails too.
        if (!(diff < 2 * bound)) {
            std::fprintf(stderr, "float difference %.3e beyond twice %.3e\n", diff, bound);
            return 1;
        }
        // Operations of one whole call, batch included: c2c 256x64 gives 5 * 64 * 6 * 256 =
        // 491520, which at 100 microseconds is about 4.9 Gflops-eq.
        const double per = (real ? 2.5 : 5.0) * static_cast<double>(points) *
                           std::log2(static_cast<double>(points)) *
                           static_cast<double>(total / points);
        const double gd = per / (td * 1e9), gf = per / (tf * 1e9);
        std::string name;
        for (std::ptrdiff_t s : c.shape) name += (name.empty() ? "" : "x") + std::to_string(s);
        // The widths repeat those of the heading line, so a column changed here must change there
        // too.
        line(bench::pad_right(c.kind, 6) + bench::pad_right(c.what, 8) +
             bench::pad_right(name, 14) + bench::pad(bench::speed(gd), 10) +
             bench::pad(bench::speed(gf), 10) + bench::pad(bench::fmt("%.2f", gf / gd), 11) +
             bench::pad(bench::fmt("%.2e", diff), 11));
    }
    // Without --out the write does nothing and succeeds; a file that cannot be opened makes the
    // exit status 1.
    return report.write(out_path) ? 0 : 1;
}

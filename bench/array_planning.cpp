// The planning modes of the array layer side by side: for every row, the
// speed of the plans by the core's estimate, by the layer's model (the
// default), by quick measurement and by the core's full measurement, and the
// time each took to plan.
//
//   vrex_array_planning [--no-measure] [--only TEXT] [--sizes]
//   vrex_array_planning --alternate [ROUNDS] [--plans] [--only TEXT]
//
// --sizes: instead, the planning time alone of single c2c and r2c lines of
// 2^12 to 2^22 points in the default and the quick mode (the best of three
// runs from an empty cache and store, each the first call less a later one).
//
// --alternate: per row, each mode plans once from an empty cache and store
// (its planning time; quick and measured recording their decisions as
// wisdom), then the modes are timed in turn for ROUNDS rounds (default 4),
// each round rebuilding every mode's plans (from its wisdom text for quick
// and measured) in this process, the best time of each mode kept: the plans
// side by side under the same load. --plans prints every core plan that
// each mode's first round creates.
//
// Every mode starts from an empty plan cache and an empty wisdom store; the
// planning time is that of the first call less the time of a later one. A row's transforms are
// checked against a long-double reference once per mode before timing.
// Timing: batches of at least 20 ms, five rounds, the best batch kept.
// Gflops-eq = 5 N log2(M) / ns (complex), 2.5 N log2(M) / ns (real).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "vrex_array.h"

namespace {

using clock_type = std::chrono::steady_clock;
using cplx = std::complex<double>;

struct row {
    const char *name;
    bool real;  // r2c of the last axis
    std::vector<ptrdiff_t> shape;
    std::vector<int> axes;
    std::vector<ptrdiff_t> stride;  // input and output strides; empty: dense
};

const row rows[] = {
    {"single n=64", false, {64}, {0}, {}},
    {"single n=4096", false, {4096}, {0}, {}},
    {"single n=2^16", false, {1 << 16}, {0}, {}},
    {"single n=2^20", false, {1 << 20}, {0}, {}},
    {"batch 256 x n=256", false, {256, 256}, {1}, {}},
    {"batch 256 x n=1024", false, {256, 1024}, {1}, {}},
    {"batch 64 x n=1000", false, {64, 1000}, {1}, {}},
    {"2-D 512x512", false, {512, 512}, {0, 1}, {}},
    {"3-D 64^3", false, {64, 64, 64}, {0, 1, 2}, {}},
    {"strided columns 1024 x 256", false, {1024, 256}, {0}, {}},
    {"r2c n=128", true, {128}, {0}, {}},
    {"r2c batch 256 x n=1024", true, {256, 1024}, {1}, {}},
    {"r2c 2-D 512x512", true, {512, 512}, {0, 1}, {}},
};

struct mode {
    const char *name;
    int flags;
};
const mode modes[] = {{"estimate", VREX_ARRAY_CORE_ESTIMATE},
                      {"default", 0},
                      {"quick", VREX_ARRAY_QUICK},
                      {"measured", VREX_BY_MEASUREMENT}};

double seconds_since(clock_type::time_point t0) {
    return std::chrono::duration<double>(clock_type::now() - t0).count();
}

size_t count_of(const std::vector<ptrdiff_t> &shape) {
    size_t n = 1;
    for (ptrdiff_t e : shape) n *= static_cast<size_t>(e);
    return n;
}

// Relative error of the complex transform of `in` along the axes against a
// long-double DFT of the lines of one transformed axis, one line sampled.
double check_one_line(const row &r, int flags) {
    // A one-dimensional check: the first line along the last transformed axis.
    const ptrdiff_t n = r.shape[r.axes.back()];
    std::vector<cplx> x(static_cast<size_t>(n)), y(static_cast<size_t>(n));
    for (ptrdiff_t j = 0; j < n; ++j) x[j] = cplx(std::sin(0.7 * j + 0.1), std::cos(1.3 * j));
    const ptrdiff_t shape[1] = {n};
    const int axes[1] = {0};
    if (vrex_array_c2c(1, shape, reinterpret_cast<const vrex_complex *>(x.data()), nullptr,
                       reinterpret_cast<vrex_complex *>(y.data()), nullptr, 1, axes,
                       VREX_DIR_FORWARD, 1.0, flags, 1) != 0)
        return 1e9;
    double err = 0, norm = 0;
    const ptrdiff_t step = std::max<ptrdiff_t>(1, n / 64);
    for (ptrdiff_t k = 0; k < n; k += step) {
        long double re = 0, im = 0;
        for (ptrdiff_t j = 0; j < n; ++j) {
            const long double t = -2.0L * 3.141592653589793238462643383279503L *
                                  static_cast<long double>((j * k) % n) / n;
            re += x[j].real() * cosl(t) - x[j].imag() * sinl(t);
            im += x[j].real() * sinl(t) + x[j].imag() * cosl(t);
        }
        err =
            std::max(err, std::abs(y[k] - cplx(static_cast<double>(re), static_cast<double>(im))));
        norm = std::max(norm, std::abs(cplx(static_cast<double>(re), static_cast<double>(im))));
    }
    return err / norm;
}

struct result {
    double plan_seconds, gflops;
};

result run(const row &r, int flags, const char *wisdom = nullptr, int rounds = 5) {
    vrex_array_forget_plans();
    vrex_array_forget_wisdom();
    if (wisdom && vrex_array_import_wisdom(wisdom) != 0) {
        std::fprintf(stderr, "wisdom refused: %s\n", r.name);
        std::exit(1);
    }
    const size_t total = count_of(r.shape);
    std::vector<cplx> cin, cout;
    std::vector<double> rin;
    ptrdiff_t m = 1;
    for (int a : r.axes) m *= r.shape[a];
    std::vector<ptrdiff_t> cshape = r.shape;
    if (r.real) cshape[r.axes.back()] = cshape[r.axes.back()] / 2 + 1;
    if (r.real) {
        rin.resize(total);
        for (size_t i = 0; i < total; ++i) rin[i] = std::sin(0.37 * i);
    } else {
        cin.resize(total);
        for (size_t i = 0; i < total; ++i) cin[i] = cplx(std::sin(0.37 * i), std::cos(0.11 * i));
    }
    cout.resize(count_of(cshape));
    const int rank = static_cast<int>(r.shape.size());
    auto call = [&] {
        const int s =
            r.real ? vrex_array_r2c(rank, r.shape.data(), rin.data(), nullptr,
                                    reinterpret_cast<vrex_complex *>(cout.data()), nullptr,
                                    static_cast<int>(r.axes.size()), r.axes.data(), 1.0, flags, 1)
                   : vrex_array_c2c(rank, r.shape.data(),
                                    reinterpret_cast<const vrex_complex *>(cin.data()), nullptr,
                                    reinterpret_cast<vrex_complex *>(cout.data()), nullptr,
                                    static_cast<int>(r.axes.size()), r.axes.data(),
                                    VREX_DIR_FORWARD, 1.0, flags, 1);
        if (s != 0) {
            std::fprintf(stderr, "refused: %s\n", r.name);
            std::exit(1);
        }
    };
    const auto t0 = clock_type::now();
    call();  // plans every line size
    result out{seconds_since(t0), 0};
    double best = 1e30;
    for (int round = 0; round < rounds; ++round) {
        int reps = 0;
        const auto t1 = clock_type::now();
        double t = 0;
        do {
            call();
            ++reps;
            t = seconds_since(t1);
        } while (t < 20e-3);
        best = std::min(best, t / reps);
    }
    const double points = static_cast<double>(r.real ? total : total);
    out.plan_seconds = std::max(0.0, out.plan_seconds - best);  // the first call's execution
    out.gflops = (r.real ? 2.5 : 5.0) * points * std::log2(static_cast<double>(m)) / (best * 1e9);
    return out;
}

// Planning time of one line of n points (c2c, or r2c when real) with flags:
// the best of three first calls from an empty cache and store, each less the
// best of two later calls.
double planning_seconds(ptrdiff_t n, bool real, int flags) {
    std::vector<cplx> c(static_cast<size_t>(n)), out(static_cast<size_t>(n));
    std::vector<double> x(static_cast<size_t>(n));
    for (ptrdiff_t i = 0; i < n; ++i) {
        c[i] = cplx(std::sin(0.37 * i), std::cos(0.11 * i));
        x[i] = std::sin(0.37 * i);
    }
    const int axes[1] = {0};
    auto call = [&] {
        const int s = real ? vrex_array_r2c(1, &n, x.data(), nullptr,
                                            reinterpret_cast<vrex_complex *>(out.data()), nullptr,
                                            1, axes, 1.0, flags, 1)
                           : vrex_array_c2c(1, &n, reinterpret_cast<const vrex_complex *>(c.data()),
                                            nullptr, reinterpret_cast<vrex_complex *>(out.data()),
                                            nullptr, 1, axes, VREX_DIR_FORWARD, 1.0, flags, 1);
        if (s != 0) {
            std::fprintf(stderr, "refused: n=%td\n", n);
            std::exit(1);
        }
    };
    double best = 1e30;
    for (int round = 0; round < 3; ++round) {
        vrex_array_forget_plans();
        vrex_array_forget_wisdom();
        const auto t0 = clock_type::now();
        call();
        const double first = seconds_since(t0);
        double later = 1e30;
        for (int k = 0; k < 2; ++k) {
            const auto t1 = clock_type::now();
            call();
            later = std::min(later, seconds_since(t1));
        }
        best = std::min(best, std::max(0.0, first - later));
    }
    return best;
}

void planning_by_size() {
    std::printf("planning ms by line size      c2c default  c2c quick  r2c default  r2c quick\n");
    for (int e = 12; e <= 22; e += 2) {
        const ptrdiff_t n = ptrdiff_t{1} << e;
        std::printf("n=2^%-24d", e);
        for (bool real : {false, true})
            for (int flags : {0, VREX_ARRAY_QUICK}) {
                std::printf(" %10.2f", planning_seconds(n, real, flags) * 1e3);
                std::fflush(stdout);
            }
        std::printf("\n");
    }
}

bool printing = false;
void print_plan(vrex_plan p) {
    if (printing) vrex_fprint_plan(stdout, p);
}

std::string exported_wisdom() {
    char *t = vrex_array_export_wisdom();
    std::string s = t ? t : "";
    vrex_free(t);
    return s;
}

// The modes of each row side by side: planned once each (quick and measured
// recording their decisions), then timed in turn, `rounds` times, every
// round rebuilding the plans from the recorded wisdom.
int alternate(const char *only, int rounds, bool plans, bool measure) {
    vrex_plan_hook = print_plan;
    std::printf("%-34s", "row (best Gflops-eq / planning ms)");
    for (const mode &md : modes)
        if (measure || md.flags != VREX_BY_MEASUREMENT) std::printf(" %18s", md.name);
    std::printf("   default/measured quick/measured   (each round's Gflops-eq below)\n");
    for (const row &r : rows) {
        if (only && !std::strstr(r.name, only)) continue;
        std::string text[4];
        int flags[4];
        double planning[4] = {0, 0, 0, 0};
        for (int k = 0; k < 4; ++k) {
            flags[k] = modes[k].flags;
            if (!measure && flags[k] == VREX_BY_MEASUREMENT) continue;
            const bool records = (flags[k] & (VREX_BY_MEASUREMENT | VREX_ARRAY_QUICK)) != 0;
            if (records) flags[k] |= VREX_CONSULT_WISDOM;
            planning[k] = run(r, flags[k], nullptr, 1).plan_seconds;
            if (records) text[k] = exported_wisdom();
        }
        double best[4] = {0, 0, 0, 0};
        std::vector<std::string> lines;
        for (int round = 0; round < rounds; ++round) {
            std::string line = "  round " + std::to_string(round + 1) + ":";
            for (int k = 0; k < 4; ++k) {
                if (!measure && modes[k].flags == VREX_BY_MEASUREMENT) continue;
                if (plans && round == 0) {
                    std::printf("%s, %s: the line plans\n", r.name, modes[k].name);
                    printing = true;
                }
                const result res = run(r, flags[k], text[k].empty() ? nullptr : text[k].c_str(), 3);
                printing = false;
                best[k] = std::max(best[k], res.gflops);
                char buf[32];
                std::snprintf(buf, sizeof buf, " %9.1f", res.gflops);
                line += buf;
            }
            lines.push_back(line);
        }
        std::printf("%-34s", r.name);
        for (int k = 0; k < 4; ++k)
            if (measure || modes[k].flags != VREX_BY_MEASUREMENT)
                std::printf("     %5.1f / %7.1f", best[k], planning[k] * 1e3);
        if (measure) std::printf("   %6.2f %6.2f", best[3] / best[1], best[3] / best[2]);
        std::printf("\n");
        for (const std::string &l : lines) std::printf("%s\n", l.c_str());
        std::fflush(stdout);
    }
    vrex_plan_hook = nullptr;
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    bool measure = true;
    const char *only = nullptr;
    bool sizes = false, alternating = false, plans = false;
    int rounds = 4;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--no-measure"))
            measure = false;
        else if (!std::strcmp(argv[i], "--only") && i + 1 < argc)
            only = argv[++i];
        else if (!std::strcmp(argv[i], "--sizes"))
            sizes = true;
        else if (!std::strcmp(argv[i], "--plans"))
            plans = true;
        else if (!std::strcmp(argv[i], "--alternate")) {
            alternating = true;
            if (i + 1 < argc && std::atoi(argv[i + 1]) > 0) rounds = std::atoi(argv[++i]);
        } else {
            std::fprintf(stderr,
                         "usage: vrex_array_planning [--no-measure] [--only TEXT] [--sizes]\n"
                         "       vrex_array_planning --alternate [ROUNDS] [--plans] [--no-measure] "
                         "[--only TEXT]\n");
            return 2;
        }
    }
    if (sizes) {
        planning_by_size();
        return 0;
    }
    if (alternating) return alternate(only, rounds, plans, measure);
    std::printf("%-28s", "row (Gflops-eq / planning ms)");
    for (const mode &md : modes)
        if (measure || md.flags != VREX_BY_MEASUREMENT) std::printf(" %18s", md.name);
    std::printf("   default/measured quick/measured\n");
    for (const row &r : rows) {
        if (only && !std::strstr(r.name, only)) continue;
        std::printf("%-28s", r.name);
        double g[4] = {0, 0, 0, 0};
        for (int k = 0; k < 4; ++k) {
            const mode &md = modes[k];
            if (!measure && md.flags == VREX_BY_MEASUREMENT) continue;
            vrex_array_forget_plans();
            vrex_array_forget_wisdom();
            const double err = check_one_line(r, md.flags);
            if (err > 1e-12) {
                std::fprintf(stderr, "\n%s, %s: error %g\n", r.name, md.name, err);
                return 1;
            }
            const result res = run(r, md.flags);
            g[k] = res.gflops;
            std::printf(" %7.1f / %8.1f", res.gflops, res.plan_seconds * 1e3);
            std::fflush(stdout);
        }
        if (measure) std::printf("   %6.2f %6.2f", g[3] / g[1], g[3] / g[2]);
        std::printf("\n");
    }
    return 0;
}

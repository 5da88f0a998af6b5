// The two precisions of the core side by side: every case is transformed by
// libvrex (double) and by libvrexf (float) with plans of the same kind, timed
// with the same loop, and reported as Gflops-eq = 5 N log2(N) / ns over the
// same formula, with the float library's speed-up and its rms relative error
// against the long-double reference (on the float input).
//
//   vrex_precision [--quick] [--measure] [--out FILE]
//
// --measure plans both by measurement (otherwise by estimate: then both
// libraries run the same plan, and the ratio is that of the vector widths and
// of the memory traffic); --quick leaves out the largest cases.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench_common.h"
#include "reference.h"
#include "vrex.h"
#include "vrexf.h"

namespace {

struct bench_case {
    const char *kind;  // "single", "batch" or "N-D"
    std::vector<int> shape;
    int howmany;
    bool check;  // compare with the reference (too slow for the largest)
};

}  // namespace

int main(int argc, char **argv) {
    bool quick = false, measure = false;
    const char *out_path = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--quick"))
            quick = true;
        else if (!std::strcmp(argv[i], "--measure"))
            measure = true;
        else if (!std::strcmp(argv[i], "--out") && i + 1 < argc)
            out_path = argv[++i];
        else {
            std::fprintf(stderr, "usage: vrex_precision [--quick] [--measure] [--out FILE]\n");
            return 2;
        }
    }
    std::vector<bench_case> cases = {
        {"single", {64}, 1, true},          {"single", {256}, 1, true},
        {"single", {1024}, 1, true},        {"single", {4096}, 1, true},
        {"single", {16384}, 1, true},       {"single", {65536}, 1, true},
        {"single", {1000}, 1, true},        {"single", {1 << 20}, 1, true},
        {"batch", {16}, 1024, true},        {"batch", {64}, 256, true},
        {"batch", {256}, 64, true},         {"batch", {1024}, 16, true},
        {"N-D", {64, 64}, 1, true},         {"N-D", {1024, 1024}, 1, true},
        {"N-D", {256, 256, 256}, 1, false}, {"N-D", {4096, 4096}, 1, false},
    };
    if (quick)
        cases.erase(std::remove_if(cases.begin(), cases.end(),
                                   [](const bench_case &c) {
                                       long long t = 1;
                                       for (int s : c.shape) t *= s;
                                       return t > (1 << 20);
                                   }),
                    cases.end());

    bench::report report;
    auto line = [&](const std::string &s) { report.line(s); };
    line(std::string("vrex double (libvrex) and float (libvrexf), one thread, plans by ") +
         (measure ? "measurement" : "estimate") + "; " + bench::cpu_name() + ", load average " +
         bench::load_average());
    line(
        "Gflops-eq = 5 N log2(N) / (ns per transform); error: rms relative, float result "
        "against the long-double DFT of the float input");
    line("");
    line(bench::pad_right("kind", 8) + bench::pad_right("shape", 16) + bench::pad("howmany", 8) +
         bench::pad("double", 10) + bench::pad("float", 10) + bench::pad("float/dbl", 11) +
         bench::pad("f32 error", 11) + bench::pad("bound", 10));

    const int flags = measure ? VREX_BY_MEASUREMENT : VREX_BY_ESTIMATE;
    for (const bench_case &c : cases) {
        const int rank = static_cast<int>(c.shape.size());
        long long total = 1;
        for (int s : c.shape) total *= s;
        const size_t len = static_cast<size_t>(total) * c.howmany;
        std::vector<vrexf_complex> xf(len), yf(len), xf_copy;
        std::vector<vrex_complex> xd(len), yd(len);
        std::mt19937 gen(static_cast<unsigned>(total));
        std::uniform_real_distribution<float> u(-1.0f, 1.0f);
        for (size_t k = 0; k < len; ++k) {
            xf[k] = vrexf_complex{u(gen), u(gen)};
            xd[k] = vrex_complex{xf[k].re, xf[k].im};
        }
        xf_copy = xf;

        double td = 0, tf = 0;
        if (rank == 1) {
            const int n = c.shape[0];
            vrex_plan pd = vrex_create_plan(n, VREX_DIR_FORWARD, flags);
            vrexf_plan pf = vrexf_create_plan(n, VREXF_DIR_FORWARD, flags);
            bench::time_both([&] { vrex(pd, c.howmany, xd.data(), 1, n, yd.data(), 1, n); },
                             [&] { vrexf(pf, c.howmany, xf.data(), 1, n, yf.data(), 1, n); }, td,
                             tf);
            vrex_destroy_plan(pd);
            vrexf_destroy_plan(pf);
        } else {
            vrexnd_plan pd = vrexnd_create_plan(rank, c.shape.data(), VREX_DIR_FORWARD, flags);
            vrexfnd_plan pf = vrexfnd_create_plan(rank, c.shape.data(), VREXF_DIR_FORWARD, flags);
            bench::time_both([&] { vrexnd_one(pd, xd.data(), yd.data()); },
                             [&] { vrexfnd_one(pf, xf.data(), yf.data()); }, td, tf);
            vrexnd_destroy_plan(pd);
            vrexfnd_destroy_plan(pf);
        }
        // The transforms are out of place: the timed calls left the input alone.
        if (std::memcmp(xf.data(), xf_copy.data(), len * sizeof(vrexf_complex)) != 0) {
            std::fprintf(stderr, "the float transform changed its input\n");
            return 1;
        }
        const double flops = 5.0 * static_cast<double>(total) * std::log2(double(total));
        const double gd = flops * c.howmany / (td * 1e9), gf = flops * c.howmany / (tf * 1e9);

        std::string err = "-";
        const double bound = 1e-7 * std::log2(static_cast<double>(total));
        if (c.check) {
            // The first transform of the batch (all are alike).
            const auto input = ref::to_ld(xf.data(), static_cast<int>(total));
            const auto want = rank == 1 ? ref::fft(input, -1) : ref::separable(input, c.shape, -1);
            const double e = ref::rms_rel_error(yf.data(), 1, want);
            err = bench::fmt("%.2e", e);
            if (!(e < 2 * bound)) {
                std::fprintf(stderr, "float error %.3e beyond twice the bound %.3e\n", e, bound);
                return 1;
            }
        }
        std::string shape;
        for (int s : c.shape) shape += (shape.empty() ? "" : "x") + std::to_string(s);
        line(bench::pad_right(c.kind, 8) + bench::pad_right(shape, 16) +
             bench::pad(std::to_string(c.howmany), 8) + bench::pad(bench::speed(gd), 10) +
             bench::pad(bench::speed(gf), 10) + bench::pad(bench::fmt("%.2f", gf / gd), 11) +
             bench::pad(err, 11) + bench::pad(bench::fmt("%.2e", bound), 10));
    }
    return report.write(out_path) ? 0 : 1;
}

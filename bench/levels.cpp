// vrex alone at the vector level of this process (VREX_SIMD, read at load):
// the rows that show the width of the vector kernels. bench/levels.sh runs it
// once per level the processor has and puts the levels side by side.
//
//   vrex_levels [--wisdom FILE] [--rounds N] [--only TEXT]
//
// (--only: the cases whose name contains TEXT.)
// One line per case on standard output: the case, the time of one call
// (ns), Gflops-eq (5 N log2(M) / ns, N all points, M the points of one
// transform), the rms error against the long-double reference where it is
// cheap enough (else "-"), and a hash of the output bits of the plan by
// estimate (the same plan at every level, so equal hashes mean equal bits).
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench_common.h"
#include "reference.h"
#include "vrex.h"

namespace {

struct Row {
    std::string name;
    std::vector<int> dims;  // one size for 1-D
    int howmany;
    bool estimate;  // time the plan by estimate (else by measurement)
};

uint64_t hash_bits(const vrex_complex *x, size_t count) {
    uint64_t h = 1469598103934665603ull;
    const unsigned char *p = reinterpret_cast<const unsigned char *>(x);
    for (size_t i = 0; i < count * sizeof(vrex_complex); ++i) h = (h ^ p[i]) * 1099511628211ull;
    return h;
}

int rounds = 5;
constexpr double kMinBatchSeconds = 0.020;

// The best time of one call of f over `rounds` batches of at least 20 ms.
template <class F>
double best_seconds(F f) {
    int reps = 1;
    for (;;) {
        const auto t0 = bench::steady::now();
        for (int i = 0; i < reps; ++i) f();
        if (bench::seconds_since(t0) >= kMinBatchSeconds) break;
        reps *= 2;
    }
    double best = INFINITY;
    for (int r = 0; r < rounds; ++r) {
        const auto t0 = bench::steady::now();
        for (int i = 0; i < reps; ++i) f();
        best = std::min(best, bench::seconds_since(t0) / reps);
    }
    return best;
}

void run(const Row &row) {
    const int rank = static_cast<int>(row.dims.size());
    long long points = 1;
    for (int d : row.dims) points *= d;
    const size_t total = static_cast<size_t>(points) * row.howmany;
    // Planning by measurement may use the arrays: the input is written after.
    std::vector<vrex_complex> in(total), out(total);
    const std::vector<vrex_complex> signal = ref::random_signal(static_cast<int>(total), 7u);
    const int flags = row.estimate ? VREX_BY_ESTIMATE : VREX_BY_MEASUREMENT | VREX_CONSULT_WISDOM;
    double seconds = 0;
    uint64_t hash = 0;
    std::string error = "-";
    if (rank == 1) {
        const int n = row.dims[0];
        vrex_plan p =
            vrex_create_plan_specific(n, VREX_DIR_FORWARD, flags, in.data(), 1, out.data(), 1);
        vrex_plan e = vrex_create_plan(n, VREX_DIR_FORWARD, VREX_BY_ESTIMATE);
        in = signal;
        auto call = [&](vrex_plan q) { vrex(q, row.howmany, in.data(), 1, n, out.data(), 1, n); };
        call(e);
        hash = hash_bits(out.data(), total);
        if (n <= 4096) {
            call(p);
            std::vector<bench::cplx> got(n);
            for (int k = 0; k < n; ++k) got[k] = bench::cplx(out[k].re, out[k].im);
            error = bench::fmt("%.2e", bench::rms_relative(got, ref::dft(ref::to_ld(in.data(), n),
                                                                         VREX_DIR_FORWARD)));
        }
        seconds = best_seconds([&] { call(p); });
        vrex_destroy_plan(p);
        vrex_destroy_plan(e);
    } else {
        vrexnd_plan p = vrexnd_create_plan_specific(rank, row.dims.data(), VREX_DIR_FORWARD, flags,
                                                    in.data(), 1, out.data(), 1);
        vrexnd_plan e = vrexnd_create_plan(rank, row.dims.data(), VREX_DIR_FORWARD, 0);
        in = signal;
        vrexnd_one(e, in.data(), out.data());
        hash = hash_bits(out.data(), total);
        seconds = best_seconds([&] { vrexnd_one(p, in.data(), out.data()); });
        vrexnd_destroy_plan(p);
        vrexnd_destroy_plan(e);
    }
    const double m = static_cast<double>(points);
    const double gflops = 5.0 * static_cast<double>(total) * std::log2(m) / (seconds * 1e9);
    std::printf("%s,%.1f,%.2f,%s,%016llx\n", row.name.c_str(), seconds * 1e9, gflops, error.c_str(),
                static_cast<unsigned long long>(hash));
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char **argv) {
    std::string wisdom, only;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--wisdom") == 0 && i + 1 < argc)
            wisdom = argv[++i];
        else if (std::strcmp(argv[i], "--only") == 0 && i + 1 < argc)
            only = argv[++i];
        else if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc)
            rounds = std::atoi(argv[++i]);
        else {
            std::fprintf(stderr, "usage: %s [--wisdom FILE] [--rounds N] [--only TEXT]\n", argv[0]);
            return 2;
        }
    }
    if (!wisdom.empty())
        if (FILE *f = std::fopen(wisdom.c_str(), "r")) {
            vrex_import_wisdom_from_file(f);
            std::fclose(f);
        }
    const std::vector<Row> rows = {
        {"single 64 estimate", {64}, 1, true},    {"single 64", {64}, 1, false},
        {"single 256", {256}, 1, false},          {"single 1024", {1024}, 1, false},
        {"single 4096", {4096}, 1, false},        {"single 2^20", {1 << 20}, 1, false},
        {"batch 256 x 64", {64}, 256, false},     {"batch 256 x 256", {256}, 256, false},
        {"batch 256 x 1000", {1000}, 256, false}, {"batch 256 x 1024", {1024}, 256, false},
        {"nd 64^3", {64, 64, 64}, 1, false},      {"nd 128^3", {128, 128, 128}, 1, false},
        {"nd 256^3", {256, 256, 256}, 1, false},  {"nd 1024^2", {1024, 1024}, 1, false},
    };
    std::printf("case,ns,gflops,rms_error,estimate_bits\n");
    for (const Row &r : rows)
        if (r.name.find(only) != std::string::npos) run(r);
    if (!wisdom.empty())
        if (FILE *f = std::fopen(wisdom.c_str(), "w")) {
            vrex_export_wisdom_to_file(f);
            std::fclose(f);
        }
    return 0;
}

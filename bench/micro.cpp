// Microbenchmarks for regression hunting: every codelet of the registry through
// its descriptor, and the executor on a few sizes.
//
//   vrex_micro [Google Benchmark options, e.g. --benchmark_filter=twiddle_16]
//
// Names: codelet/<descriptor name> for no-twiddle codelets (out of place, unit
// strides); codelet/<descriptor name>/m:M for twiddle codelets, combining M
// groups laid out as the executor lays them out (iostride M, distance 1) with
// the factors of a real twiddle table; vrex/... for whole transforms through
// the public interface with plans made by estimate, so that every run times
// the same plan. The counter "flops" is the Gflops-equivalent rate
// 5 n log2(n) per transform.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "codelets/codelet_info.h"
#include "codelets/twiddle.h"
#include "vrex.h"

namespace {

std::vector<vrex_complex> random_signal(size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::vector<vrex_complex> v(n);
    for (auto &c : v) c = {u(gen), u(gen)};
    return v;
}

double flops_per_transform(double n) { return n > 1 ? 5.0 * n * std::log2(n) : 0.0; }

void no_twiddle(benchmark::State &state, const codelet_info *d) {
    const int n = d->size;
    std::vector<vrex_complex> in = random_signal(n, 1u + n), out(n);
    for (auto _ : state) {
        d->entry.notw(in.data(), out.data(), 1, 1);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["flops"] =
        benchmark::Counter(flops_per_transform(n), benchmark::Counter::kIsIterationInvariantRate);
}

// In place, so the values grow by at most a factor r per call: the data are
// restored before they could overflow, once every few hundred calls.
void twiddle(benchmark::State &state, const codelet_info *d) {
    const int r = d->size;
    const int m = static_cast<int>(state.range(0));
    twiddle_table *table = compute_twiddle(r * m, d);
    const std::vector<vrex_complex> pristine = random_signal(static_cast<size_t>(r) * m, 7u + r);
    std::vector<vrex_complex> a = pristine;
    const int calls_before_restore = static_cast<int>(280.0 / std::log10(static_cast<double>(r)));
    int calls = 0;
    for (auto _ : state) {
        if (++calls == calls_before_restore) {
            std::memcpy(a.data(), pristine.data(), a.size() * sizeof a[0]);
            calls = 0;
        }
        d->entry.twiddle(a.data(), table->factors, m, m, 1);
        benchmark::DoNotOptimize(a.data());
        benchmark::ClobberMemory();
    }
    vrex_destroy_twiddle(table);
    state.SetItemsProcessed(state.iterations() * m);
    // One combining step of a size r*m transform: 5 r log2(r) flops-eq per group.
    state.counters["flops"] = benchmark::Counter(m * flops_per_transform(r),
                                                 benchmark::Counter::kIsIterationInvariantRate);
}

void transform(benchmark::State &state, int n, int howmany) {
    vrex_plan plan = vrex_create_plan(n, VREX_DIR_FORWARD, VREX_BY_ESTIMATE);
    if (!plan) {
        state.SkipWithError("vrex_create_plan failed");
        return;
    }
    const size_t len = static_cast<size_t>(n) * howmany;
    std::vector<vrex_complex> in = random_signal(len, 11u + n), out(len);
    for (auto _ : state) {
        vrex(plan, howmany, in.data(), 1, n, out.data(), 1, n);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    vrex_destroy_plan(plan);
    state.SetItemsProcessed(state.iterations() * howmany);
    state.counters["flops"] = benchmark::Counter(howmany * flops_per_transform(n),
                                                 benchmark::Counter::kIsIterationInvariantRate);
}

void transform_nd(benchmark::State &state, std::vector<int> dims) {
    vrexnd_plan plan = vrexnd_create_plan(static_cast<int>(dims.size()), dims.data(),
                                          VREX_DIR_FORWARD, VREX_BY_ESTIMATE);
    if (!plan) {
        state.SkipWithError("vrexnd_create_plan failed");
        return;
    }
    size_t len = 1;
    for (int d : dims) len *= static_cast<size_t>(d);
    std::vector<vrex_complex> in = random_signal(len, 13u), out(len);
    for (auto _ : state) {
        vrexnd_one(plan, in.data(), out.data());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    vrexnd_destroy_plan(plan);
    state.SetItemsProcessed(state.iterations());
    state.counters["flops"] = benchmark::Counter(flops_per_transform(static_cast<double>(len)),
                                                 benchmark::Counter::kIsIterationInvariantRate);
}

void register_all() {
    for (int i = 0; codelet_registry[i]; ++i) {
        const codelet_info *d = codelet_registry[i];
        const std::string name = std::string("codelet/") + d->name;
        if (d->kind == 0) {
            benchmark::RegisterBenchmark(name.c_str(), no_twiddle, d);
        } else if (d->kind == 1) {
            auto *b = benchmark::RegisterBenchmark(name.c_str(), twiddle, d);
            b->ArgName("m");
            for (int m : {4, 64, 1024}) b->Arg(m);
        }
    }
    for (int n : {16, 64, 256, 1000, 1024, 1009, 4096, 10007, 65536})
        benchmark::RegisterBenchmark(("vrex/n:" + std::to_string(n)).c_str(), transform, n, 1);
    for (int n : {16, 64, 1024})
        benchmark::RegisterBenchmark(("vrex/batch256/n:" + std::to_string(n)).c_str(), transform, n,
                                     256);
    benchmark::RegisterBenchmark("vrexnd/256x256", transform_nd, std::vector<int>{256, 256});
    benchmark::RegisterBenchmark("vrexnd/32x32x32", transform_nd, std::vector<int>{32, 32, 32});
}

}  // namespace

int main(int argc, char **argv) {
    register_all();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

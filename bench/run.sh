#!/usr/bin/env bash
# Benchmarks vrex against KissFFT, GSL and Eigen from a Release build.
#
#   bench/run.sh [--quick] [--fresh] [--micro] [--array] [--plot-only] [--baseline REV]
#                [--no-install]
#
#   --quick   fewer sizes (a few minutes instead of the full run)
#   --baseline REV  first run the same benchmark (this tree's bench/) on the
#             library as of git revision REV, built in build/bench-baseline with
#             its own wisdom (bench/results/table-before.txt and results-before.csv),
#             then this tree's as below: before and after in the same run
#   --fresh   plan from scratch: ignore the wisdom kept from earlier runs
#   --no-install  install nothing, even as root (missing peers and the plot are skipped)
#   --micro   also run the Google Benchmark microbenchmarks (bench/results/micro.txt)
#   --plot-only  only redraw bench/results/gflops.png from bench/results/results.csv
#   --levels  instead, vrex alone at each vector level the processor has
#             (VREX_SIMD=sse2, avx2, avx512) side by side: bench/results/levels_table.txt
#             and levels.csv (bench/levels_run.sh)
#   --array   instead, the array layer's comparison (vrex_array_compare, bench/array_run.sh):
#             bench/results/array_table.txt, array_results.csv and array.png
#             (with --plot-only: only redraw array.png); with --baseline REV the
#             baseline's run goes to array_table-before.txt and array_results-before.csv,
#             and array_speedups.txt has every case's speed-up over it
#
# What it does:
#   1. as root, installs with apt-get whatever is missing of: cmake and g++, the
#      peers (libkissfft-dev, libgsl-dev, libeigen3-dev), gnuplot-nox for the plot,
#      libbenchmark-dev for the microbenchmarks. Not as root, it installs nothing:
#      a missing peer is skipped (the program reports it), and so is the plot;
#   2. configures build/bench (CMAKE_BUILD_TYPE=Release, VREX_BENCH=ON, no tests;
#      no -march flags: the flags in use are printed in the table) and builds
#      vrex_compare;
#   3. runs it and writes bench/results/table.txt (the table it prints),
#      bench/results/results.csv and bench/results/gflops.png.
#
# Planning by measurement is slow the first time (minutes for the full set of
# sizes); the planner's wisdom is kept in build/bench/vrex.wisdom, so later
# runs plan at once. The planning times in the table are those of the run.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/.." && pwd)"
build="$root/build/bench"
results="$here/results"

quick=()
fresh=0
micro=0
plot_only=0
array=0
levels=0
baseline=""
no_install=0
args=("$@")
for ((i = 0; i < ${#args[@]}; ++i)); do
    arg="${args[$i]}"
    case "$arg" in
        --baseline)
            baseline="${args[$((i + 1))]:-}"
            i=$((i + 1))
            [[ -n "$baseline" ]] || {
                echo "run.sh: --baseline needs a revision" >&2
                exit 2
            }
            ;;
        --quick) quick=(--quick) ;;
        --fresh) fresh=1 ;;
        --no-install) no_install=1 ;;
        --micro) micro=1 ;;
        --plot-only) plot_only=1 ;;
        --array) array=1 ;;
        --levels) levels=1 ;;
        -h | --help)
            sed -n '2,/^set -euo/p' "${BASH_SOURCE[0]}" | sed '$d; s/^# \{0,1\}//'
            exit 0
            ;;
        *)
            echo "run.sh: unknown option $arg (try --help)" >&2
            exit 2
            ;;
    esac
done

# Build jobs: one per processor.
jobs=$(nproc)

say() { printf 'run.sh: %s\n' "$*" >&2; }

# The plot: Gflops-eq by n for single transforms and for batches, one colour per
# library; powers of two joined by lines, other sizes as points (squares for
# composite sizes, triangles for primes).
plot() {
    if ! command -v gnuplot >/dev/null; then
        say "gnuplot not found: plot skipped (install gnuplot-nox, or run as root)"
        return 0
    fi
    data="$(mktemp -d)"
    trap 'rm -rf "$data"' EXIT
    mapfile -t libs < <(awk -F, 'NR > 1 && !seen[$6]++ { print $6 }' "$results/results.csv")
    plots=()
    for section in single batch; do
        cmd=""
        for i in "${!libs[@]}"; do
            lib="${libs[$i]}"
            for family in pow2 composite prime; do
                file="$data/$section-$lib-$family.dat"
                awk -F, -v s="$section" -v l="$lib" -v f="$family" '
                    function family(n,   d) {
                        for (d = n; d % 2 == 0; d /= 2) {}
                        if (d == 1) return "pow2"
                        for (d = 2; d * d <= n; ++d) if (n % d == 0) return "composite"
                        return "prime"
                    }
                    NR > 1 && $1 == s && $6 == l && family($3 + 0) == f { print $3, $9 }' \
                    "$results/results.csv" | sort -n >"$file"
                [[ -s "$file" ]] || continue
                case "$family" in
                    pow2) style="with linespoints lw 2 pt 7 ps 0.8 lc $((i + 1)) title '$lib'" ;;
                    composite) style="with points pt 5 ps 1.1 lc $((i + 1)) notitle" ;;
                    prime) style="with points pt 9 ps 1.3 lc $((i + 1)) notitle" ;;
                esac
                cmd+="${cmd:+, }'$file' using 1:2 $style"
            done
        done
        cmd+=", NaN with points pt 5 lc black title 'other composites'"
        cmd+=", NaN with points pt 9 lc black title 'primes'"
        plots+=("$cmd")
    done
    gnuplot <<EOF
set terminal pngcairo size 1600,700 font ',11'
set output '$results/gflops.png'
set multiplot layout 1,2 title 'vrex and peers: Gflops-eq = 5 n log2(n) / ns per transform (see table.txt)'
set logscale xy
set grid
set key outside right top
set xlabel 'n'
set ylabel 'Gflops-eq'
set title 'Single transforms, out of place'
plot ${plots[0]}
set title 'Batches of 256 contiguous transforms'
plot ${plots[1]}
unset multiplot
EOF
    say "wrote $results/gflops.png"
}

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }

# shellcheck source=array_run.sh
source "$here/array_run.sh"
# shellcheck source=levels_run.sh
source "$here/levels_run.sh"

if ((plot_only)); then
    if ((array)); then array_plot "$results"; else plot; fi
    exit 0
fi

# 1. Packages.
wanted=(cmake g++ make libkissfft-dev libgsl-dev libeigen3-dev gnuplot-nox libbenchmark-dev)
missing=()
if command -v dpkg-query >/dev/null; then
    for p in "${wanted[@]}"; do installed "$p" || missing+=("$p"); done
fi
if ((${#missing[@]})); then
    if ((!no_install)) && [[ $(id -u) -eq 0 ]] && command -v apt-get >/dev/null; then
        say "installing ${missing[*]}"
        export DEBIAN_FRONTEND=noninteractive
        apt-get update -qq
        apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
    else
        say "not installing ${missing[*]}: missing peers and the plot are skipped"
    fi
fi

# 2. Configure and build.
if ! grep -q 'add_subdirectory(bench)' "$root/CMakeLists.txt"; then
    say "the top-level CMakeLists.txt does not add bench/ (option VREX_BENCH); see bench/CMakeLists.txt"
    exit 1
fi
mkdir -p "$build"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DVREX_BENCH=ON -DVREX_BUILD_TESTS=OFF \
    -DVREX_PYTHON=OFF -DVREX_MPI=OFF >"$build/configure.log" 2>&1 || {
    cat "$build/configure.log" >&2
    exit 1
}
grep 'vrex_compare peers found\|Google Benchmark' "$build/configure.log" | sed 's/^-- /run.sh: /' >&2 || true
targets=(vrex_compare)
((micro)) && targets+=(vrex_micro)
((array)) && targets=(vrex_array_compare)
((levels)) && targets=(vrex_levels)
cmake --build "$build" --target "${targets[@]}" -j "$jobs" >"$build/build.log" 2>&1 || {
    tail -n 50 "$build/build.log" >&2
    exit 1
}

# The library as of revision $baseline with this tree's benchmark, built in
# build/bench-baseline: builds the target $1.
build_baseline() {
    base="$root/build/bench-baseline"
    rm -rf "$base/src"
    mkdir -p "$base/src"
    git -C "$root" archive "$baseline" | tar -x -C "$base/src"
    rm -rf "$base/src/bench"
    cp -r "$here" "$base/src/bench"
    cp "$root/tests/reference.h" "$base/src/tests/reference.h"
    say "building the baseline $baseline ($(git -C "$root" rev-parse --short "$baseline")) in $base"
    cmake -S "$base/src" -B "$base/build" -DCMAKE_BUILD_TYPE=Release -DVREX_BENCH=ON \
        -DVREX_BUILD_TESTS=OFF -DVREX_PYTHON=OFF -DVREX_MPI=OFF >"$base/configure.log" 2>&1 || {
        cat "$base/configure.log" >&2
        exit 1
    }
    cmake --build "$base/build" --target "$1" -j "$jobs" >"$base/build.log" 2>&1 || {
        tail -n 50 "$base/build.log" >&2
        exit 1
    }
}

# 3. Run: the baseline first, when asked for, then this tree.
mkdir -p "$results"
if ((levels)); then
    levels_run "$build" "$results"
    exit 0
fi
if ((array)); then
    if [[ -n "$baseline" ]]; then
        build_baseline vrex_array_compare
        array_baseline_run "$base" "$results" "$baseline" "${quick[@]}"
    fi
    array_run "$build" "$results" "${quick[@]}"
    if [[ -n "$baseline" ]]; then array_speedups "$results"; fi
    array_plot "$results"
    exit 0
fi
if [[ -n "$baseline" ]]; then
    build_baseline vrex_compare
    ((fresh)) && rm -f "$base/vrex.wisdom"
    say "running the baseline's vrex_compare ${quick[*]}"
    "$base/build/bench/vrex_compare" "${quick[@]}" --wisdom "$base/vrex.wisdom" \
        --csv "$results/results-before.csv" >"$results/table-before.txt.new"
    {
        echo "baseline: $baseline ($(git -C "$root" rev-parse --short "$baseline"))"
        cat "$results/table-before.txt.new"
    } >"$results/table-before.txt"
    rm -f "$results/table-before.txt.new"
    say "wrote $results/table-before.txt"
fi
wisdom="$build/vrex.wisdom"
((fresh)) && rm -f "$wisdom"
say "running vrex_compare ${quick[*]} (progress below; the table goes to $results/table.txt)"
"$build/bench/vrex_compare" "${quick[@]}" --wisdom "$wisdom" --csv "$results/results.csv" \
    >"$results/table.txt.new"
mv "$results/table.txt.new" "$results/table.txt"
cat "$results/table.txt"
say "wrote $results/table.txt and $results/results.csv"

if ((micro)); then
    if [[ -x "$build/bench/vrex_micro" ]]; then
        say "running vrex_micro"
        "$build/bench/vrex_micro" | tee "$results/micro.txt"
    else
        say "Google Benchmark not found: vrex_micro was not built, skipped"
    fi
fi

plot

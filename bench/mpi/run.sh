#!/usr/bin/env bash
# Strong scaling of libvrex_mpi on this machine: c2c and r2c of 256^3 and
# 512^3 on 1, 2, 4 and 8 processes, both exchange methods, output in the
# normal distribution (two exchanges) and transposed (one).
#
#   bench/mpi/run.sh [--quick]     (--quick: 256^3 only)
#
# Configures build/bench-mpi (Release, VREX_BENCH=ON, no tests; or the build
# directory given as BUILD=..., e.g. BUILD=build/release after configuring it
# with -DVREX_BENCH=ON), builds vrex_mpi_scaling, appends its lines to
# bench/mpi/results.txt and writes the table of the last run of each
# configuration to bench/mpi/table.md (table.py). The lines are
#   kind n P method output total local wait exchange exchanges bare
# (seconds per transform: the slowest process of the fastest repetition;
# `bare` is one MPI_Alltoall of the volume of one exchange). One thread per
# process; processes are not bound to cores (the machine is shared).
# 512^3 c2c needs about 9 GB of memory over all processes.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="${BUILD:-$root/build/bench-mpi}"
sizes=(256 512)
[ "${1:-}" = "--quick" ] && sizes=(256)

if [ -z "${BUILD:-}" ]; then
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DVREX_BENCH=ON -DVREX_BUILD_TESTS=OFF \
        -DVREX_PYTHON=OFF >/dev/null
fi
cmake --build "$build" --target vrex_mpi_scaling -j"$(nproc)" >/dev/null
exe="$build/bench/mpi/vrex_mpi_scaling"

export OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1
out="$here/results.txt"
echo "# $(date -u '+%Y-%m-%d %H:%M UTC') $(nproc) cores, load $(cut -d" " -f1-3 /proc/loadavg); kind n P method output total local wait exchange exchanges bare" >>"$out"
for n in "${sizes[@]}"; do
    repeats=10
    [ "$n" -ge 512 ] && repeats=3
    for kind in c2c r2c; do
        for np in 1 2 4 8; do
            for output in normal transposed; do
                mpirun --oversubscribe --bind-to none -np "$np" "$exe" "$kind" "$n" "$repeats" both \
                    "$output" | tee -a "$out"
            done
        done
    done
done
"$here/table.py" "$out" >"$here/table.md"

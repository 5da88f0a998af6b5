#!/bin/sh
# Runs the test suite and a short stress run under valgrind memcheck.
#
#   tools/run-valgrind.sh [jobs [build]]   (jobs: default the number of processors)
#
# Builds RelWithDebInfo without sanitizers in build/valgrind (or, given a
# build directory without sanitizers, e.g. build/release, uses the test
# programs already built there), then runs
# vrex_tests in `jobs` parallel shards and vrex_stress for a few rounds, each
# under memcheck with a full leak check. Fails on any invalid read or write,
# use of an uninitialised value, bad free, or definitely or indirectly lost
# block. Left out: death tests and the fault-injection sweep, whose child
# processes end in the middle of an operation on purpose (so what they hold
# counts as lost); the two exhaustive planner sweeps, the two sweeps of sizes
# that compare every execution path bit for bit, and the concurrency test,
# which cover no path that the rest does not (memcheck runs threads one at a
# time) and would take most of the time; and the small-stack tests (see
# below), and the vector-level tests, which run this program again in
# child processes at each level. Logs are kept in
# build/valgrind/memcheck/.
set -eu
cd "$(dirname "$0")/.."

jobs=${1:-$(nproc)}
case $jobs in
    '' | *[!0-9]* | 0)
        echo "usage: $0 [jobs]" >&2
        exit 2
        ;;
esac
command -v valgrind >/dev/null 2>&1 || {
    echo "$0: valgrind is not installed" >&2
    exit 2
}

build=${2:-}
if [ -z "$build" ]; then
    build=build/valgrind
    cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVREX_WERROR=ON >/dev/null
    cmake --build "$build" --target vrex_tests vrex_stress -j "$jobs"
elif [ ! -x "$build/tests/vrex_tests" ] || [ ! -x "$build/tests/stress/vrex_stress" ]; then
    echo "$0: $build has no vrex_tests and vrex_stress" >&2
    exit 2
fi

logs=$build/memcheck
rm -rf "$logs"
mkdir -p "$logs"

# GoogleTest prints a value-parameterised test's parameter byte by byte when
# it registers the test, padding bytes included; that is the test framework
# reading its own uninitialised padding, not the library.
cat >"$logs/gtest.supp" <<'EOF'
{
   gtest-prints-the-padding-of-test-parameters
   Memcheck:Value8
   ...
   fun:*PrintBytesInObjectTo*
}
{
   gtest-prints-the-padding-of-test-parameters
   Memcheck:Cond
   ...
   fun:*PrintBytesInObjectTo*
}
EOF

memcheck() {
    valgrind --tool=memcheck --error-exitcode=99 --leak-check=full \
        --show-leak-kinds=definite,indirect --errors-for-leak-kinds=definite,indirect \
        --track-origins=yes --suppressions="$logs/gtest.supp" "$@"
}

excluded='*DeathTest*:*FaultInjection*:TimerStartup.*'
excluded="$excluded:WisdomStoreTest.ConflictingOptionsAreFatalBeforeAnyOtherTest"
excluded="$excluded:Planner.EstimatedPlansOfEverySizeUpTo1000"
excluded="$excluded:Planner.EstimatedPlansOfLargeAndPrimeSizes:Concurrency.*"
excluded="$excluded:SameBits.EstimatedPlansOfEverySizeUpTo1100:SameBits.EstimatedPlansOfLargeSizes"
# The small-stack tests read back the painted stack of a thread that has
# ended, which memcheck rightly calls memory of no one's; its high-water mark
# means nothing under memcheck's own stack use either.
excluded="$excluded:SmallStack.*"
# The vector-level tests run this program again at each level in child
# processes (which memcheck does not follow; its own processor model has no
# AVX-512); the same kernels run at the machine's level in the other tests.
excluded="$excluded:VectorLevels.*"
# memcheck's emulation of the fused multiply-adds gives exact zero results
# other signs than the processor does: the pair kernels' bit-for-bit cases
# with signed-zero inputs fail under it alone (natively they pass at every
# level, and the Release and sanitizer runs check them).
excluded="$excluded:PairKernels.*"

pids=""
shard=0
while [ "$shard" -lt "$jobs" ]; do
    GTEST_TOTAL_SHARDS=$jobs GTEST_SHARD_INDEX=$shard \
        memcheck "$build/tests/vrex_tests" --gtest_filter="-$excluded" \
        >"$logs/shard$shard.log" 2>&1 &
    pids="$pids $!"
    shard=$((shard + 1))
done
memcheck "$build/tests/stress/vrex_stress" --seed 3 --rounds 3 >"$logs/stress.log" 2>&1 &
pids="$pids $!"

failed=0
for pid in $pids; do
    wait "$pid" || failed=1
done

tests=$(cat "$logs"/shard*.log | grep -c '^\[       OK \]')
for log in "$logs"/shard*.log "$logs"/stress.log; do
    if grep -q 'ERROR SUMMARY: [1-9]' "$log" || grep -q '^\[  FAILED  \]' "$log" ||
        ! grep -q 'ERROR SUMMARY: 0 errors' "$log"; then
        echo "--- $log" >&2
        cat "$log" >&2
        failed=1
    fi
done
grep -h '^vrex_stress:' "$logs/stress.log" || true
if [ "$failed" -ne 0 ]; then
    echo "memcheck: FAILED (logs in $logs)" >&2
    exit 1
fi
echo "memcheck: $tests tests in $jobs shards and a stress run, no errors and no lost blocks"

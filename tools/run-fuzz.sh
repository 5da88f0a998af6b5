#!/bin/sh
# Fuzzes the wisdom reader for a bounded time.
#
#   tools/run-fuzz.sh [seconds]      (default 60)
#
# Configures a clang build with VREX_FUZZ=ON in build/fuzz, builds the libFuzzer
# target and runs it on a scratch copy of the seed corpus, so the seeds under
# tests/fuzz/corpus stay as they are. Exits non-zero when the fuzzer finds a
# crash, hang, leak or sanitizer report; the input that caused it is left in
# build/fuzz/artifacts/.
set -eu
cd "$(dirname "$0")/.."

seconds=${1:-60}
case $seconds in
    '' | *[!0-9]*)
        echo "usage: $0 [seconds]" >&2
        exit 2
        ;;
esac

build=build/fuzz
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DVREX_FUZZ=ON -DVREX_BUILD_TESTS=OFF -DVREX_WERROR=ON
cmake --build "$build" --target vrex_wisdom_import_fuzz -j "$(nproc)"

corpus=$build/corpus
rm -rf "$corpus" "$build/artifacts"
mkdir -p "$corpus" "$build/artifacts"
cp tests/fuzz/corpus/* "$corpus"/

"$build/tests/fuzz/vrex_wisdom_import_fuzz" -max_total_time="$seconds" -timeout=10 \
    -artifact_prefix="$build/artifacts/" -print_final_stats=1 "$corpus"

#!/bin/sh
# Installs a vrex build into a temporary prefix, checks what was installed,
# moves the prefix elsewhere (the CMake package and the pkg-config files find
# their prefix from where they are), then builds and runs consumers outside
# the source and build trees: through find_package(vrex CONFIG REQUIRED) the
# core (C++), its single-precision twin beside it, the array layer, both array
# layers in one program and the MPI library; through pkg-config the same, each
# linked as the README says, the MPI ones under mpirun.
#
#   run.sh BUILD_DIR THIS_DIR EXAMPLES LIBDIR CMAKE CC CXX "FLAGS" MPIEXEC "MPI_ENV" SINGLE
# MPIEXEC is empty for a build without libvrex_mpi; MPI_ENV holds the
# VAR=value settings the MPI programs run with; SINGLE is OFF for a build
# without libvrexf.
set -eu
build=$1 here=$2 examples=$3 libdir=$4 cmake=$5 cc=$6 cxx=$7 flags=$8 mpiexec=$9
shift 9
mpi_env=$1
single=${2:-ON}

command -v pkg-config >/dev/null 2>&1 || { echo "pkg-config is not installed"; exit 77; }

work=$(mktemp -d "${TMPDIR:-/tmp}/vrex-install.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }
# shellcheck disable=SC2086
run_mpi() { env $mpi_env "$mpiexec" --oversubscribe -np "$@"; }

echo "== cmake --install into $work/installed, then moved to $work/prefix"
"$cmake" --install "$build" --prefix "$work/installed"
mv "$work/installed" "$work/prefix"
prefix=$work/prefix

for f in include/vrex.h include/vrex.hpp "$libdir/libvrex.so.2.1.3" bin/vrex-wisdom \
         "$libdir/cmake/vrex/vrexConfig.cmake" "$libdir/cmake/vrex/vrexConfigVersion.cmake" \
         "$libdir/cmake/vrex/vrexTargets.cmake" "$libdir/pkgconfig/vrex.pc" \
         include/vrex_array.h "$libdir/libvrex_array.so.2.1.3" "$libdir/pkgconfig/vrex_array.pc"; do
    [ -f "$prefix/$f" ] || fail "$f was not installed"
done
if [ -n "$mpiexec" ]; then
    for f in include/vrex_mpi.h "$libdir/libvrex_mpi.so.2.1.3" "$libdir/pkgconfig/vrex_mpi.pc" \
             "$libdir/cmake/vrex/vrexMpiTargets.cmake"; do
        [ -f "$prefix/$f" ] || fail "$f was not installed"
    done
    if [ "$single" = ON ]; then
        for f in include/vrexf_mpi.h "$libdir/libvrexf_mpi.so.2.1.3" \
                 "$libdir/pkgconfig/vrexf_mpi.pc"; do
            [ -f "$prefix/$f" ] || fail "$f was not installed"
        done
    fi
fi
[ "$(readlink "$prefix/$libdir/libvrex.so.2")" = libvrex.so.2.1.3 ] || fail "libvrex.so.2 link"
[ "$(readlink "$prefix/$libdir/libvrex.so")" = libvrex.so.2 ] || fail "libvrex.so link"
if [ "$single" = ON ]; then
    for f in include/vrexf.h "$libdir/libvrexf.so.2.1.3" "$libdir/pkgconfig/vrexf.pc" \
             include/vrexf_array.h "$libdir/libvrexf_array.so.2.1.3" \
             "$libdir/pkgconfig/vrexf_array.pc"; do
        [ -f "$prefix/$f" ] || fail "$f was not installed"
    done
    [ "$(readlink "$prefix/$libdir/libvrexf.so")" = libvrexf.so.2 ] || fail "libvrexf.so link"
fi
LC_ALL=C readelf -d "$prefix/$libdir/libvrex.so.2.1.3" | grep -q 'Library soname: \[libvrex.so.2\]' ||
    fail "the soname of libvrex.so.2.1.3 is not libvrex.so.2"

echo "== the installed vrex-wisdom writes wisdom for size 4"
"$prefix/bin/vrex-wisdom" --forward -o "$work/size4.wisdom" 4

echo "== consumers through find_package"
with_mpi=OFF
[ -z "$mpiexec" ] || with_mpi=ON
cp -R "$here/find_package" "$work/fp-src"
"$cmake" -S "$work/fp-src" -B "$work/fp-build" -DCMAKE_PREFIX_PATH="$prefix" \
    -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" -DWITH_MPI="$with_mpi" \
    -DEXAMPLES="$examples" -DWITH_SINGLE="$single" -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS="$flags"
"$cmake" --build "$work/fp-build"
"$work/fp-build/consumer"
if [ "$single" = ON ]; then
    "$work/fp-build/single_consumer"
    "$work/fp-build/array_single_consumer"
fi
"$work/fp-build/array_consumer"
if [ -n "$mpiexec" ]; then
    run_mpi 4 "$work/fp-build/mpi_consumer"
    run_mpi 2 "$work/fp-build/mpi_cxx_consumer"
fi

echo "== consumers through pkg-config"
export PKG_CONFIG_PATH="$prefix/$libdir/pkgconfig"
pcs="vrex vrex_array"
[ "$single" != ON ] || pcs="$pcs vrexf vrexf_array"
for pc in $pcs; do
    [ "$(pkg-config --modversion $pc)" = 2.1.3 ] || fail "pkg-config --modversion $pc"
    [ "$(cd "$(pkg-config --variable=libdir $pc)" && pwd -P)" = "$(cd "$prefix/$libdir" && pwd -P)" ] ||
        fail "$pc.pc does not follow the moved prefix: $(pkg-config --variable=libdir $pc)"
done
# A sanitized libvrex needs the C++ part of the sanitizer runtime, which Clang
# links only through its C++ driver.
link=$cc
[ -z "$flags" ] || link=$cxx
# build NAME PACKAGES SOURCE: compiles and links as the README says, with the
# library directory (of the first package) as the program's run path.
build() {
    # shellcheck disable=SC2046,SC2086
    "$cc" $flags $(pkg-config --cflags $2) -c "$3" -o "$work/$1.o"
    # shellcheck disable=SC2046,SC2086
    "$link" $flags "$work/$1.o" -o "$work/$1" $(pkg-config --libs $2) -lm \
        -Wl,-rpath,"$(pkg-config --variable=libdir "${2%% *}")"
}
build pc-consumer vrex "$here/pkg_config/main.c"
"$work/pc-consumer" "$work/size4.wisdom"
if [ "$single" = ON ]; then
    build pc-single-consumer "vrexf vrex" "$here/find_package/single_main.c"
    "$work/pc-single-consumer"
    build pc-array-single-consumer "vrexf_array vrex_array" "$here/find_package/array_single_main.c"
    "$work/pc-array-single-consumer"
fi
build pc-array-demo vrex_array "$examples/array_demo.c"
"$work/pc-array-demo"
if [ -n "$mpiexec" ]; then
    [ "$(pkg-config --modversion vrex_mpi)" = 2.1.3 ] || fail "pkg-config --modversion vrex_mpi"
    if [ "$single" = ON ]; then
        [ "$(pkg-config --modversion vrexf_mpi)" = 2.1.3 ] || fail "pkg-config --modversion vrexf_mpi"
    fi
    build pc-mpi-demo vrex_mpi "$examples/mpi_demo.c"
    run_mpi 4 "$work/pc-mpi-demo"
fi

echo "== all consumers passed"

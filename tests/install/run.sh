#!/bin/sh
# Installs a vrex build into a temporary prefix, checks what was installed,
# then builds and runs two consumers outside the source and build trees: one
# through find_package(vrex CONFIG REQUIRED), one through pkg-config.
#
#   run.sh BUILD_DIR THIS_DIR LIBDIR CMAKE CC CXX "FLAGS"
set -eu
build=$1 here=$2 libdir=$3 cmake=$4 cc=$5 cxx=$6 flags=$7

command -v pkg-config >/dev/null 2>&1 || { echo "pkg-config is not installed"; exit 77; }

work=$(mktemp -d "${TMPDIR:-/tmp}/vrex-install.XXXXXX")
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
fail() { echo "FAILED: $*" >&2; exit 1; }

echo "== cmake --install into $prefix"
"$cmake" --install "$build" --prefix "$prefix"

for f in include/vrex.h include/vrex.hpp "$libdir/libvrex.so.2.1.3" bin/vrex-wisdom \
         "$libdir/cmake/vrex/vrexConfig.cmake" "$libdir/cmake/vrex/vrexConfigVersion.cmake" \
         "$libdir/cmake/vrex/vrexTargets.cmake" "$libdir/pkgconfig/vrex.pc" \
         include/vrex_array.h "$libdir/libvrex_array.so.2.1.3" "$libdir/pkgconfig/vrex_array.pc"; do
    [ -f "$prefix/$f" ] || fail "$f was not installed"
done
[ "$(readlink "$prefix/$libdir/libvrex.so.2")" = libvrex.so.2.1.3 ] || fail "libvrex.so.2 link"
[ "$(readlink "$prefix/$libdir/libvrex.so")" = libvrex.so.2 ] || fail "libvrex.so link"
LC_ALL=C readelf -d "$prefix/$libdir/libvrex.so.2.1.3" | grep -q 'Library soname: \[libvrex.so.2\]' ||
    fail "the soname of libvrex.so.2.1.3 is not libvrex.so.2"

echo "== the installed vrex-wisdom writes wisdom for size 4"
"$prefix/bin/vrex-wisdom" --forward -o "$work/size4.wisdom" 4

echo "== consumer through find_package (C++, vrex.hpp)"
cp -R "$here/find_package" "$work/fp-src"
"$cmake" -S "$work/fp-src" -B "$work/fp-build" -DCMAKE_PREFIX_PATH="$prefix" \
    -DCMAKE_CXX_COMPILER="$cxx" \
    -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags"
"$cmake" --build "$work/fp-build"
"$work/fp-build/consumer"

echo "== consumer through pkg-config (C)"
cp -R "$here/pkg_config" "$work/pc-src"
export PKG_CONFIG_PATH="$prefix/$libdir/pkgconfig"
[ "$(pkg-config --modversion vrex)" = 2.1.3 ] || fail "pkg-config --modversion vrex"
# A sanitized libvrex needs the C++ part of the sanitizer runtime, which Clang
# links only through its C++ driver.
link=$cc
[ -z "$flags" ] || link=$cxx
# shellcheck disable=SC2046,SC2086
"$cc" $flags $(pkg-config --cflags vrex) -c "$work/pc-src/main.c" -o "$work/pc-consumer.o"
# shellcheck disable=SC2046,SC2086
"$link" $flags "$work/pc-consumer.o" -o "$work/pc-consumer" \
    $(pkg-config --libs vrex) -lm -Wl,-rpath,"$(pkg-config --variable=libdir vrex)"
"$work/pc-consumer" "$work/size4.wisdom"

echo "== the array layer's example through pkg-config (C)"
[ "$(pkg-config --modversion vrex_array)" = 2.1.3 ] || fail "pkg-config --modversion vrex_array"
# shellcheck disable=SC2046,SC2086
"$cc" $flags $(pkg-config --cflags vrex_array) -c "$here/../../examples/array_demo.c" \
    -o "$work/array-demo.o"
# shellcheck disable=SC2046,SC2086
"$link" $flags "$work/array-demo.o" -o "$work/array-demo" \
    $(pkg-config --libs vrex_array) -lm -Wl,-rpath,"$(pkg-config --variable=libdir vrex_array)"
"$work/array-demo"

echo "== all consumers passed"

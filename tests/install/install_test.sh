#!/usr/bin/env bash
# Installs the build into a new prefix and builds the quick-start example against it, as an application would.
set -euo pipefail
build=$(realpath "$1")
example=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

cmake --install "$build" --prefix "$work/prefix" >/dev/null
library=$(find prefix -name 'libzum.so.*.*' -type f)
readelf -d "$library" | grep -q 'SONAME.*\[libzum\.so\.[0-9]*\]' || { echo "$library has no soname" >&2; exit 1; }

mkdir texts
echo 'The kitten sleeps in the sun.' >texts/cat
echo 'A dog and a kitten play.' >texts/dog
echo 'Nothing here.' >texts/none

# expect WHAT PROGRAM: the program finds both kitten texts and nothing else.
expect() {
  local hits
  hits=$("$2" "$work/collection-$1" kitten "$work/texts/cat" "$work/texts/dog" "$work/texts/none" | awk '{print $2}' |
    sed "s|$work/texts/||" | sort | xargs)
  [[ $hits == 'cat dog' ]] || { printf '%s: expected "cat dog", got "%s"\n' "$1" "$hits" >&2; exit 1; }
}

export PKG_CONFIG_PATH=$work/prefix/$(dirname "${library#prefix/}")/pkgconfig
installation=$(pkg-config --variable=installation zum)
[[ -f $installation/zum10.rsd ]] || { echo "pkg-config names $installation, which has no data" >&2; exit 1; }
# shellcheck disable=SC2046
cc -std=c99 -Wall -Werror -o by-pkg-config "$example" $(pkg-config --cflags --libs zum) \
  -DZUM_INSTALLATION="\"$installation\"" -Wl,-rpath,"$(pkg-config --variable=libdir zum)"
expect pkg-config ./by-pkg-config

mkdir application
cp "$example" application/
cat >application/CMakeLists.txt <<'END'
cmake_minimum_required(VERSION 3.21)
project(application C)
find_package(Zum 1 REQUIRED)
add_executable(by-cmake quick-start.c)
target_link_libraries(by-cmake PRIVATE Zum::zum)
target_compile_definitions(by-cmake PRIVATE ZUM_INSTALLATION="${ZUM_INSTALLATION}")
END
cmake -S application -B application/build -G Ninja -DCMAKE_PREFIX_PATH="$work/prefix" >/dev/null
cmake --build application/build >/dev/null
expect cmake application/build/by-cmake

#!/usr/bin/env bash
# Installs what is missing, builds the program, the sanitizer build of the unit tests and the
# fuzz targets, and runs every test tier (unit, unit under ASan/UBSan, gl, audio, net, browser,
# fuzz) in one CTest run, whose summary is the last thing printed.
# Usage: ./test.sh [ctest arguments, e.g. -L unit or -R settings]
set -euo pipefail
cd "$(dirname "$0")"
root=$PWD
jobs=$(nproc)

scripts/install-deps.sh test
[ -x scripts/install-browser-deps.sh ] && scripts/install-browser-deps.sh

configure() {  # configure BUILD_DIR [cmake args...]
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja "$@" >"$dir.configure.log" 2>&1 || { cat "$dir.configure.log"; return 1; }
}
mkdir -p build

echo "== fuzz build (clang, libFuzzer)"
configure build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPULSORIA_FUZZ=ON \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
cmake --build build/fuzz -j "$jobs"

echo "== sanitizer build (AddressSanitizer + UndefinedBehaviorSanitizer)"
configure build/asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPULSORIA_SANITIZE=ON
cmake --build build/asan -j "$jobs" --target all pulsoria

echo "== main build"
configure build/main -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DPULSORIA_ASAN_DIR="$root/build/asan" -DPULSORIA_FUZZ_DIR="$root/build/fuzz"
cmake --build build/main -j "$jobs"

echo "== tests"
exec ctest --test-dir build/main --output-on-failure -j "$jobs" "$@"

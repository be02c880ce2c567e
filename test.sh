#!/usr/bin/env bash
# Installs what is missing, builds the program, the sanitizer builds of the unit tests and the
# fuzz targets, and runs every test tier (unit, unit under ASan/UBSan and under TSan, gl, audio,
# net, browser, fuzz) in one CTest run, whose summary is the last thing printed.
# Usage: ./test.sh [ctest arguments, e.g. -L unit or -R settings]
set -euo pipefail
cd "$(dirname "$0")"
root=$PWD
jobs=$(nproc)
# Paths inside the checkout count relative to it, so a compiler cache serves any clone's build.
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1

scripts/install-deps.sh test
[ -x scripts/install-browser-deps.sh ] && scripts/install-browser-deps.sh

configure() {  # configure BUILD_DIR [cmake args...]
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja "$@" >"$dir.configure.log" 2>&1 || { cat "$dir.configure.log"; return 1; }
}
started=$SECONDS
took() {  # took STAGE: prints how long the stage that just ended took
  echo "== $1: $((SECONDS - started)) s"
  started=$SECONDS
}
mkdir -p build

echo "== fuzz build (clang, libFuzzer)"
configure build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPULSORIA_FUZZ=ON \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
cmake --build build/fuzz -j "$jobs"
took "fuzz build"

echo "== sanitizer build (AddressSanitizer + UndefinedBehaviorSanitizer)"
configure build/asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPULSORIA_SANITIZE=ON
cmake --build build/asan -j "$jobs" --target all pulsoria
took "sanitizer build"

echo "== thread sanitizer build (ThreadSanitizer, the unit tests that start threads)"
configure build/tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPULSORIA_TSAN=ON
cmake --build build/tsan -j "$jobs" --target pulsoria_tsan_tests
took "thread sanitizer build"

echo "== main build"
configure build/main -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPULSORIA_ASAN_DIR="$root/build/asan" \
  -DPULSORIA_TSAN_DIR="$root/build/tsan" -DPULSORIA_FUZZ_DIR="$root/build/fuzz"
cmake --build build/main -j "$jobs"
took "main build"

# CTest's own "Total Test time" is the figure of this last stage.
echo "== tests"
exec ctest --test-dir build/main --output-on-failure -j "$jobs" "$@"

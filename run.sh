#!/usr/bin/env bash
# Builds Pulsoria and starts it with the options given. Without a display it runs a short
# automation run under a virtual display and prints where the screenshot went.
# Usage: ./run.sh [pulsoria options]
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh build
mkdir -p build
if [ ! -f build/main/build.ninja ]; then
  cmake -S . -B build/main -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >build/main.configure.log 2>&1 ||
    { cat build/main.configure.log; exit 1; }
fi
cmake --build build/main --target pulsoria -j "$(nproc)" >build/main.build.log 2>&1 ||
  { tail -n 60 build/main.build.log; exit 1; }

exe=$PWD/build/main/src/app/pulsoria
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec "$exe" "$@"
fi

# No display: show that it works with an automation run under Xvfb.
shot=${PULSORIA_SCREENSHOT:-$PWD/build/run-screenshot.png}
args=("$@")
case " $* " in
  *" --frames "* | *" --benchmark "* | *" --export-video "* | *" --help "* | *" -h "*) ;;
  *) args=(--fresh --demo --frames 300 --screenshot "$shot" "$@") ;;
esac
set +e
scripts/with-display "$exe" "${args[@]}"
status=$?
set -e
for ((i = 0; i < ${#args[@]}; i++)); do
  if [ "${args[$i]}" = --screenshot ] && [ $((i + 1)) -lt ${#args[@]} ]; then
    [ -f "${args[$((i + 1))]}" ] && echo "Screenshot: ${args[$((i + 1))]}"
  fi
done
exit $status

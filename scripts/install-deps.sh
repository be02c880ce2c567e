#!/usr/bin/env bash
# Installs the Debian packages Pulsoria builds, runs and tests with; skips the install when all are present.
# Usage: scripts/install-deps.sh [build|test]   (build: what ./run.sh needs; test: everything ./test.sh needs)
set -euo pipefail
what=${1:-test}

build_packages=(
  cmake ninja-build g++ pkg-config python3 python3-glad
  libglfw3-dev libimgui-dev libgl-dev libgl1-mesa-dri xvfb xauth
  libpulse-dev pulseaudio pulseaudio-utils libsoxr-dev
  libmpg123-dev libflac-dev libavformat-dev libavcodec-dev libswresample-dev libswscale-dev
  libopusfile-dev libogg-dev libopus-dev libstb-dev libzstd-dev libsodium-dev
  libqrcodegencpp-dev libcurl4-openssl-dev libsdbus-c++-dev libsystemd-dev libfontconfig-dev
  fonts-dejavu-core librsvg2-bin dpkg-dev
)
test_packages=(
  clang libclang-rt-14-dev libgtest-dev libgmock-dev libbenchmark-dev
  libfftw3-dev nlohmann-json3-dev libtag1-dev libebur128-dev libjpeg62-turbo-dev libprojectm-dev projectm-data
  sox libsox-fmt-all lame flac vorbis-tools opus-tools ffmpeg eyed3 id3v2
  python3-mutagen curl mesa-utils openssl ccache espeak-ng
  wrk busybox
  desktop-file-utils appstream man-db xdotool x11-utils openbox
)
packages=("${build_packages[@]}")
[ "$what" = test ] && packages+=("${test_packages[@]}")

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q '^install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

as_root=()
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "Need root or sudo to install: ${missing[*]}" >&2; exit 1; }
  as_root=(sudo)
fi
echo "Installing: ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2

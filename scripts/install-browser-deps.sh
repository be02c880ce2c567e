#!/usr/bin/env bash
# Installs what the browser tier needs: Debian's chromium and npm, and playwright-core in the
# build folder (build/browser-deps). Playwright never downloads a browser: the tests launch
# Debian's chromium by its path. Skips whatever is present already.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

missing=()
command -v chromium >/dev/null || missing+=(chromium)
# A nodejs package that ships its own npm conflicts with Debian's npm: any npm will do.
command -v npm >/dev/null || missing+=(npm)
if [ ${#missing[@]} -gt 0 ]; then
  as_root=()
  if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null || { echo "Need root or sudo to install: ${missing[*]}" >&2; exit 1; }
    as_root=(sudo)
  fi
  echo "Installing: ${missing[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  "${as_root[@]}" apt-get update -qq
  "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
fi

deps="$root/build/browser-deps"
if [ ! -f "$deps/node_modules/playwright-core/package.json" ]; then
  mkdir -p "$deps"
  # playwright-core carries no browser and downloads none; the tests use /usr/bin/chromium.
  PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm install --prefix "$deps" --no-audit --no-fund --loglevel=error \
    playwright-core@1 >&2
fi

#!/usr/bin/env bash
# The browser edition: installs what is missing (scripts/install-deps.sh --web), makes the
# placeholder assets and the page's icons with a desktop build, builds the page into build/web/
# and serves it on http://127.0.0.1:${PORT:-8080}/ with http-server, which sends the build's
# pre-compressed .br and .gz files. --build-only stops after the build. One line per step; the
# builds' own output goes to build/web-build.log.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh --web
export CMAKE_BUILD_PARALLEL_LEVEL="${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
export NODE_PATH=/usr/share/nodejs
cache="${LUMO_WEB_CACHE:-$HOME/.cache/lumo-web}"
prefix="$cache/prefix"
mkdir -p build
log=build/web-build.log
: > "$log"
step() {
  local what="$1"
  shift
  echo "web: $what"
  if ! "$@" >> "$log" 2>&1; then
    echo "web: failed: $what; the last lines of $log:" >&2
    tail -n 20 "$log" >&2
    exit 1
  fi
}
step "configuring the desktop build" cmake --preset release
step "drawing the placeholder assets and the page's icons" \
  cmake --build --preset release --target assets
step "configuring the page" \
  cmake --preset web -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_FIND_ROOT_PATH="$prefix"
step "building the page (WebP pictures, the font's glyphs, compressed files)" \
  cmake --build --preset web
echo "web: $(grep '^web package:' "$log" | tail -1 | sed 's/^web package: //')"
if [ "${1:-}" = --build-only ]; then exit 0; fi
echo "web: serving build/web on http://127.0.0.1:${PORT:-8080}/"
exec node "$cache/node/node_modules/http-server/bin/http-server" build/web -a 127.0.0.1 \
  -p "${PORT:-8080}" --brotli --gzip -c-1 -s

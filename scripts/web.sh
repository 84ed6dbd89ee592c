#!/usr/bin/env bash
# The browser edition: installs what is missing (scripts/install-deps.sh --web), makes the
# placeholder assets with a desktop build, builds the page into build/web/ and serves it on
# http://127.0.0.1:${PORT:-8080}/. --build-only stops after the build.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh --web
export CMAKE_BUILD_PARALLEL_LEVEL="${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
export NODE_PATH=/usr/share/nodejs
cmake --preset release > /dev/null
cmake --build --preset release --target assets
prefix="${LUMO_WEB_CACHE:-$HOME/.cache/lumo-web}/prefix"
cmake --preset web -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_FIND_ROOT_PATH="$prefix" > /dev/null
cmake --build --preset web
if [ "${1:-}" = --build-only ]; then exit 0; fi
echo "web: serving build/web on http://127.0.0.1:${PORT:-8080}/"
exec python3 -m http.server --bind 127.0.0.1 --directory build/web "${PORT:-8080}"

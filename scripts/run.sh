#!/usr/bin/env bash
# Installs what is missing, builds (release) and runs the game: in a window where there is a
# display, otherwise headless through scripts/demo.lumo, writing its screenshots to out/demo/.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release
lumo="$PWD/build/release/host/lumo"
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ "${1:-}" != "--headless" ]; then
  exec "$lumo" --data "$PWD/out/data"
fi
mkdir -p out/demo
cd out/demo
"$lumo" --headless --script ../../scripts/demo.lumo --data "$PWD/../data" --trace trace.jsonl
echo "run: headless demo finished; screenshots and trace in $PWD"

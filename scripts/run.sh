#!/usr/bin/env bash
# Installs what is missing, builds (release) and runs the game: in a window where there is a
# display, otherwise headless through scripts/demo.lumo, writing its screenshots, their contact
# sheet and the trace to out/demo/. Arguments go on to the program (lumo --help lists them);
# --headless first forces the demo.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release
lumo="$PWD/build/release/host/lumo"
headless=0
if [ "${1:-}" = "--headless" ]; then
  headless=1
  shift
fi
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ $headless -eq 0 ]; then
  exec "$lumo" --data "$PWD/out/data" "$@"
fi
mkdir -p out/demo
cd out/demo
rm -f ./*.png
rm -rf ../demo-data  # the demo plays a first run: nothing won yet
"$lumo" --headless --script ../../scripts/demo.lumo --data "$PWD/../demo-data" --trace trace.jsonl "$@"
echo "run: headless demo finished; look at $PWD/contact-sheet.png first (every screen), the pictures and trace.jsonl are beside it"

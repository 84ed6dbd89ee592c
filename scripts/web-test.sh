#!/usr/bin/env bash
# The browser edition's test: the web package's picture bound (tests/web/package_test.py), then
# builds the page (scripts/web.sh --build-only), takes the desktop's
# picture of the map with the release build, then drives headless chromium through
# tests/web/browser_test.mjs. Pictures and figures go to build/web-test/.
set -euo pipefail
cd "$(dirname "$0")/.."
# The package's bound of visible loss first: it decides every picture the page gets.
/usr/bin/python3 tests/web/package_test.py
bash scripts/web.sh --build-only
cmake --build --preset release --target lumo_exe > /dev/null
out=build/web-test
rm -rf "$out" && mkdir -p "$out"
(cd "$out" && ../release/host/lumo --headless --script ../../tests/web/map.lumo --data data)
# The desktop picture is map.png; the page's are web-map.png and the others.
LUMO_WEB_NODE="${LUMO_WEB_CACHE:-$HOME/.cache/lumo-web}/node/node_modules" \
  node tests/web/browser_test.mjs build/web "$out/map.png" "$out"

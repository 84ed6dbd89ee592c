#!/usr/bin/env bash
# Packs every asset the game reads into one zip archive, laid out as an APK's assets/ folder:
# the build's generated placeholders with the source tree's assets/ over them (a real file wins
# over its placeholder), without the manifests the generator reads. `lumo --assets FILE.zip`
# plays from it.
# usage: scripts/pack-assets.sh OUT.zip [GENERATED_DIR]   (default build/release/assets-generated)
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
out="${1:?usage: pack-assets.sh OUT.zip [GENERATED_DIR]}"
generated="${2:-$here/build/release/assets-generated}"
[ -d "$generated/common" ] || { echo "pack-assets: no generated placeholders in $generated (build first)" >&2; exit 1; }
case "$out" in /*) ;; *) out="$PWD/$out" ;; esac
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp -R "$generated/." "$work/"
cp -R "$here/assets/." "$work/"
rm -rf "$work/manifests" "$work/.assetgen"
rm -f "$out"
# CMake writes the zip itself: no zip program needed.
(cd "$work" && find . -type f | LC_ALL=C sort | sed 's|^\./||' > "$work.list" &&
  cmake -E tar cf "$out" --format=zip --files-from="$work.list")
rm -f "$work.list"
echo "pack-assets: $(wc -c < "$out") bytes in $out"

#!/usr/bin/env bash
# A contact sheet of every generated sound: one spectrogram each (sox), labelled with its path,
# tiled by ffmpeg into one PNG. Look at it after changing a sound: a tune shows its notes, a
# click one short stroke, applause a cloud of claps.
#   scripts/sound-sheet.sh [GENERATED_DIR] [OUT.png]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
dir="${1:-$root/build/debug/assets-generated}"
out="${2:-$root/build/sound-sheet.png}"
tiles=$(mktemp -d)
trap 'rm -rf "$tiles"' EXIT
n=0
while IFS= read -r file; do
  name="${file#"$dir"/}"
  # Decoded by ffmpeg (Debian's sox reads no MP3); the music shows its first 12 s.
  ffmpeg -nostdin -hide_banner -loglevel error -y -i "$file" "$tiles/sound.wav"
  seconds=$(soxi -D "$tiles/sound.wav")
  sox "$tiles/sound.wav" -n trim 0 "$(echo "$seconds" | awk "{print (\$1 < 12 ? \$1 : 12)}")" rate 32k spectrogram -x 420 -y 160 -z 90 -t "$name (${seconds:0:5} s)" \
    -o "$tiles/spectrogram.png"
  # sox's picture is as wide as its axis labels: every tile is padded to one size for tiling.
  ffmpeg -nostdin -hide_banner -loglevel error -y -i "$tiles/spectrogram.png" -vf pad=600:260 \
    "$tiles/$(printf %03d "$n").png"
  n=$((n + 1))
done < <(find "$dir" -name '*.mp3' | sort)
columns=4
rows=$(((n + columns - 1) / columns))
ffmpeg -hide_banner -loglevel error -y -framerate 1 -i "$tiles/%03d.png" \
  -vf "tile=${columns}x${rows}" -fps_mode passthrough -frames:v 1 -update 1 "$out"
echo "sound-sheet: $n sounds in $out"

#!/usr/bin/env bash
# Whole-game figures: the playthrough (bench/scripts/playthrough.lumo) headless without drawing
# and drawn every frame by SDL's software renderer, each screen's frame times, start-up to the
# first drawn frame, peak memory; then the key benchmark figures. Builds release when needed.
#
#   bench/run-all.sh [--asan] [--no-bench]
#     BUILD=DIR     release build folder (default build/release)
#     ASAN_BUILD=DIR  the sanitizer build for --asan (default build/asan)
#   --asan      also plays the playthrough under the asan build and reports LeakSanitizer's verdict
#   --no-bench  skips eng_bench / lumo_bench
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${BUILD:-build/release}
asan_build=${ASAN_BUILD:-build/asan}
run_asan=0 run_bench=1
for a in "$@"; do
  case $a in
    --asan) run_asan=1 ;;
    --no-bench) run_bench=0 ;;
    *) echo "run-all: unknown argument $a" >&2; exit 2 ;;
  esac
done

[ -f "$build/CMakeCache.txt" ] || cmake --preset release -B "$build" >/dev/null
targets=(lumo_exe)
[ $run_bench = 1 ] && targets+=(eng_bench lumo_bench)
cmake --build "$build" -j6 --target "${targets[@]}" >/dev/null
lumo=$root/$build/host/lumo
script=$root/bench/scripts/playthrough.lumo
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

# One run: $1 names it, the rest are extra lumo arguments. Leaves $out/$1.stats and $out/$1.time.
play() {
  local name=$1; shift
  rm -rf "$out/data-$name"
  if ! /usr/bin/time -f '%M' -o "$out/$name.time" "$lumo" --headless --script "$script" \
      --data "$out/data-$name" --frame-stats "$out/$name.stats" "$@" >"$out/$name.log" 2>&1; then
    echo "run-all: the $name playthrough failed:" >&2
    tail -5 "$out/$name.log" >&2
    exit 1
  fi
}
figure() { awk -v k="$2" '$1 == k { print $2 }' "$out/$1.stats"; }

play nodraw
SDL_RENDER_DRIVER=software play draw --draw

# Start-up alone: a one-frame drawn script, timed from outside (exec to exit) and inside.
printf 'frames 1\n' >"$out/one.lumo"
t0=$(date +%s%N)
SDL_RENDER_DRIVER=software "$lumo" --headless --draw --script "$out/one.lumo" \
  --data "$out/data-one" --frame-stats "$out/one.stats" >/dev/null 2>&1
t1=$(date +%s%N)

ok() { awk -v v="$1" -v g="$2" -v d="$3" 'BEGIN { print (d == "<" ? v < g : v > g) ? "yes" : "NO" }'; }
speed_draw=$(figure draw speed)
speed_nodraw=$(figure nodraw speed)
first=$(figure one first_frame_ms)
outside=$(( (t1 - t0) / 1000000 ))
rss=$(( $(cat "$out/draw.time") / 1024 ))
rss_nodraw=$(( $(cat "$out/nodraw.time") / 1024 ))
# The heaviest screen: the highest median among screens with at least 60 frames.
read -r heavy heavy_median heavy_p99 < <(awk 'NR > 6 && $1 != "all" && $2 >= 60 { print $1, $3, $4 }' \
  "$out/draw.stats" | sort -k2,2n | tail -1)

echo
echo "Playthrough: $(figure draw game_s) s of game time, software renderer at 1024 x 680"
printf '%-38s %12s %10s %5s\n' figure measured goal met
printf '%-38s %12s %10s %5s\n' "speed, drawn (game / wall)" "${speed_draw}x" "> 20x" "$(ok "$speed_draw" 20 '>')"
printf '%-38s %12s %10s %5s\n' "speed, not drawn" "${speed_nodraw}x" "> 300x" "$(ok "$speed_nodraw" 300 '>')"
printf '%-38s %12s %10s %5s\n' "heaviest screen ($heavy) median" "$heavy_median us" "< 4000 us" "$(ok "$heavy_median" 4000 '<')"
printf '%-38s %12s %10s %5s\n' "heaviest screen ($heavy) p99" "$heavy_p99 us" "< 8000 us" "$(ok "$heavy_p99" 8000 '<')"
printf '%-38s %12s %10s %5s\n' "main() to first drawn frame" "$first ms" "< 150 ms" "$(ok "$first" 150 '<')"
printf '%-38s %12s %10s %5s\n' "one drawn frame, exec to exit" "$outside ms" "< 150 ms" "$(ok "$outside" 150 '<')"
printf '%-38s %12s %10s %5s\n' "peak resident memory, drawn" "$rss MB" "< 96 MB" "$(ok "$rss" 96 '<')"
printf '%-38s %12s %10s %5s\n' "peak resident memory, not drawn" "$rss_nodraw MB" "< 96 MB" "$(ok "$rss_nodraw" 96 '<')"
echo
echo "Frame times per screen, drawn (step + draw, microseconds; N+minigame: a mini-game over N):"
awk 'NR > 5' "$out/draw.stats" | column -t

if [ $run_asan = 1 ]; then
  [ -f "$asan_build/CMakeCache.txt" ] || cmake --preset asan -B "$asan_build" >/dev/null
  cmake --build "$asan_build" -j6 --target lumo_exe >/dev/null
  rm -rf "$out/data-asan"
  echo
  if ASAN_OPTIONS=detect_leaks=1 "$root/$asan_build/host/lumo" --headless --script "$script" \
      --data "$out/data-asan" >"$out/asan.log" 2>&1; then
    echo "asan playthrough: clean (no leak reported)"
  else
    echo "asan playthrough: FAILED"
    grep -E "ERROR|SUMMARY" "$out/asan.log" | head -5
  fi
fi

if [ $run_bench = 1 ]; then
  echo
  echo "Benchmarks (short runs):"
  "$root/$build/bench/eng_bench" --benchmark_min_time=0.2 \
    --benchmark_filter='BM_RenderFrameSoftware|BM_SceneStep|BM_LayoutLoad' 2>/dev/null |
    grep '^BM_' || true
  "$root/$build/bench/lumo_bench" --benchmark_min_time=0.2 --benchmark_filter='BM_BootToHome' \
    2>/dev/null | grep '^BM_' || true
fi

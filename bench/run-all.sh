#!/usr/bin/env bash
# Whole-game figures, each beside its goal and as a ratio to yardsticks measured in the same run:
# the playthrough (bench/scripts/playthrough.lumo) headless without drawing, drawn every frame by
# the software renderer (on its default threads, and on one thread alone, with the processor time
# each took), by the same renderer handing every quad to SDL's own triangles, and on
# the headless GL path; a clear (memset), a copy (memcpy) and one SSE2 alpha blend of a whole
# 1024 x 680 frame; building and tearing down scenes of 20,000 and 200,000 nodes. Builds release
# when needed.
#
#   bench/run-all.sh [--asan] [--no-gl] [--no-bench]
#     BUILD=DIR       release build folder (default build/release)
#     ASAN_BUILD=DIR  the sanitizer build for --asan (default build/asan)
#   --asan      also plays the playthrough under the asan build and reports LeakSanitizer's verdict
#   --no-gl     skips the GL playthrough (a minute or more on Mesa's software GL)
#   --no-bench  skips the short eng_bench / lumo_bench figures at the end
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${BUILD:-build/release}
asan_build=${ASAN_BUILD:-build/asan}
run_asan=0 run_bench=1 run_gl=1
for a in "$@"; do
  case $a in
    --asan) run_asan=1 ;;
    --no-gl) run_gl=0 ;;
    --no-bench) run_bench=0 ;;
    *) echo "run-all: unknown argument $a" >&2; exit 2 ;;
  esac
done

[ -f "$build/CMakeCache.txt" ] || cmake --preset release -B "$build" >/dev/null
cmake --build "$build" -j6 --target lumo_exe eng_bench lumo_bench >/dev/null
lumo=$root/$build/host/lumo
bench=$root/$build/bench/eng_bench
script=$root/bench/scripts/playthrough.lumo
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

# One run: $1 names it, the rest are extra lumo arguments. Leaves $out/$1.stats and $out/$1.time.
play() {
  local name=$1; shift
  rm -rf "$out/data-$name"
  if ! /usr/bin/time -f '%M %U %S' -o "$out/$name.time" "$lumo" --headless --script "$script" \
      --data "$out/data-$name" --frame-stats "$out/$name.stats" "$@" >"$out/$name.log" 2>&1; then
    echo "run-all: the $name playthrough failed:" >&2
    tail -5 "$out/$name.log" >&2
    exit 1
  fi
}
figure() { awk -v k="$2" '$1 == k { print $2 }' "$out/$1.stats"; }
speed() { awk -v k=speed '$1 == k { printf "%.1fx\n", $2 }' "$out/$1.stats"; }
# A screen's median and p99 in run $1 ("- -" when the run has no such screen).
screen() { awk -v s="$2" 'NR > 6 && $1 == s { print $3, $4; found = 1 } END { if (!found) print "- -" }' "$out/$1.stats"; }
mb() { awk '{ print int($1 / 1024) }' "$out/$1.time"; }
# Processor seconds (user + system) of run $1, all its threads.
cpu() { awk '{ printf "%.2f", $2 + $3 }' "$out/$1.time"; }
# Microseconds of eng_bench benchmark $1 (real time), from its CSV.
bench_us() {
  awk -F, -v n="\"$1\"" '$1 == n { t = $3; if ($5 == "ms") t *= 1000; if ($5 == "ns") t /= 1000; print t }' "$out/bench.csv"
}

play nodraw
play draw --draw --renderer software
play onethread --draw --renderer software --draw-threads 1
play sdl --draw --renderer sdl
[ $run_gl = 1 ] && play gl --draw --renderer gl

# Start-up alone: a one-frame drawn script, timed from outside (exec to exit) and inside.
printf 'frames 1\n' >"$out/one.lumo"
t0=$(date +%s%N)
"$lumo" --headless --draw --script "$out/one.lumo" --data "$out/data-one" \
  --frame-stats "$out/one.stats" >/dev/null 2>&1
t1=$(date +%s%N)

"$bench" --benchmark_filter='BM_Frame(Memset|Memcpy|BlendSse2)$|BM_SceneBuildTeardown' \
  --benchmark_min_time=0.2 --benchmark_format=csv >"$out/bench.csv" 2>/dev/null
clear_us=$(bench_us BM_FrameMemset)
copy_us=$(bench_us BM_FrameMemcpy)
blend_us=$(bench_us BM_FrameBlendSse2)
build20k=$(awk "BEGIN { printf \"%.1f\", $(bench_us BM_SceneBuildTeardown/20000/iterations:1) / 1000 }")
build200k=$(awk "BEGIN { printf \"%.1f\", $(bench_us BM_SceneBuildTeardown/200000/iterations:1) / 1000 }")

# The heaviest screen: the highest median among the software run's screens with 60 frames or more.
read -r heavy heavy_median heavy_p99 < <(awk 'NR > 6 && $1 != "all" && $2 >= 60 { print $1, $3, $4 }' \
  "$out/draw.stats" | sort -k2,2n | tail -1)
read -r sdl_median sdl_p99 < <(screen sdl "$heavy")
read -r one_median one_p99 < <(screen onethread "$heavy")
gl_median=- gl_p99=-
[ $run_gl = 1 ] && read -r gl_median gl_p99 < <(screen gl "$heavy")

ok() { awk -v v="$1" -v g="$2" -v d="$3" 'BEGIN { if (v == "-") print "-"; else print (d == "<" ? v <= g : v >= g) ? "yes" : "NO" }'; }
# $1 over $2, as "N.Nx" ("-" when either is missing).
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (a == "-" || b == "-" || b == 0) print "-"; else printf "%.2fx\n", a / b }'; }
# How our software renderer's $2 compares with another's $1 (both times: larger is slower).
faster() { awk -v a="$1" -v b="$2" 'BEGIN { if (a == "-" || b == "-" || a == 0 || b == 0) print "-"; else if (a >= b) printf "ours %.2fx faster\n", a / b; else printf "ours %.2fx slower\n", b / a }'; }
row() { printf '%-44s %12s %-34s %10s %4s\n' "$@"; }

speed_draw=$(figure draw speed)
wall_draw=$(figure draw wall_s)
first=$(figure one first_frame_ms)
outside=$(( (t1 - t0) / 1000000 ))
gl_wall=- gl_mb=-
if [ $run_gl = 1 ]; then gl_wall=$(figure gl wall_s); gl_mb=$(mb gl); fi

echo
echo "Playthrough: $(figure draw game_s) s of game time at 1024 x 680 (screen $heavy is the heaviest)."
printf 'Yardsticks measured now: one 1024 x 680 frame costs %.0f us to clear (memset),\n' "$clear_us"
printf '%.0f us to copy (memcpy) and %.0f us to alpha-blend once (SSE2).\n' "$copy_us" "$blend_us"
echo
row figure measured "as a ratio" goal met
row "speed, drawn (game / wall)" "$(speed draw)" "real time" ">= 60x" "$(ok "$speed_draw" 60 '>')"
row "  processor time / wall time" "$(cpu draw) / $(printf '%.2f' "$wall_draw") s" "$(ratio "$(cpu draw)" "$wall_draw") processors busy" "" ""
row "  on one thread" "$(speed onethread)" "$(cpu onethread) s of processor time" "" ""
row "  against SDL's own triangles" "$(speed sdl)" "$(faster "$(figure sdl wall_s)" "$wall_draw")" "" ""
row "  against the GL path (glFinish)" "$( [ $run_gl = 1 ] && speed gl || echo -)" "$(faster "$gl_wall" "$wall_draw")" "" ""
row "speed, not drawn" "$(speed nodraw)" "$(ratio "$(figure nodraw speed)" "$speed_draw") drawn" ">= 1000x" "$(ok "$(figure nodraw speed)" 1000 '>')"
row "heaviest screen ($heavy) median, drawn" "$heavy_median us" "$(ratio "$heavy_median" "$blend_us") blends, $(ratio "$heavy_median" "$copy_us") copies" "<= 800 us" "$(ok "$heavy_median" 800 '<')"
row "  in full-frame blends" "$(ratio "$heavy_median" "$blend_us")" "$(ratio "$heavy_median" "$clear_us") clears" "<= 1.5x" "$(ok "$(awk -v a="$heavy_median" -v b="$blend_us" 'BEGIN { print a / b }')" 1.5 '<')"
row "  on SDL's own triangles" "$sdl_median us" "$(faster "$sdl_median" "$heavy_median")" "" ""
row "  on the GL path" "$gl_median us" "$(faster "$gl_median" "$heavy_median")" "" ""
row "  on one thread" "$one_median us" "$(ratio "$one_median" "$blend_us") blends" "" ""
row "heaviest screen ($heavy) p99, drawn" "$heavy_p99 us" "$(ratio "$heavy_p99" "$blend_us") blends" "<= 3000 us" "$(ok "$heavy_p99" 3000 '<')"
row "  on one thread" "$one_p99 us" "$(ratio "$one_p99" "$blend_us") blends" "" ""
row "  on SDL's own triangles" "$sdl_p99 us" "$(faster "$sdl_p99" "$heavy_p99")" "" ""
row "  on the GL path" "$gl_p99 us" "$(faster "$gl_p99" "$heavy_p99")" "" ""
row "main() to first drawn frame" "$(printf '%.1f' "$first") ms" "" "<= 15 ms" "$(ok "$first" 15 '<')"
row "one drawn frame, exec to exit" "$outside ms" "" "" ""
row "peak resident memory, drawn" "$(mb draw) MB" "SDL's $(ratio "$(mb sdl)" "$(mb draw)"), GL's $(ratio "$gl_mb" "$(mb draw)")" "<= 80 MB" "$(ok "$(mb draw)" 80 '<')"
row "peak resident memory, not drawn" "$(mb nodraw) MB" "" "" ""
row "20,000 nodes built and torn down" "$build20k ms" "" "" ""
row "200,000 nodes built and torn down" "$build200k ms" "$(ratio "$build200k" "$build20k") the 20,000 (10x: linear)" "< 500 ms" "$(ok "$build200k" 500 '<')"
echo
echo "Frame times per screen, drawn by the software renderer (step + draw, microseconds;"
echo "N+minigame: a mini-game over N):"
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
  "$bench" --benchmark_min_time=0.2 \
    --benchmark_filter='BM_RenderFrameSoftware|BM_SceneStep|BM_LayoutLoad' 2>/dev/null |
    grep '^BM_' || true
  "$root/$build/bench/lumo_bench" --benchmark_min_time=0.2 --benchmark_filter='BM_BootToHome' \
    2>/dev/null | grep '^BM_' || true
fi

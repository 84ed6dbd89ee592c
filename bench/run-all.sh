#!/usr/bin/env bash
# Whole-game figures, each beside its goal and a yardstick measured in the same run. The
# playthrough (bench/scripts/playthrough.lumo, the whole game as a child plays it) headless
# without drawing; drawn every frame by the software renderer on 1, 2 and all processors (taskset),
# each on the default threads and on one thread, with the processor time per game second of
# each; the heaviest screen beside a 1024 x 680 SSE2 alpha blend split over the same threads in
# the same bands; SDL's own triangles against ours both ways (each drawing every frame whole on
# one thread, and ours as shipped); the headless GL path; the first drawn frame from exec and
# from main(); building and tearing down scenes of 20,000 and 200,000 nodes; the window's processor
# use on Home and the stage show with nobody touching it (bench/window/window_idle, SDL's
# offscreen video driver unless SDL_VIDEODRIVER names another), as it draws by default and through
# OpenGL. Builds release when needed. Wall times on a shared machine are noisy: the processor times are steadier.
#
#   bench/run-all.sh [--asan] [--no-gl] [--no-window] [--no-bench]
#     BUILD=DIR       release build folder (default build/release)
#     ASAN_BUILD=DIR  the sanitizer build for --asan (default build/asan)
#   --asan      also plays the playthrough under the asan build and reports LeakSanitizer's verdict
#   --no-gl     skips the GL playthrough (a minute or more on Mesa's software GL)
#   --no-window skips the idle window (a minute)
#   --no-bench  skips the short eng_bench / lumo_bench figures at the end
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${BUILD:-build/release}
asan_build=${ASAN_BUILD:-build/asan}
run_asan=0 run_bench=1 run_gl=1 run_window=1
for a in "$@"; do
  case $a in
    --asan) run_asan=1 ;;
    --no-gl) run_gl=0 ;;
    --no-window) run_window=0 ;;
    --no-bench) run_bench=0 ;;
    *) echo "run-all: unknown argument $a" >&2; exit 2 ;;
  esac
done

[ -f "$build/CMakeCache.txt" ] || cmake --preset release -B "$build" >/dev/null
cmake --build "$build" -j6 --target lumo_exe eng_bench lumo_bench window_idle >/dev/null
lumo=$root/$build/host/lumo
bench=$root/$build/bench/eng_bench
script=$root/bench/scripts/playthrough.lumo
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

# One run: $1 names it, $2 the processors (a taskset list), the rest are extra lumo arguments.
# Leaves $out/$1.stats and $out/$1.time.
play() {
  local name=$1 cpus=$2; shift 2
  rm -rf "$out/data-$name"
  if ! taskset -c "$cpus" /usr/bin/time -f '%M %U %S' -o "$out/$name.time" "$lumo" --headless \
      --script "$script" --data "$out/data-$name" --frame-stats "$out/$name.stats" "$@" \
      >"$out/$name.log" 2>&1; then
    echo "run-all: the $name playthrough failed:" >&2
    tail -5 "$out/$name.log" >&2
    exit 1
  fi
}
figure() { awk -v k="$2" '$1 == k { print $2 }' "$out/$1.stats"; }
speed() { awk -v k=speed '$1 == k { printf "%.1fx\n", $2 }' "$out/$1.stats"; }
# A screen's median and p99 in run $1 ("- -" when the run has no such screen).
screen() { awk -v s="$2" 'table && $1 == s { print $3, $4; found = 1 } $1 == "scene" { table = 1 } END { if (!found) print "- -" }' "$out/$1.stats"; }
mb() { awk '{ print int($1 / 1024) }' "$out/$1.time"; }
# Processor milliseconds (user + system, all threads) per second of game time of run $1.
cpu_per_game() { awk -v g="$(figure "$1" game_s)" '{ printf "%.1f\n", ($2 + $3) * 1000 / g }' "$out/$1.time"; }
# Microseconds of eng_bench benchmark $2 (real time), from CSV file $1.
bench_us() {
  awk -F, -v n="\"$2\"" '$1 == n { t = $3; if ($5 == "ms") t *= 1000; if ($5 == "ns") t /= 1000; print t }' "$1"
}
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

ok() { awk -v v="$1" -v g="$2" -v d="$3" 'BEGIN { if (v == "-" || v == "") print "-"; else print (d == "<" ? v <= g : v >= g) ? "yes" : "NO" }'; }
# $1 over $2, as "N.Nx" ("-" when either is missing).
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (a == "-" || b == "-" || a == "" || b == "" || b == 0) print "-"; else printf "%.2fx\n", a / b }'; }
num() { awk -v a="$1" -v b="$2" 'BEGIN { if (a == "-" || b == "-" || b == 0) print "-"; else printf "%.2f\n", a / b }'; }
# How our software renderer's $2 compares with another's $1 (both times: larger is slower).
faster() { awk -v a="$1" -v b="$2" 'BEGIN { if (a == "-" || b == "-" || a == 0 || b == 0) print "-"; else if (a >= b) printf "ours %.2fx faster\n", a / b; else printf "ours %.2fx slower\n", b / a }'; }
row() { printf '%-46s %14s %-36s %10s %4s\n' "$@"; }

# The processors this run may use, and the first 1, 2 and all of them.
mapfile -t allowed < <(taskset -pc $$ | sed 's/.*: //' | tr ',' '\n' |
  awk -F- '{ if (NF == 2) for (i = $1; i <= $2; ++i) print i; else print $1 }')
all=${#allowed[@]}
cpu_list() { local IFS=,; echo "${allowed[*]:0:$1}"; }
sets=(1 2 "$all")
[ "$all" -le 2 ] && sets=(1 "$all")
[ "$all" -le 1 ] && sets=(1)

play nodraw "$(cpu_list "$all")"
for p in "${sets[@]}"; do
  play "draw$p" "$(cpu_list "$p")" --draw --renderer software
  play "one$p" "$(cpu_list "$p")" --draw --renderer software --draw-threads 1
  threads=$(( p < 8 ? p : 8 ))
  taskset -c "$(cpu_list "$p")" "$bench" --benchmark_min_time=0.2 --benchmark_format=csv \
    --benchmark_filter="BM_FrameBlendSse2Bands/($threads|1)/" >"$out/blend$p.csv" 2>/dev/null
done
# SDL's triangles and ours, each drawing every frame whole on one thread: the drawing itself.
play sdl "$(cpu_list 1)" --draw --renderer sdl
play whole "$(cpu_list 1)" --draw --renderer software --redraw whole --draw-threads 1
[ $run_gl = 1 ] && play gl "$(cpu_list "$all")" --draw --renderer gl

# Start-up alone: a one-frame drawn script, five times; the first frame's end counted from the
# moment before exec (bash's clock, no process between) and from main().
printf 'frames 1\n' >"$out/one.lumo"
for i in 1 2 3 4 5; do
  rm -rf "$out/data-one"
  bash -c 'echo "$EPOCHREALTIME" >"$1/exec$2"; exec "$0" --headless --draw --script "$1/one.lumo" --data "$1/data-one" --frame-stats "$1/start$2.stats"' \
    "$lumo" "$out" "$i" >/dev/null 2>&1
  awk -v t0="$(cat "$out/exec$i")" '$1 == "first_frame_unix_s" { printf "%.2f\n", ($2 - t0) * 1000 }' "$out/start$i.stats" >>"$out/from_exec"
  awk '$1 == "first_frame_ms" { print $2 }' "$out/start$i.stats" >>"$out/from_main"
done
for i in 1 2 3 4 5; do
  bash -c 'echo "$EPOCHREALTIME" >"$0"; exec /bin/true' "$out/true$i"
  awk -v t0="$(cat "$out/true$i")" -v t1="$EPOCHREALTIME" 'BEGIN { printf "%.2f\n", (t1 - t0) * 1000 }' >>"$out/true_exec"
done
# The window idling, 10 s a screen: as it draws by default, and through OpenGL.
if [ $run_window = 1 ]; then
  "$root/$build/bench/window_idle" --seconds 10 >"$out/window" 2>/dev/null
  "$root/$build/bench/window_idle" --seconds 10 --renderer gl >"$out/window-gl" 2>/dev/null
fi
# Percent of a core and backend of the window on screen $2, from file $1: "P % (BACKEND)".
idle() { awk -v s="$2" '$2 == s { printf "%s %% (%s)\n", $4, $3 }' "$out/$1" 2>/dev/null; }
idle_pct() { awk -v s="$2" '$2 == s { print $4 }' "$out/$1" 2>/dev/null; }
first_exec=$(median <"$out/from_exec")
true_exec=$(median <"$out/true_exec")
first_main=$(median <"$out/from_main")

"$bench" --benchmark_filter='BM_Frame(Memset|Memcpy|BlendSse2)$|BM_SceneBuildTeardown' \
  --benchmark_min_time=0.2 --benchmark_format=csv >"$out/bench.csv" 2>/dev/null
clear_us=$(bench_us "$out/bench.csv" BM_FrameMemset)
copy_us=$(bench_us "$out/bench.csv" BM_FrameMemcpy)
blend_us=$(bench_us "$out/bench.csv" BM_FrameBlendSse2)
build20k=$(awk "BEGIN { printf \"%.1f\", $(bench_us "$out/bench.csv" BM_SceneBuildTeardown/20000/iterations:1) / 1000 }")
build200k=$(awk "BEGIN { printf \"%.1f\", $(bench_us "$out/bench.csv" BM_SceneBuildTeardown/200000/iterations:1) / 1000 }")

# The heaviest screen: the highest median among the screens with 60 frames or more of the run on
# one thread (on all processors: the least disturbed by other work on the machine).
read -r heavy _ < <(awk 'table && $1 != "all" && $2 >= 60 { print $1, $3 } $1 == "scene" { table = 1 }' \
  "$out/one$all.stats" | sort -k2,2n | tail -1)

echo
echo "Playthrough: $(figure "draw$all" game_s) s of game time at 1024 x 680 (screen $heavy is the heaviest),"
echo "on processors ${allowed[*]} (${all} in all). Yardsticks measured now: one frame costs"
printf '%.0f us to clear (memset), %.0f us to copy (memcpy), %.0f us to alpha-blend (SSE2).\n' \
  "$clear_us" "$copy_us" "$blend_us"
echo "Wall times share the machine with whatever else runs; processor times are steadier."
echo
row figure measured "beside" goal met
for p in "${sets[@]}"; do
  threads=$(( p < 8 ? p : 8 ))
  band_us=$(bench_us "$out/blend$p.csv" "BM_FrameBlendSse2Bands/$threads/real_time")
  one_band_us=$(bench_us "$out/blend$p.csv" "BM_FrameBlendSse2Bands/1/real_time")
  read -r med p99 < <(screen "draw$p" "$heavy")
  read -r one_med one_p99 < <(screen "one$p" "$heavy")
  echo "-- on $p processor$([ "$p" = 1 ] || echo s) (default threads: $threads; one thread beside it)"
  row "  speed, drawn (game / wall)" "$(speed "draw$p")" "one thread $(speed "one$p")" ">= 60x" "$(ok "$(figure "draw$p" speed)" 60 '>')"
  row "  ... against one thread's speed" "$(ratio "$(figure "draw$p" speed)" "$(figure "one$p" speed)")" "" ">= 1x" "$(ok "$(num "$(figure "draw$p" speed)" "$(figure "one$p" speed)")" 1 '>')"
  row "  processor ms per game second" "$(cpu_per_game "draw$p")" "one thread $(cpu_per_game "one$p")" "" ""
  row "  ... against one thread's" "$(ratio "$(cpu_per_game "draw$p")" "$(cpu_per_game "one$p")")" "" "<= 1.25x" "$(ok "$(num "$(cpu_per_game "draw$p")" "$(cpu_per_game "one$p")")" 1.25 '<')"
  row "  screen $heavy median" "$med us" "$(ratio "$med" "$band_us") blends on $threads thread(s)" "<= 1.5x" "$(ok "$(num "$med" "$band_us")" 1.5 '<')"
  row "  screen $heavy p99" "$p99 us" "$(ratio "$p99" "$band_us") blends on $threads thread(s)" "" ""
  row "  screen $heavy median, one thread" "$one_med us" "$(ratio "$one_med" "$one_band_us") one-thread blends" "<= 2.5x" "$(ok "$(num "$one_med" "$one_band_us")" 2.5 '<')"
done
echo "-- the rest"
row "speed, not drawn" "$(speed nodraw)" "$(cpu_per_game nodraw) processor ms / game s" ">= 1000x" "$(ok "$(figure nodraw speed)" 1000 '>')"
row "SDL's triangles, whole frames, one thread" "$(speed sdl)" "$(cpu_per_game sdl) processor ms / game s" "" ""
row "  ours, whole frames, one thread" "$(speed whole)" "$(faster "$(figure sdl wall_s)" "$(figure whole wall_s)")" "" ""
row "  ours as shipped ($all processors)" "$(speed "draw$all")" "$(faster "$(figure sdl wall_s)" "$(figure "draw$all" wall_s)")" "" ""
read -r sdl_med _ < <(screen sdl "$heavy")
read -r whole_med _ < <(screen whole "$heavy")
row "  screen $heavy median: SDL / ours whole" "$sdl_med / $whole_med us" "$(faster "$sdl_med" "$whole_med")" "" ""
if [ $run_gl = 1 ]; then
  read -r gl_med _ < <(screen gl "$heavy")
  row "GL path (glFinish), $all processors" "$(speed gl)" "$(faster "$(figure gl wall_s)" "$(figure "draw$all" wall_s)")" "" ""
  row "  screen $heavy median" "$gl_med us" "$(faster "$gl_med" "$(screen "draw$all" "$heavy" | cut -d' ' -f1)")" "" ""
fi
row "first drawn frame from exec (median of 5)" "$first_exec ms" "/bin/true: $true_exec ms exec to exit" "<= 12 ms" "$(ok "$first_exec" 12 '<')"
row "first drawn frame from main() (median of 5)" "$first_main ms" "" "<= 15 ms" "$(ok "$first_main" 15 '<')"
if [ $run_window = 1 ]; then
  row "window idling on Home, processor" "$(idle window home)" "OpenGL: $(idle window-gl home)" "<= 10 %" "$(ok "$(idle_pct window home)" 10 '<')"
  row "window idling on the stage show" "$(idle window stage-show)" "OpenGL: $(idle window-gl stage-show)" "<= 30 %" "$(ok "$(idle_pct window stage-show)" 30 '<')"
fi
row "peak resident memory, drawn" "$(mb "draw$all") MB" "SDL's $(ratio "$(mb sdl)" "$(mb "draw$all")")" "<= 80 MB" "$(ok "$(mb "draw$all")" 80 '<')"
row "peak resident memory, not drawn" "$(mb nodraw) MB" "" "" ""
row "20,000 nodes built and torn down" "$build20k ms" "" "" ""
row "200,000 nodes built and torn down" "$build200k ms" "$(ratio "$build200k" "$build20k") the 20,000" "<= 12x" "$(ok "$(num "$build200k" "$build20k")" 12 '<')"
echo
echo "Frame times per screen, drawn by the software renderer on $all processors (step + draw,"
echo "microseconds; N+minigame: a mini-game over N):"
awk 'table { print } $1 == "scene" { print; table = 1 }' "$out/draw$all.stats" | column -t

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

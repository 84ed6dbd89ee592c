#!/usr/bin/env bash
# Installs every Debian package that building, running and testing need.
# Idempotent: when everything is present it only checks and exits; `apt-get update` runs only
# when a package is missing. Needs root (or sudo) only in that case. The package manager's own
# output goes to build/install-deps.log; the terminal gets one line per step.
# --web also installs the browser edition's toolchain and builds its libraries once
# (scripts/web-deps.sh, docs/web.md); the desktop build never needs it.
set -euo pipefail
web=0
if [ "${1:-}" = --web ]; then web=1; fi

packages=(
  build-essential cmake ninja-build pkg-config clang-format
  libsdl2-dev libsdl2-image-dev libsdl2-ttf-dev libsdl2-mixer-dev
  libbox2d-dev libsqlite3-dev nlohmann-json3-dev libtinyxml2-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  fonts-dejavu-core
  librsvg2-dev libcairo2-dev  # the placeholder generator draws its SVG drawings with them
  libpng-dev  # and writes its PNGs unfiltered, which the game decodes fast
  libwebp-dev  # the decoding test writes WebPs (the browser edition's pictures) with it
  libgl1 libegl1 libegl-mesa0 libgl1-mesa-dri  # headless OpenGL: Mesa's llvmpipe through EGL
  # The sound generator: sox synthesises and shapes, lame encodes, ffmpeg's EBU R128 meter
  # measures loudness; abc2midi and fluidsynth play notation with a General MIDI soundfont;
  # espeak-ng lends voices; aubio-tools' note tracker checks the music's tune in the tests.
  sox lame ffmpeg abcmidi fluidsynth timgm6mb-soundfont espeak-ng aubio-tools
  tesseract-ocr tesseract-ocr-eng  # a test reads the demo's pictures for text that should not be there
  time  # bench/run-all.sh reads peak memory with /usr/bin/time
  clang libclang-rt-dev
  openjdk-17-jdk-headless  # jni.h, javac and java for the JNI layer's test with a real JVM
  libzip-dev  # lumo --assets FILE.zip reads the assets packed as an APK holds them
  strace      # which shows, in a test, that no asset is then read from disk
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  if ((web)); then exec bash "$(dirname "$0")/web-deps.sh"; fi
  exit 0
fi

sudo=""
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null 2>&1; then
    echo "install-deps: ${#missing[@]} Debian packages are missing and this is neither root nor has sudo; run 'bash scripts/install-deps.sh' as root once (su -c 'bash scripts/install-deps.sh'), then this again" >&2
    exit 1
  fi
  sudo="sudo"
fi
log_dir="$(cd "$(dirname "$0")/.." && pwd)/build"
mkdir -p "$log_dir"
log="$log_dir/install-deps.log"
: > "$log"
# One line per step; on a failure the end of the log says why.
step() {
  local what="$1"
  shift
  echo "install-deps: $what"
  if ! "$@" >>"$log" 2>&1; then
    echo "install-deps: failed: $what; the last lines of $log:" >&2
    tail -n 15 "$log" >&2
    exit 1
  fi
}
export DEBIAN_FRONTEND=noninteractive
step "updating the package lists" $sudo apt-get update
step "installing ${#missing[@]} packages: ${missing[*]}" \
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
echo "install-deps: done (the package manager's log: $log)"
if ((web)); then exec bash "$(dirname "$0")/web-deps.sh"; fi

#!/usr/bin/env bash
# Installs every Debian package that building, running and testing need.
# Idempotent: when everything is present it only checks and exits; `apt-get update` runs only
# when a package is missing. Needs root (or sudo) only in that case.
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
  libgl1 libegl1 libegl-mesa0 libgl1-mesa-dri  # headless OpenGL: Mesa's llvmpipe through EGL
  sox lame
  clang libclang-rt-dev
  openjdk-17-jdk-headless  # jni.h, javac and java for the JNI layer's test with a real JVM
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

echo "install-deps: installing ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
if ((web)); then exec bash "$(dirname "$0")/web-deps.sh"; fi

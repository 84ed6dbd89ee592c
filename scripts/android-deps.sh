#!/usr/bin/env bash
# The Android edition's libraries: fetches the Debian sources of the libraries the game links
# (through the same fetch-and-cache steps as scripts/web-deps.sh, which this script runs from
# there) and builds them with the Android NDK once per ABI into a cache folder outside the clone
# ($LUMO_ANDROID_CACHE, default ~/.cache/lumo-android; each ABI's prefix in ABI/prefix, where
# the android-* presets and the Gradle build look). A library is rebuilt only when its Debian
# version, the NDK or its own build steps change.
# usage: scripts/android-deps.sh [ABI...]   (default: arm64-v8a armeabi-v7a x86_64)
# Needs ANDROID_NDK_HOME (an NDK r26 or later); root (or sudo) only to enable source lines.
set -euo pipefail

root="${LUMO_ANDROID_CACHE:-$HOME/.cache/lumo-android}"
jobs="${LUMO_ANDROID_JOBS:-$(nproc)}"
here="$(cd "$(dirname "$0")" && pwd)"
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
api=24

fail() {
  echo "android-deps: $*" >&2
  exit 1
}

ndk="${ANDROID_NDK_HOME:-${ANDROID_NDK_ROOT:-}}"
[ -n "$ndk" ] && [ -f "$ndk/build/cmake/android.toolchain.cmake" ] ||
  fail "no Android NDK; set ANDROID_NDK_HOME (docs/android.md)"
ndk_version="$(sed -n 's/^Pkg.Revision *= *//p' "$ndk/source.properties" 2>/dev/null)"
command -v ninja > /dev/null || fail "ninja is missing (scripts/install-deps.sh installs it)"

# The fetch-and-cache steps of the browser edition, as they stand there: the source lines,
# src_version, fetch, up_to_date, built and lib (their stamps name the compiler through
# $emcc_version, here the NDK's revision), and the build steps of the libraries built the same
# way for both (FreeType, SDL2_image, SDL2_ttf, SDL2_mixer, Box2D, tinyxml2) under the cmake_lib
# below.
shared_blocks() { awk '/^# >>> shared/ {on = 1; next} /^# <<< shared/ {on = 0} on' "$here/web-deps.sh"; }
cache="$root"
eval "$(shared_blocks)"
emcc_version="ndk-$ndk_version"

# cmake_lib NAME SUBDIR ARGS...: configures, builds and installs a CMake project for $abi.
cmake_lib() {
  local name="$1" sub="$2"; shift 2
  local build="$cache/build/$name"
  rm -rf "$build"
  echo "android-deps: $abi: building $name"
  cmake -S "$srcdir/$sub" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$ndk/build/cmake/android.toolchain.cmake" -DANDROID_ABI="$abi" \
    -DANDROID_PLATFORM="android-$api" -DANDROID_STL=c++_static \
    -DCMAKE_SHARED_LINKER_FLAGS="-Wl,-z,max-page-size=16384" \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_PREFIX_PATH="$prefix" \
    -DCMAKE_FIND_ROOT_PATH="$prefix" -DBUILD_SHARED_LIBS=OFF "$@" > "$build.log" 2>&1 &&
    cmake --build "$build" -j "$jobs" >> "$build.log" 2>&1 &&
    cmake --install "$build" >> "$build.log" 2>&1 || { tail -30 "$build.log"; fail "$abi: building $name failed (see $build.log)"; }
}

build_libsdl2() {
  # Shared: SDL's activity loads libSDL2.so, whose JNI_OnLoad binds its Java side.
  cmake_lib libsdl2 . -DSDL_SHARED=ON -DSDL_STATIC=OFF -DSDL_TEST=OFF
}
build_libpng1.6() {  # the name of its Debian source package
  cmake_lib libpng1.6 . -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF
}
build_sqlite3() {
  # The amalgamation, made on the build machine with tclsh, compiled by the NDK's clang. The
  # system's libsqlite.so is no part of the NDK's stable API.
  local build="$cache/build/sqlite3" host_tag clang
  host_tag="$(ls "$ndk/toolchains/llvm/prebuilt" | head -1)"
  case "$abi" in
    arm64-v8a) clang=aarch64-linux-android ;;
    armeabi-v7a) clang=armv7a-linux-androideabi ;;
    x86_64) clang=x86_64-linux-android ;;
    *) fail "unknown ABI $abi" ;;
  esac
  clang="$ndk/toolchains/llvm/prebuilt/$host_tag/bin/$clang$api-clang"
  rm -rf "$build" && mkdir -p "$build"
  echo "android-deps: $abi: building sqlite3"
  {
    (cd "$build" && "$srcdir/configure" --disable-tcl --disable-readline > configure.log 2>&1 &&
      make sqlite3.c > make.log 2>&1) &&
      "$clang" -O2 -fPIC -c "$build/sqlite3.c" -o "$build/sqlite3.o" -DSQLITE_OMIT_LOAD_EXTENSION &&
      "$ndk/toolchains/llvm/prebuilt/$host_tag/bin/llvm-ar" rcs "$prefix/lib/libsqlite3.a" "$build/sqlite3.o" &&
      cp "$build/sqlite3.h" "$build/sqlite3ext.h" "$prefix/include/"
  } || fail "$abi: building sqlite3 failed (see $build/*.log)"
}

libs=(libsdl2 libpng1.6 freetype libsdl2-image libsdl2-ttf libsdl2-mixer box2d tinyxml2 sqlite3)
# Every source first: a source that cannot be fetched stops here, before anything builds.
mkdir -p "$root/src"
for name in "${libs[@]}"; do fetch "$name"; done

abis=("$@")
[ ${#abis[@]} -gt 0 ] || abis=(arm64-v8a armeabi-v7a x86_64)
for abi in "${abis[@]}"; do
  # Each ABI has its own builds, stamps and prefix; the unpacked sources are shared.
  cache="$root/$abi"
  prefix="$cache/prefix"
  mkdir -p "$cache/build" "$prefix/include" "$prefix/lib"
  ln -sfn "$root/src" "$cache/src"
  # SDL2 first: its companions find it in the prefix.
  for name in "${libs[@]}"; do lib "$name"; done
  # nlohmann-json is header-only: the machine's Debian headers serve every ABI.
  mkdir -p "$prefix/share/cmake"
  cp -r /usr/include/nlohmann "$prefix/include/"
  cp -r /usr/share/cmake/nlohmann_json "$prefix/share/cmake/"
  echo "android-deps: $abi: libraries ready in $prefix"
done

#!/usr/bin/env bash
# The browser edition's toolchain and libraries: installs Debian's emscripten (and chromium, which
# the browser test drives), fetches the Debian sources of the libraries the game links and builds
# them once with emscripten into a cache folder outside the clone ($LUMO_WEB_CACHE, default
# ~/.cache/lumo-web). A library is rebuilt only when its Debian version, emcc or its own build
# steps change.
# Prints one line per step (the package manager's own output goes to $LUMO_WEB_CACHE/apt.log) and
# the prefix the web preset uses. Needs root (or sudo) when something must be installed.
set -euo pipefail

cache="${LUMO_WEB_CACHE:-$HOME/.cache/lumo-web}"
prefix="$cache/prefix"
jobs="${LUMO_WEB_JOBS:-$(nproc)}"
here="$(cd "$(dirname "$0")" && pwd)"
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive

fail() {
  echo "web-deps: $*" >&2
  echo "web-deps: the web build stops here; the desktop build does not need any of this." >&2
  exit 1
}

mkdir -p "$cache"
apt_log="$cache/apt.log"
# apt_step STEP ARGS...: one line for the step, the package manager's output into its log.
apt_step() {
  local what="$1"
  shift
  echo "web-deps: $what"
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get "$@" >> "$apt_log" 2>&1 ||
    { tail -n 15 "$apt_log" >&2; fail "failed: $what (see $apt_log)"; }
}

# ---- toolchain --------------------------------------------------------------------------------
# brotli, webp, fonttools and zopfli make the page small: pre-compressed files, WebP pictures, the
# label font cut to the glyphs the game draws and the icons packed again (zopflipng);
# python3-numpy measures each picture's difference
# from its PNG (Debian's python3, which the web preset's packaging step runs).
tools=(emscripten chromium dpkg-dev tcl nlohmann-json3-dev brotli webp fonttools zopfli
  python3-numpy)
missing=()
for p in "${tools[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  apt_step "updating the package lists" update
  apt_step "installing ${missing[*]}" install -y --no-install-recommends "${missing[@]}"
fi
# emcc's JavaScript tools look for their node modules there.
export NODE_PATH=/usr/share/nodejs

# ---- source lines -----------------------------------------------------------------------------
# >>> shared with android-deps.sh, which runs this block and the functions below as they stand
# apt-get source needs deb-src lines: add them for the archives the machine already uses.
src_list=/etc/apt/sources.list.d/lumo-web-src.sources
if ! grep -rqs '^Types:.*deb-src\|^deb-src ' /etc/apt/sources.list /etc/apt/sources.list.d/; then
  echo "web-deps: enabling source lines for the archives in use"
  tmp="$(mktemp)"
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -e "$f" ] || continue
    # Debian's own archives only (not third-party ones whose sources may not exist).
    awk 'BEGIN{RS=""; ORS="\n\n"} /URIs:[^\n]*debian/ {sub(/Types: deb/, "Types: deb-src"); print}' "$f" >> "$tmp"
  done
  if [ -f /etc/apt/sources.list ]; then
    grep -E '^deb [^#]*debian' /etc/apt/sources.list | sed 's/^deb /deb-src /' > "$tmp.list" || true
    [ -s "$tmp.list" ] && $sudo cp "$tmp.list" /etc/apt/sources.list.d/lumo-web-src.list
    rm -f "$tmp.list"
  fi
  [ -s "$tmp" ] && $sudo cp "$tmp" "$src_list"
  rm -f "$tmp"
  apt_step "updating the package lists with the source lines" update
fi
# <<< shared

# ---- libraries --------------------------------------------------------------------------------
mkdir -p "$cache/src" "$cache/build" "$prefix/include" "$prefix/lib"
emcc_version="$(emcc -dumpversion 2>/dev/null)" || fail "emcc does not run"

# >>> shared with android-deps.sh (which has its own cmake_lib)
# The Debian source version apt would fetch for a source package.
src_version() {
  apt-cache showsrc "$1" 2>/dev/null | awk '/^Version:/ {print $2; exit}'
}

# fetch NAME: unpacks the Debian source of NAME into $cache/src/NAME-VERSION; sets $srcdir.
fetch() {
  local name="$1" version
  version="$(src_version "$name")"
  [ -n "$version" ] || fail "no Debian source for $name (are the source lines reachable?)"
  srcdir=""
  local dir="$cache/src/$name-$version"
  if [ ! -f "$dir/.unpacked" ]; then
    rm -rf "$dir" && mkdir -p "$dir"
    echo "web-deps: fetching the source of $name $version"
    (cd "$dir" && apt-get source -qq --only-source "$name=$version" > fetch.log 2>&1) ||
      fail "cannot fetch the source of $name $version (see $dir/fetch.log)"
    touch "$dir/.unpacked"
  fi
  srcdir="$(find "$dir" -mindepth 1 -maxdepth 1 -type d | head -1)"
  # The stamp: the Debian version, the compiler and the library's own build steps.
  stamp_value="$version emcc-$emcc_version $(declare -f "build_${name//-/_}" | sha1sum | cut -c1-12)"
}

# up_to_date NAME: true when NAME was built from the same version with this script.
up_to_date() { [ -f "$cache/stamp-$1" ] && [ "$(cat "$cache/stamp-$1")" = "$stamp_value" ]; }
built() { echo "$stamp_value" > "$cache/stamp-$1"; }

# cmake_lib NAME SUBDIR ARGS...: configures, builds and installs a CMake project with emcmake.
cmake_lib() {
  local name="$1" sub="$2"; shift 2
  local build="$cache/build/$name"
  rm -rf "$build"
  echo "web-deps: building $name"
  local size=()
  for_size "$name" &&
    size=("-DCMAKE_C_FLAGS_RELEASE=-Os -DNDEBUG" "-DCMAKE_CXX_FLAGS_RELEASE=-Os -DNDEBUG")
  emcmake cmake -S "$srcdir/$sub" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release "${size[@]}" \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_PREFIX_PATH="$prefix" \
    -DCMAKE_FIND_ROOT_PATH="$prefix" -DBUILD_SHARED_LIBS=OFF "$@" > "$build.log" 2>&1 &&
    cmake --build "$build" -j "$jobs" >> "$build.log" 2>&1 &&
    cmake --install "$build" >> "$build.log" 2>&1 || { tail -30 "$build.log"; fail "building $name failed (see $build.log)"; }
}

lib() {  # lib NAME: fetches NAME and builds it unless its stamp matches
  fetch "$1"
  up_to_date "$1" && return 0
  "build_${1//-/_}"
  built "$1"
}
# <<< shared

# Built for size, as the game's code is: the libraries whose code runs at loading or now and then
# (fonts, pictures, sounds, layouts); SDL2 and Box2D, whose code runs in every frame, and SQLite
# (its own step) as they are. The stage show's frame times four times throttled are the same,
# the wasm 28 KB smaller on the wire. The flag is part of their stamps, so that a cache built
# without it builds them again.
for_size() {
  case "${1//_/-}" in freetype | libwebp | libsdl2-image | libsdl2-ttf | libsdl2-mixer | tinyxml2 | box2d) ;;
  *) return 1 ;; esac
}
lib() {
  fetch "$1"
  if for_size "$1"; then stamp_value+=" -Os"; fi
  up_to_date "$1" && return 0
  "build_${1//-/_}"
  built "$1"
}

build_libsdl2() {
  # SDL's own iconv (UTF-8, UTF-16/32, Latin-1: all SDL converts) rather than the C library's,
  # whose tables for East Asian code pages are 120 KB of the wasm; and no joysticks, game
  # controllers, haptics or sensors, which the game never opens.
  cmake_lib libsdl2 . -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL_PTHREADS=OFF \
    -DSDL_SYSTEM_ICONV=OFF -DSDL_JOYSTICK=OFF -DSDL_HAPTIC=OFF -DSDL_HIDAPI=OFF -DSDL_SENSOR=OFF
}
# >>> shared with android-deps.sh: the same steps under its cmake_lib
build_freetype() {
  cmake_lib freetype . -DFT_DISABLE_ZLIB=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON \
    -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON
}
build_libwebp() {
  # The decoder only: the page's pictures are WebP.
  cmake_lib libwebp . -DWEBP_BUILD_ANIM_UTILS=OFF -DWEBP_BUILD_CWEBP=OFF \
    -DWEBP_BUILD_DWEBP=OFF -DWEBP_BUILD_GIF2WEBP=OFF -DWEBP_BUILD_IMG2WEBP=OFF \
    -DWEBP_BUILD_VWEBP=OFF -DWEBP_BUILD_WEBPINFO=OFF -DWEBP_BUILD_WEBPMUX=OFF \
    -DWEBP_BUILD_EXTRAS=OFF -DWEBP_USE_THREAD=OFF -DWEBP_ENABLE_SIMD=OFF
}
build_libsdl2_image() {
  # The bundled decoders (PNG and JPEG read, PNG write) and WebP through libwebp, for the page's
  # pictures; no other format is used.
  cmake_lib libsdl2_image . -DSDL2IMAGE_SAMPLES=OFF -DSDL2IMAGE_DEPS_SHARED=OFF \
    -DSDL2IMAGE_BACKEND_STB=ON -DSDL2IMAGE_PNG=ON -DSDL2IMAGE_JPG=ON -DSDL2IMAGE_AVIF=OFF \
    -DSDL2IMAGE_JXL=OFF -DSDL2IMAGE_TIF=OFF -DSDL2IMAGE_WEBP=ON -DSDL2IMAGE_BMP=OFF \
    -DSDL2IMAGE_GIF=OFF -DSDL2IMAGE_LBM=OFF -DSDL2IMAGE_PCX=OFF -DSDL2IMAGE_PNM=OFF \
    -DSDL2IMAGE_QOI=OFF -DSDL2IMAGE_SVG=OFF -DSDL2IMAGE_TGA=OFF -DSDL2IMAGE_XCF=OFF \
    -DSDL2IMAGE_XPM=OFF -DSDL2IMAGE_XV=OFF
}
build_libsdl2_ttf() {
  cmake_lib libsdl2_ttf . -DSDL2TTF_SAMPLES=OFF -DSDL2TTF_VENDORED=OFF -DSDL2TTF_HARFBUZZ=OFF
}
build_libsdl2_mixer() {
  # WAV is built in; MP3 through the bundled decoder.
  cmake_lib libsdl2_mixer . -DSDL2MIXER_SAMPLES=OFF -DSDL2MIXER_DEPS_SHARED=OFF \
    -DSDL2MIXER_MP3=ON -DSDL2MIXER_MP3_DRMP3=ON -DSDL2MIXER_MP3_MPG123=OFF \
    -DSDL2MIXER_OPUS=OFF -DSDL2MIXER_FLAC=OFF -DSDL2MIXER_MOD=OFF -DSDL2MIXER_MIDI=OFF \
    -DSDL2MIXER_VORBIS=OFF -DSDL2MIXER_WAVPACK=OFF -DSDL2MIXER_CMD=OFF
}
build_box2d() {
  cmake_lib box2d . -DBOX2D_BUILD_UNIT_TESTS=OFF -DBOX2D_BUILD_TESTBED=OFF -DBOX2D_BUILD_DOCS=OFF
}
build_tinyxml2() {
  cmake_lib tinyxml2 . -Dtinyxml2_BUILD_TESTING=OFF
}
# <<< shared
# The browser edition's FreeType has only the modules its one TrueType font needs (its driver,
# the sfnt tables and glyph names, the auto-hinter, as the cut font has no hinting of its own,
# and the anti-aliased renderer): the other formats' drivers were a sixth of the wasm. Without
# hinting instructions in the font the bytecode interpreter never runs, and without compressed
# fonts neither do the gzip and LZW readers. Android keeps the shared step with every module,
# for the system's fonts.
build_freetype() {
  sed -i -E 's@^#define (TT_CONFIG_OPTION_BYTECODE_INTERPRETER|FT_CONFIG_OPTION_USE_ZLIB|FT_CONFIG_OPTION_USE_LZW|TT_CONFIG_OPTION_BDF)$@/* & */@' \
    "$srcdir/include/freetype/config/ftoption.h"
  cat > "$srcdir/include/freetype/config/ftmodule.h" <<'EOF'
FT_USE_MODULE( FT_Module_Class, autofit_module_class )
FT_USE_MODULE( FT_Driver_ClassRec, tt_driver_class )
FT_USE_MODULE( FT_Module_Class, psnames_module_class )
FT_USE_MODULE( FT_Module_Class, sfnt_module_class )
FT_USE_MODULE( FT_Renderer_Class, ft_smooth_renderer_class )
EOF
  cmake_lib freetype . -DFT_DISABLE_ZLIB=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON \
    -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON
}
# The browser edition's pictures are WebP (the package step makes every PNG one) and the icons
# PNG: no JPEG anywhere, so neither SDL_image's JPEG loader and writer nor stb's JPEG decoder
# (which SDL_image's stb loader builds in beside PNG's) is linked. Android keeps the shared step,
# with JPEG.
build_libsdl2_image() {
  sed -i -E 's@^#define STBI_ONLY_JPEG$@/* & */@' "$srcdir/IMG_stb.c"
  cmake_lib libsdl2_image . -DSDL2IMAGE_SAMPLES=OFF -DSDL2IMAGE_DEPS_SHARED=OFF \
    -DSDL2IMAGE_BACKEND_STB=ON -DSDL2IMAGE_PNG=ON -DSDL2IMAGE_JPG=OFF -DSDL2IMAGE_AVIF=OFF \
    -DSDL2IMAGE_JXL=OFF -DSDL2IMAGE_TIF=OFF -DSDL2IMAGE_WEBP=ON -DSDL2IMAGE_BMP=OFF \
    -DSDL2IMAGE_GIF=OFF -DSDL2IMAGE_LBM=OFF -DSDL2IMAGE_PCX=OFF -DSDL2IMAGE_PNM=OFF \
    -DSDL2IMAGE_QOI=OFF -DSDL2IMAGE_SVG=OFF -DSDL2IMAGE_TGA=OFF -DSDL2IMAGE_XCF=OFF \
    -DSDL2IMAGE_XPM=OFF -DSDL2IMAGE_XV=OFF
}
build_sqlite3() {
  # The amalgamation is made from the source tree with tclsh, then compiled as one file, for
  # size: the settings store's few statements are not where the frame time goes. The browser's
  # file system has no shared memory for WAL: without WAL the store's journal mode request keeps
  # the rollback journal, whose commits are just as atomic. Left out too: what the store never
  # asks for (the JSON functions, deprecated calls, shared cache, progress callbacks, column
  # declared types, memory statistics).
  local build="$cache/build/sqlite3"
  rm -rf "$build" && mkdir -p "$build"
  echo "web-deps: building sqlite3"
  {
    (cd "$build" && "$srcdir/configure" --disable-tcl --disable-readline > configure.log 2>&1 &&
      make sqlite3.c > make.log 2>&1) &&
      emcc -Os -c "$build/sqlite3.c" -o "$build/sqlite3.o" -DSQLITE_OMIT_WAL -DSQLITE_THREADSAFE=0 \
        -DSQLITE_OMIT_LOAD_EXTENSION -DSQLITE_DISABLE_LFS -DSQLITE_OMIT_JSON \
        -DSQLITE_OMIT_DEPRECATED -DSQLITE_OMIT_SHARED_CACHE -DSQLITE_OMIT_PROGRESS_CALLBACK \
        -DSQLITE_OMIT_DECLTYPE -DSQLITE_DEFAULT_MEMSTATUS=0 &&
      emar rcs "$prefix/lib/libsqlite3.a" "$build/sqlite3.o" &&
      cp "$build/sqlite3.h" "$build/sqlite3ext.h" "$prefix/include/"
  } || fail "building sqlite3 failed (see $build/*.log)"
}

# Every source first, one after the other: a source that cannot be fetched stops here, before
# anything builds.
for name in libsdl2 freetype libwebp libsdl2-image libsdl2-ttf libsdl2-mixer box2d tinyxml2 sqlite3; do
  fetch "$name"
done

# SDL2's configure checks take most of the time, one after the other: the libraries that do not
# need it build beside it, and its three companions beside each other once it is in.
pids=()
background() { lib "$1" & pids+=($!); }
finish() {  # waits for the background builds; their own lines say what failed
  local failed=0
  for pid in "${pids[@]}"; do wait "$pid" || failed=1; done
  pids=()
  ((failed == 0)) || exit 1
}
background freetype
background libwebp
background box2d
background tinyxml2
background sqlite3
lib libsdl2
finish
background libsdl2-image
background libsdl2-ttf
background libsdl2-mixer
finish

# nlohmann-json is header-only: its Debian headers and CMake files serve both builds.
mkdir -p "$prefix/share/cmake"
cp -r /usr/include/nlohmann "$prefix/include/"
cp -r /usr/share/cmake/nlohmann_json "$prefix/share/cmake/"

# From npm into the cache: the browser test's driver, playwright-core (no browser download; it
# drives the Debian chromium installed above), and the server scripts/web.sh serves the page with,
# http-server, which sends the pre-compressed files (Debian's own package misses a module).
for module in playwright-core@1 http-server@14; do
  [ -d "$cache/node/node_modules/${module%@*}" ] && continue
  command -v npm > /dev/null || apt_step "installing npm" install -y --no-install-recommends npm
  echo "web-deps: installing ${module%@*}"
  npm install --prefix "$cache/node" --no-audit --no-fund "$module" >> "$cache/npm.log" 2>&1 ||
    fail "cannot install ${module%@*} (see $cache/npm.log)"
done

echo "web-deps: libraries ready in $prefix"

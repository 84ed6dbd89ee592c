#!/usr/bin/env bash
# The android-* presets: without an NDK the configure stops at once with one line saying so;
# with one (here a stand-in of the NDK's toolchain file over the machine's compilers) it
# configures the game's shared library and what it links, and no program, tool, test or
# benchmark. Usage: android_configure_test.sh SOURCE_DIR WORK_DIR
set -euo pipefail
src=$1 work=$2
fail() { echo "android_configure_test: $*" >&2; exit 1; }
rm -rf "$work" && mkdir -p "$work"
cd "$src"

for preset in android-arm64 android-armv7 android-x86_64; do
  if env -u ANDROID_NDK_HOME -u ANDROID_NDK_ROOT cmake --preset "$preset" -B "$work/$preset" \
    > "$work/$preset.log" 2>&1; then
    fail "$preset configured without an NDK"
  fi
  [ "$(grep -c 'Android NDK' "$work/$preset.log")" = 1 ] || fail "$preset: not one line naming the NDK: $(cat "$work/$preset.log")"
  [ "$(grep -c 'CMake Error' "$work/$preset.log")" = 1 ] || fail "$preset: errors beyond the missing NDK: $(cat "$work/$preset.log")"
done

ANDROID_NDK_HOME="$src/tests/android/standin-ndk" cmake --preset android-arm64 -B "$work/standin" \
  > "$work/standin.log" 2>&1 || fail "the stand-in NDK does not configure: $(tail -20 "$work/standin.log")"
cmake --build "$work/standin" --target help | sed -n 's/^\([a-z_0-9]*\): phony$/\1/p' |
  grep -v -e '^all$' -e '_cache$' | sort > "$work/targets.txt"
printf '%s\n' eng lumo lumo_game_entry lumo_host lumo_jni lumo_window | sort > "$work/expected.txt"
diff -u "$work/expected.txt" "$work/targets.txt" || fail "the Android build has other targets (above)"
echo "android_configure_test: no NDK refused in one line; with one only the game's library and its parts"

#!/usr/bin/env bash
# The game played from one zip archive of its assets, as an APK holds them: the headless demo
# draws the same pictures, byte for byte, as from the folders, and strace shows that no file
# of the resource root or the placeholders (nor any name the archive holds) is touched on disk.
# A truncated archive gives one line naming it and the game goes on with placeholders.
# Usage: assets_archive_test.sh LUMO SOURCE_DIR GENERATED_DIR WORK_DIR
set -euo pipefail
lumo=$1 src=$2 generated=$3 work=$4
rm -rf "$work"
mkdir -p "$work/disk" "$work/zip"
fail() { echo "assets_archive_test: $*" >&2; exit 1; }
command -v strace > /dev/null || fail "strace is missing (scripts/install-deps.sh installs it)"

bash "$src/scripts/pack-assets.sh" "$work/assets.zip" "$generated" > /dev/null
(cd "$work/disk" && "$lumo" --headless --script "$src/scripts/demo.lumo" --data data > log.txt 2>&1) ||
  fail "the run from the folders failed: $(tail -3 "$work/disk/log.txt")"
# LeakSanitizer cannot run under ptrace: a sanitizer build checks its leaks in the other runs.
(cd "$work/zip" && ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
  strace -f -qq -e trace=%file -o ../files.strace "$lumo" --headless --assets ../assets.zip --script "$src/scripts/demo.lumo" --data data > log.txt 2>&1) ||
  fail "the run from the archive failed: $(tail -3 "$work/zip/log.txt")"

# The same pictures, and the same log.
(cd "$work/disk" && ls -- *.png) > "$work/disk.list"
(cd "$work/zip" && ls -- *.png) > "$work/zip.list"
[ -s "$work/disk.list" ] || fail "the demo took no pictures"
diff -u "$work/disk.list" "$work/zip.list" || fail "the two runs took different pictures"
while read -r picture; do
  cmp -s "$work/disk/$picture" "$work/zip/$picture" || fail "$picture differs between the runs"
done < "$work/disk.list"
diff -u "$work/disk/log.txt" "$work/zip/log.txt" || fail "the two runs logged differently"

# No file system call names the asset folders or a file the archive holds.
paths="$work/paths.txt"
grep -o '"[^"]*"' "$work/files.strace" | tr -d '"' | sort -u > "$paths"
grep -q 'assets.zip$' "$paths" || fail "strace saw no file calls (the archive itself is not among them)"
if grep -F -e "$src/assets" -e "$generated" "$paths"; then fail "asset folders touched on disk (above)"; fi
cmake -E tar tf "$work/assets.zip" | grep -v '/$' | sed 's|^|/|' | sort -u > "$work/entries.txt"
if awk 'NR == FNR { entry[$0] = 1; next }
        { p = "/" $0; for (i = 1; i <= length(p); i++)
            if (substr(p, i, 1) == "/" && (substr(p, i) in entry)) { print; found = 1; break } }
        END { exit !found }' "$work/entries.txt" "$paths"; then
  fail "files the archive holds were looked for on disk (above)"
fi

# A truncated archive: one line naming it, placeholders, and the session still ends well.
head -c 100000 "$work/assets.zip" > "$work/truncated.zip"
printf 'wait 3\nscreenshot cut.png\n' > "$work/cut.lumo"
(cd "$work" && "$lumo" --headless --assets truncated.zip --script cut.lumo --data data-cut > cut.log 2>&1) ||
  fail "the run from a truncated archive failed: $(tail -3 "$work/cut.log")"
[ "$(grep -c 'truncated.zip' "$work/cut.log")" = 1 ] || fail "not one line naming the truncated archive: $(cat "$work/cut.log")"
[ -s "$work/cut.png" ] || fail "the run from a truncated archive drew nothing"
echo "assets_archive_test: $(wc -l < "$work/disk.list") pictures the same, no asset read from disk"

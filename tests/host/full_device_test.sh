#!/bin/sh
# Every file a headless run writes, aimed at a device with no room left (a tiny tmpfs, filled):
# the run exits 1 with one line naming the file and the reason, and no file is left under that
# name, empty or in part. Mounting needs root and a kernel that lets it: otherwise the test is
# skipped (exit 77); CI runs it as root. Usage: full_device_test.sh LUMO WORK_DIR
set -u
lumo=$1
work=$2
full=$work/full
rm -rf "$work"
mkdir -p "$full"
if [ "$(id -u)" -ne 0 ] || ! mount -t tmpfs -o size=256k tmpfs "$full" 2>/dev/null; then
    echo "cannot mount a small tmpfs here (needs root); skipped"
    exit 77
fi
trap 'umount "$full"' EXIT
# Filled to the last block.
dd if=/dev/zero of="$full/filler" bs=4k 2>/dev/null
failed=0
for out in "screenshot $full/shot.png" "contact-sheet $full/sheet.png" "dump $full/tree.json"; do
    file=${out#* }
    printf 'frames 2\nscreenshot %s/ok.png\n%s\nframes 1\n' "$work" "$out" >"$work/s.lumo"
    "$lumo" --headless --script "$work/s.lumo" --data "$work/data" 2>"$work/err.txt"
    rc=$?
    if [ $rc -ne 1 ] || [ -e "$file" ] || ! grep -q "$file.*No space left on device" "$work/err.txt"; then
        echo "$out: exit $rc (expected 1), file left: $([ -e "$file" ] && echo yes || echo no)"
        cat "$work/err.txt"
        failed=1
    fi
done
# Frame statistics are written as the script ends; making (and removing) an empty file at the
# start still works on a full device, so the start check passes and the end must fail cleanly.
printf 'frames 2\n' >"$work/s.lumo"
"$lumo" --headless --script "$work/s.lumo" --data "$work/data" --frame-stats "$full/stats.txt" \
    2>"$work/err.txt"
rc=$?
if [ $rc -ne 1 ] || [ -e "$full/stats.txt" ]; then
    echo "--frame-stats: exit $rc (expected 1), file left: $([ -e "$full/stats.txt" ] && echo yes || echo no)"
    cat "$work/err.txt"
    failed=1
fi
# The trace is a stream, written as the run goes (so a killed run keeps it): a line it cannot
# write is said once and the run exits 1.
"$lumo" --headless --script "$work/s.lumo" --data "$work/data" --trace "$full/trace.jsonl" \
    2>"$work/err.txt"
rc=$?
if [ $rc -ne 1 ] || ! grep -q "trace: cannot write to $full/trace.jsonl" "$work/err.txt"; then
    echo "--trace: exit $rc (expected 1)"
    cat "$work/err.txt"
    failed=1
fi
[ $failed -eq 0 ] && echo "every output to a full device failed cleanly"
exit $failed

#!/bin/sh
# A headless run that draws (it has a GL context, and SDL would catch the signal for a quit event
# the headless loop never reads) ends within a frame of SIGTERM or SIGINT, with exit code
# 128 + the signal and a line saying so. Usage: stop_signal_test.sh LUMO WORK_DIR
set -u
lumo=$1
work=$2
rm -rf "$work"
mkdir -p "$work"
printf 'wait 3000\n' >"$work/long.lumo"

# Polls the shell test "$1" every 0.1 s; after 60 s (generous: a frame takes milliseconds) says
# "$2", kills the run and fails.
within_a_minute() {
    tries=0
    while ! eval "$1"; do
        tries=$((tries + 1))
        if [ $tries -gt 600 ]; then
            echo "$2"
            kill -9 $pid
            exit 1
        fi
        sleep 0.1
    done
}

for sig in TERM INT; do
    case $sig in
    TERM) want=143 ;;
    INT) want=130 ;;
    esac
    trace="$work/trace-$sig.jsonl"
    "$lumo" --headless --draw --script "$work/long.lumo" --data "$work/data-$sig" \
        --trace "$trace" 2>"$work/err-$sig.txt" &
    pid=$!
    # The game's first trace line: the renderer and SDL are up and the frames run.
    within_a_minute '[ -s "$trace" ]' "SIG$sig: the run wrote no trace in 60 s"
    kill -$sig $pid
    within_a_minute '! kill -0 $pid 2>/dev/null' "SIG$sig: the run goes on 60 s after the signal"
    wait $pid
    rc=$?
    if [ $rc -ne $want ]; then
        echo "SIG$sig: exit $rc, expected $want"
        cat "$work/err-$sig.txt"
        exit 1
    fi
    if ! grep -q "stopped by signal" "$work/err-$sig.txt"; then
        echo "SIG$sig: no line saying the run was stopped"
        cat "$work/err-$sig.txt"
        exit 1
    fi
done
echo "both signals ended the run"

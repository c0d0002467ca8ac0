#!/bin/sh
# Renders the main window for every device type, the message monitor, the field jobs' dialogs
# (find units, unit profile, the compare of two units, the profile editor) and the trend to
# docs/*.png, against the virtual unit. Usage: scripts/screenshots.sh [build-dir]
set -eu
build=${1:-build}
docs=$(cd "$(dirname "$0")/.." && pwd)/docs
tmp=${TMPDIR:-/tmp}
out=$(mktemp "$tmp/px550-sim-out.XXXXXX")
moving_out=$(mktemp "$tmp/px550-sim-out.XXXXXX")
sim_pid=
moving_pid=

cleanup() {
    for pid in $sim_pid $moving_pid; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    rm -f "$out" "$moving_out"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# A still position, so the pictures do not change from run to run; more units on the line for
# the picture of "Find units", two of them alike but for a few parameters for the compare.
"$build/px550-sim" --link "$tmp/px550-sim-shots-$$" --unit 0:E_Incr --unit 5:M_Sens:H2-S7 \
    --unit 17:E_SSI --unit 18:E_SSI --param 18:PPR=8192 --param 18:DIR=1 --param 18:REV=1024 \
    --param 18:UNI=1 --still --param 0:POS=123456 >"$out" &
sim_pid=$!
# A second unit whose position moves, for the picture of the graph and the list.
"$build/px550-sim" --param POS=8000 >"$moving_out" &
moving_pid=$!

port=
tries=0
while [ -z "$port" ]; do
    kill -0 "$sim_pid" 2>/dev/null || { echo "px550-sim did not start" >&2; exit 1; }
    tries=$((tries + 1))
    [ "$tries" -le 100 ] || { echo "px550-sim did not report its port" >&2; exit 1; }
    sleep 0.1
    port=$(head -n 1 "$out")
done

moving_port=
tries=0
while [ -z "$moving_port" ]; do
    tries=$((tries + 1))
    [ "$tries" -le 100 ] || { echo "px550-sim did not report its port" >&2; exit 1; }
    sleep 0.1
    moving_port=$(head -n 1 "$moving_out")
done

mkdir -p "$docs"
QT_QPA_PLATFORM=offscreen "$build/px550-screenshots" "$port" "$docs" "$moving_port"

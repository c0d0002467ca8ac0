#!/usr/bin/env bash
# Soak of `px550ctl stream`: records the virtual unit's 100 ms stream for SECONDS (default 600)
# and compares the CSV rows with the position frames the unit sent. Not a test: a figure.
set -euo pipefail
build=${1:-build}
seconds=${2:-600}
work=$(mktemp -d)
trap 'kill "$sim" 2>/dev/null || true; rm -rf "$work"' EXIT
"$build/px550-sim" --verbose --link "$work/line" --unit 3:E_Incr > "$work/sim.log" 2>/dev/null &
sim=$!
for _ in $(seq 50); do [ -e "$work/line" ] && break; sleep 0.1; done
"$build/px550ctl" --port "$work/line" --address 3 --stats \
    stream --cycle 100 --duration "$seconds" -o "$work/stream.csv"
sleep 1
rows=$(($(wc -l < "$work/stream.csv") - 1))
# Stream frames: address 03, first command byte 00.
sent=$(grep -c '^tx 7C 03 00 ' "$work/sim.log" || true)
echo "rows=$rows frames_sent=$sent lost=$((sent - rows))"

#!/bin/sh
# Starts the virtual unit and the program connected to it; stops the unit when the program
# ends. Usage: scripts/run-with-sim.sh [build-dir]
set -eu
build=${1:-build}
tmp=${TMPDIR:-/tmp}
link="$tmp/px550-sim-$$"
out=$(mktemp "$tmp/px550-sim-out.XXXXXX")
sim_pid=

cleanup() {
    if [ -n "$sim_pid" ]; then
        kill "$sim_pid" 2>/dev/null || true
        wait "$sim_pid" 2>/dev/null || true
    fi
    rm -f "$out"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

"$build/px550-sim" --link "$link" >"$out" &
sim_pid=$!

# The unit prints its port's path as the first line once the port is ready.
port=
tries=0
while [ -z "$port" ]; do
    if ! kill -0 "$sim_pid" 2>/dev/null; then
        echo "px550-sim did not start" >&2
        exit 1
    fi
    tries=$((tries + 1))
    if [ "$tries" -gt 100 ]; then
        echo "px550-sim did not report its port" >&2
        exit 1
    fi
    sleep 0.1
    port=$(head -n 1 "$out")
done

echo "virtual unit on $port"
"$build/px550" --port "$port"

#!/usr/bin/env bash
# Runs every fuzz target for a bounded time, starting from its seed corpus in
# tests/fuzz/corpus/<target>/; fails when any target finds a crash, a sanitizer report or a
# broken property. New inputs go to BUILD/fuzz-corpus/<target>/ (the seeds stay as they are),
# findings to BUILD/fuzz-artifacts/<target>/, each run's output to BUILD/fuzz-logs/<target>.log.
# Usage: scripts/run-fuzzers.sh [BUILD [SECONDS]]
set -euo pipefail
build=${1:-build-fuzz}
seconds=${2:-60}
root=$(cd "$(dirname "$0")/.." && pwd)
targets=(reply_path position_text entry_text profile frame_assembler)

# A UBSan report is a finding; leaks are checked by libFuzzer itself after each input.
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1}
export QT_QPA_PLATFORM=offscreen

failed=()
for target in "${targets[@]}"; do
    binary="$build/fuzz_$target"
    work="$build/fuzz-corpus/$target"
    artifacts="$build/fuzz-artifacts/$target"
    log="$build/fuzz-logs/$target.log"
    mkdir -p "$work" "$artifacts" "$(dirname "$log")"
    status=ok
    if ! "$binary" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
        -artifact_prefix="$artifacts/" "$work" "$root/tests/fuzz/corpus/$target" >"$log" 2>&1; then
        status=FAILED
        failed+=("$target")
    fi
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
    echo "fuzz_$target: ${runs:-?} runs, ${rate:-?} exec/s, $status"
    if [ "$status" != ok ]; then
        grep -E 'check failed|ERROR|runtime error|SUMMARY|Test unit written' "$log" | head -20 || true
        echo "  whole output: $log"
    fi
done

if [ ${#failed[@]} -gt 0 ]; then
    echo "fuzzing found problems in: ${failed[*]}" >&2
    exit 1
fi

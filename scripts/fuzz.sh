#!/usr/bin/env bash
# Builds the fuzz targets with clang's libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer
# (build-fuzz/) and runs each for SECONDS (default 60), starting from the committed corpus in
# tests/fuzz/corpus/. Leading `--target NAME` pairs (saved-state, audio-path, command-line,
# input-file) choose the targets, all by default; `--jobs N` runs N of them at once (default: one
# per core). Further arguments go to cmake's configure step. Prints per target the executions and
# their rate, the coverage at the start and the end, the corpus size and what it found. New inputs
# collect in build-fuzz/corpus/, failing ones in build-fuzz/findings/: once fixed, copy a failing
# input into the target's committed corpus as its regression input. Exits 1 when a target found
# something. Expects scripts/setup.sh to have run.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$root/build-fuzz"

targets=()
jobs=$(nproc)
while true; do
    case "${1:-}" in
        --target) targets+=("$2"); shift 2 ;;
        --jobs) jobs=$2; shift 2 ;;
        *) break ;;
    esac
done
seconds=${1:-60}
[ ${#targets[@]} -gt 0 ] || targets=(saved-state audio-path command-line input-file)

executables=()
for target in "${targets[@]}"; do
    case "$target" in
        saved-state|audio-path|command-line|input-file) executables+=("ceilora_fuzz_${target//-/_}") ;;
        *) echo "fuzz.sh: unknown target $target: choose saved-state, audio-path, command-line or input-file" >&2; exit 2 ;;
    esac
done

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCEILORA_SANITIZER=fuzzer \
      -DCMAKE_C_FLAGS_DEBUG="-O1" -DCMAKE_CXX_FLAGS_DEBUG="-O1" "${@:2}"
cmake --build "$build" --target "${executables[@]}"

# With the whole framework instrumented, libFuzzer's entropic scheduling spends most of the time
# weighing features instead of running inputs (-entropic=0 below: about five times the executions).
# The framework's known undefined behaviour is suppressed as in the test suites; anything else stops the run.
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:suppressions=$root/tests/ubsan-suppressions.txt"

# Short inputs keep the audio path and the state quick: a few blocks, one state, reach all they can.
maxLength()
{
    case "$1" in
        audio-path) echo 2048 ;;
        saved-state) echo 4096 ;;
        *) echo 8192 ;;
    esac
}

# Runs one target and leaves its summary line in its .summary file and its exit status in .status.
fuzz()
{
    local target=$1
    local corpus="$build/corpus/$target" findings="$build/findings/$target" log="$build/fuzz-$target.log"
    mkdir -p "$corpus" "$findings"
    local status=0
    "$build/tests/fuzz/ceilora_fuzz_${target//-/_}" "$corpus" "$root/tests/fuzz/corpus/$target" -max_total_time="$seconds" \
        -max_len="$(maxLength "$target")" -timeout=20 -entropic=0 -rss_limit_mb=4096 -print_final_stats=1 \
        -artifact_prefix="$findings/" >"$log" 2>&1 || status=$?

    local executions rate start end found
    executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n 1)
    start=$(grep -m 1 'INITED' "$log" | grep -o 'cov: [0-9]* ft: [0-9]*' || true)
    end=$(grep -o 'cov: [0-9]* ft: [0-9]*' "$log" | tail -n 1 || true)
    found=$(find "$findings" -type f | wc -l)
    echo "$target: ${executions:-?} executions (${rate:-?}/s), ${start:-cov: ?} at the start, ${end:-cov: ?} at the end," \
         "corpus $(find "$corpus" -type f | wc -l) files, $found findings" >"$build/fuzz-$target.summary"
    echo "$status" >"$build/fuzz-$target.status"
}

echo "== ${targets[*]}: $seconds s each, $jobs at a time"
for target in "${targets[@]}"; do
    while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n; done
    fuzz "$target" &
done
wait

failed=0
for target in "${targets[@]}"; do
    cat "$build/fuzz-$target.summary"
    if [ "$(cat "$build/fuzz-$target.status")" != 0 ]; then
        failed=1
        # The report, and the line before it: a broken property's own message.
        grep -E -B1 '^==[0-9]+== ?ERROR|^SUMMARY|runtime error' "$build/fuzz-$target.log" | grep -v '^--$' | head -n 4 || true
        echo "   see $build/fuzz-$target.log and $build/findings/$target/"
    fi
done
exit "$failed"

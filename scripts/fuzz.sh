#!/usr/bin/env bash
# Builds the fuzz targets with clang's libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer
# (build-fuzz/) and runs each for SECONDS (default 60), starting from the committed corpus in
# tests/fuzz/corpus/. Prints per target the executions, the coverage reached, the corpus size and
# what it found. New inputs collect in build-fuzz/corpus/, failing ones in build-fuzz/findings/:
# once fixed, copy a failing input into the target's committed corpus as its regression input.
# Exits 1 when a target found something. Expects scripts/setup.sh to have run.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
seconds=${1:-60}
build="$root/build-fuzz"

targets=(saved-state audio-path command-line input-file)
executables=()
for target in "${targets[@]}"; do executables+=("ceilora_fuzz_${target//-/_}"); done

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCEILORA_SANITIZER=fuzzer \
      -DCMAKE_C_FLAGS_DEBUG="-O1" -DCMAKE_CXX_FLAGS_DEBUG="-O1" "${@:2}"
cmake --build "$build" --target "${executables[@]}"

# With the whole framework instrumented, libFuzzer's entropic scheduling spends most of the time
# weighing features instead of running inputs (-entropic=0 below: about five times the executions).
# The framework's known undefined behaviour is suppressed as in the test suites; anything else stops the run.
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:suppressions=$root/tests/ubsan-suppressions.txt"

summary=()
failed=0
for target in "${targets[@]}"; do
    corpus="$build/corpus/$target" findings="$build/findings/$target" log="$build/fuzz-$target.log"
    mkdir -p "$corpus" "$findings"
    echo "== $target: $seconds s"
    status=0
    "$build/tests/fuzz/ceilora_fuzz_${target//-/_}" "$corpus" "$root/tests/fuzz/corpus/$target" -max_total_time="$seconds" \
        -max_len=8192 -timeout=20 -entropic=0 -rss_limit_mb=4096 -print_final_stats=1 -artifact_prefix="$findings/" \
        >"$log" 2>&1 || status=$?

    executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    coverage=$(grep -o 'cov: [0-9]* ft: [0-9]*' "$log" | tail -n 1)
    found=$(find "$findings" -type f | wc -l)
    summary+=("$target: ${executions:-?} executions, ${coverage:-cov: ?}, corpus $(find "$corpus" -type f | wc -l) files, $found findings")

    if [ "$status" != 0 ]; then
        failed=1
        # The report, and the line before it: a broken property's own message.
        grep -E -B1 '^==[0-9]+== ?ERROR|^SUMMARY|runtime error' "$log" | grep -v '^--$' | head -n 4 || true
        echo "   see $log and $findings/"
    fi
done

printf '%s\n' "${summary[@]}"
exit "$failed"

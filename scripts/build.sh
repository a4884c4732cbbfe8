#!/usr/bin/env bash
# Sets the machine up (scripts/setup.sh) and builds Ceilora.vst3 in build/.
# Leading `--target NAME` pairs build just those targets instead of everything; all further
# arguments go to cmake's configure step.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

targets=()
while [ "${1:-}" = --target ]; do
    targets+=(--target "$2")
    shift 2
done

bash "$root/scripts/setup.sh"
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=Release "$@"
cmake --build "$root/build" "${targets[@]}"
echo "Built $(find "$root/build" -maxdepth 4 -name Ceilora.vst3 -type d | head -n 1)"

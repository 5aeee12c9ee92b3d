#!/usr/bin/env bash
# Configures and builds into build/ (or $TARVELIN_BUILD_DIR): the given targets, or
# everything (the program, its tests, benchmarks and tools) when none is given.
#   tools/build.sh             everything
#   tools/build.sh Tarvelin    the program alone
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${TARVELIN_BUILD_DIR:-$root/build}
cmake -S "$root" -B "$build" >/dev/null
targets=()
for target in "$@"; do
    targets+=(--target "$target")
done
cmake --build "$build" --parallel "$(nproc)" "${targets[@]}"

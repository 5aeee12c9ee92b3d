#!/usr/bin/env bash
# Compares the working tree's scene shader with the one of revision REV (default HEAD):
# processor time per frame, the two drawn in turn, and how closely the pictures agree.
#   tools/bench/compare-shaders.sh [REV] [--rounds N] [--frames DIR] [--no-time] [--no-picture]
# Without DISPLAY it draws on a virtual X display of its own.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/../lib.sh"
need_display "$0" "$@"
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=${TARVELIN_BUILD_DIR:-$root/build}
rev=HEAD
if [[ $# -gt 0 && $1 != -* ]]; then
    rev=$1
    shift
fi

commit=$(git -C "$root" rev-parse --verify --quiet "$rev^{commit}") || {
    echo "compare-shaders: no revision $rev" >&2
    exit 2
}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
baseline="$work/fragment-${commit:0:7}.glsl"
candidate="$work/fragment-working-tree.glsl"
git -C "$root" show "$commit:shaders/fragment.glsl" >"$baseline"
cp "$root/shaders/fragment.glsl" "$candidate"

build_targets "$build" tarvelin-compare-shaders
"$build/bin/tarvelin-compare-shaders" "$baseline" "$candidate" "$@"

#!/usr/bin/env bash
# Renders the scene test's golden frames (tests/shaders/golden/scene-t<ITIME>.png) anew with
# tarvelin-render, each at its own size and time, after a deliberate change to the picture.
# Extra arguments are times to add a frame for, at the size of the others; the test's table
# needs a row for each new file. Builds the renderer into build/ (or $TARVELIN_BUILD_DIR)
# first, and leaves a picture of every frame before, after and their difference, to look at
# before committing. Needs an X display; without one it runs itself under xvfb-run.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/../lib.sh"
need_display "$0" "$@"
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=${TARVELIN_BUILD_DIR:-$root/build}
golden="$root/tests/shaders/golden"

build_targets "$build" tarvelin-render
render="$build/bin/tarvelin-render"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

frames=("$golden"/scene-t*.png)
size=$(identify -format '%wx%h' "${frames[0]}")
for time in "$@"; do
    frames+=("$golden/scene-t$time.png")
done

rows=()
for frame in "${frames[@]}"; do
    name=$(basename "$frame" .png)
    time=${name#scene-t}
    before="$work/$name-before.png"
    if [[ -f "$frame" ]]; then
        cp "$frame" "$before"
        frame_size=$(identify -format '%wx%h' "$frame")
    else
        frame_size=$size
    fi
    "$render" --size "$frame_size" --time "$time" --out "$frame"
    if [[ -f "$before" ]]; then
        # compare answers 1 when the pictures differ, which is what it is here for.
        compare "$before" "$frame" -compose src "$work/$name-difference.png" || true
        rows+=("$before" "$frame" "$work/$name-difference.png")
    else
        rows+=(null: "$frame" null:)
    fi
    echo "$name.png: $frame_size at time $time"
done

sheet="$build/golden-frames.png"
montage -font "$(fc-match -f '%{file}' sans)" -label '%t' "${rows[@]}" \
    -tile 3x -geometry +4+4 -background '#d0d0d0' "$sheet"
echo "Before, after and difference (changed pixels in red) side by side: $sheet"
git -C "$root" status --short -- "$golden"

#!/usr/bin/env bash
# Renders the README's still picture and animated preview into docs/ with tarvelin-render
# (built into build/ or $TARVELIN_BUILD_DIR) and ImageMagick. Needs an X display; without
# one it runs itself under xvfb-run.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/../lib.sh"
need_display "$0" "$@"
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=${TARVELIN_BUILD_DIR:-$root/build}

render="$build/bin/tarvelin-render"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$root/docs"

# The forked tongue towards the viewer, seen from afar.
"$render" --size 960x540 --time 60 --out "$root/docs/scene.png"

# About three seconds at the real pace (iTime grows by 0.5 a second, 0.04 a frame at
# 12.5 frames a second): the tongue slides out, flicks and slides back in.
frame=0
for step in $(seq 0 40); do
    time=$(awk -v s="$step" 'BEGIN { printf "%.2f", 59.0 + 0.04 * s }')
    "$render" --size 480x270 --time "$time" --out "$work/$(printf '%03d' "$frame").png"
    frame=$((frame + 1))
done
convert -delay 8 -loop 0 "$work"/*.png -layers optimize -layers optimizeTransparency "$root/docs/scene-preview.gif"

#!/usr/bin/env bash
# Renders the still picture that the program shows where OpenGL cannot draw the scene
# (render/still/scene.png, compiled into the program) with tarvelin-render, built into
# build/ or $TARVELIN_BUILD_DIR. Unfiltered: the program applies the colour filter itself.
# Needs an X display; without one it runs itself under xvfb-run.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/../lib.sh"
need_display "$0" "$@"
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=${TARVELIN_BUILD_DIR:-$root/build}

# The snake's head with its tongue out, as on the README's picture; large enough for a
# full-HD screen drawn at twice its size, small enough to add little to the program.
"$build/bin/tarvelin-render" --size 960x540 --time 60 --filter 1,1,1 --out "$root/render/still/scene.png"

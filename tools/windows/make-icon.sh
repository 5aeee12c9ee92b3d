#!/usr/bin/env bash
# Turns a picture into the application icon resources/Tarvelin.ico: one .ico
# with 256, 128, 64, 48, 32 and 16 pixel images at 32 bits per pixel (the
# 256 pixel image stored as PNG, the others as bitmaps).
#
# Usage:
#   tools/windows/make-icon.sh [--crop WxH+X+Y] [--round] INPUT.png [OUTPUT.ico]
#   tools/windows/make-icon.sh --render [OUTPUT.ico]
#
# --crop   cut this rectangle out of the input first (otherwise its centre square)
# --round  keep only a circle with a soft edge, transparent outside
# --render render a close-up of the snake's eye with the frame renderer
#          (tarvelin-render of the native build in build/, built first if
#          needed) and make the round icon from it
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
. "$root/tools/lib.sh"
crop=
round=0
render=0
args=()
while [ $# -gt 0 ]; do
    case "$1" in
        --crop) crop=$2; shift 2 ;;
        --round) round=1; shift ;;
        --render) render=1; shift ;;
        -h|--help) sed -n '2,15p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
        *) args+=("$1"); shift ;;
    esac
done

need_packages imagemagick icoutils

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if [ $render = 1 ]; then
    out=${args[0]:-$root/resources/Tarvelin.ico}
    # The eye close-up: at time 0 the head faces the camera and its right eye
    # (on the left of the picture) sits around (840, 860) of a 2560x1920 frame.
    render_size=${TARVELIN_ICON_RENDER_SIZE:-2560x1920}
    render_time=${TARVELIN_ICON_RENDER_TIME:-0}
    crop=${crop:-520x520+580+590}
    round=1
    build=${TARVELIN_BUILD_DIR:-$root/build}
    renderer=$build/bin/tarvelin-render
    [ -x "$renderer" ] || "$root/tools/build.sh"
    if [ -z "${DISPLAY:-}" ]; then
        need_packages xvfb
        start_x "$work/xvfb.log" Xvfb -screen 0 1280x1024x24 -nolisten tcp
        trap 'kill $x_pid 2>/dev/null; rm -rf "$work"' EXIT
        export DISPLAY=$x_display
    fi
    "$renderer" --size "$render_size" --time "$render_time" --filter 1,1,1 --out "$work/frame.png"
    input=$work/frame.png
else
    [ ${#args[@]} -ge 1 ] || { echo "usage: make-icon.sh [--crop G] [--round] INPUT.png [OUTPUT.ico]" >&2; exit 2; }
    input=${args[0]}
    out=${args[1]:-$root/resources/Tarvelin.ico}
fi

if [ -n "$crop" ]; then
    convert "$input" -crop "$crop" +repage "$work/square.png"
else
    convert "$input" -gravity center -crop "$(identify -format '%[fx:min(w,h)]x%[fx:min(w,h)]+0+0' "$input")" +repage "$work/square.png"
fi
convert "$work/square.png" -resize '512x512!' -alpha set "$work/big.png"

if [ $round = 1 ]; then
    # Circle of radius 250 on 512 with a 6 pixel soft edge.
    convert -size 512x512 xc:black -fill white -draw 'circle 256,256 256,6' -blur 0x3 "$work/mask.png"
    convert "$work/big.png" "$work/mask.png" -alpha off -compose CopyOpacity -composite "$work/big.png"
fi

pngs=()
for size in 128 64 48 32 16; do
    convert "$work/big.png" -filter Lanczos -resize ${size}x${size} -depth 8 "PNG32:$work/icon-$size.png"
    pngs+=("$work/icon-$size.png")
done
convert "$work/big.png" -filter Lanczos -resize 256x256 -depth 8 "PNG32:$work/icon-256.png"

icotool -c -o "$out" --raw="$work/icon-256.png" "${pngs[@]}"
icotool -l "$out"

#!/usr/bin/env bash
# How sharp the real saver's picture is at each screen size: runs tools/bench/sharpness.py on a
# virtual display of each size of its own and prints one table row per size.
#
# Usage: tools/bench/sharpness.sh [--keep DIR] [WIDTHxHEIGHT ...]   (default 1280x720 1920x1080)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
. "$root/tools/lib.sh"
build=${TARVELIN_BUILD_DIR:-$root/build}

keep=
sizes=()
while [[ $# -gt 0 ]]; do
    case "$1" in
        --keep) keep=$(realpath -m "$2"); shift 2 ;;
        -h|--help) sed -n '2,5p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
        *x*) sizes+=("$1"); shift ;;
        *) die "unknown argument $1" ;;
    esac
done
[[ ${#sizes[@]} -gt 0 ]] || sizes=(1280x720 1920x1080)

need_packages xvfb xauth xdotool xclip python3-skimage python3-scipy python3-numpy python3-pil
build_targets "$build" Tarvelin tarvelin-render

work=$(mktemp -d)
x_pid=
cleanup() {
    [[ -n $x_pid ]] && kill "$x_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

echo "| screen     | detail-SSIM | scale | frames/s |"
echo "|------------|-------------|-------|----------|"
for size in "${sizes[@]}"; do
    start_x "$work/xvfb-$size.log" Xvfb -screen 0 "${size}x24" -dpi 96 -nolisten tcp -noreset
    folder=${keep:+$keep/$size}
    result=$(DISPLAY=$x_display /usr/bin/python3 "$root/tools/bench/sharpness.py" --program "$build/bin/Tarvelin" \
        --render "$build/bin/tarvelin-render" ${folder:+--keep "$folder"} | tee "$work/$size.txt" | tail -1)
    kill "$x_pid"
    wait "$x_pid" 2>/dev/null || true
    x_pid=
    sed 's/^/  /' "$work/$size.txt" | head -n -1 >&2
    if [[ $result =~ detail-SSIM\ ([0-9.]+).*scale\ ([0-9.]+),\ ([0-9.]+)\ frames/s ]]; then
        printf '| %-10s | %11s | %5s | %8s |\n' "$size" "${BASH_REMATCH[1]}" "${BASH_REMATCH[2]}" "${BASH_REMATCH[3]}"
    else
        die "no figures for $size: $result"
    fi
done

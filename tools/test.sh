#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test on virtual displays of its own:
# Xvfb with one screen, and Xorg's dummy driver with two monitors side by side.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${TARVELIN_BUILD_DIR:-$root/build}
"$root/tools/install-deps.sh" test
"$root/tools/build.sh"

work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

free_display() {
    local n=$1
    while [[ -e /tmp/.X11-unix/X$n || -e /tmp/.X$n-lock ]]; do n=$((n + 1)); done
    echo "$n"
}

wait_for_display() {
    for _ in $(seq 100); do
        DISPLAY=":$1" xdpyinfo >/dev/null 2>&1 && return 0
        sleep 0.1
    done
    echo "display :$1 did not start" >&2
    return 1
}

single=$(free_display 90)
Xvfb ":$single" -screen 0 1280x720x24 -dpi 96 -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
pids+=($!)
wait_for_display "$single"

dual=$(free_display $((single + 1)))
cat >"$work/xorg.conf" <<'CONF'
Section "Device"
    Identifier "dummy"
    Driver "dummy"
    VideoRam 256000
EndSection
Section "Monitor"
    Identifier "monitor"
    HorizSync 5.0-1000.0
    VertRefresh 5.0-200.0
EndSection
Section "Screen"
    Identifier "screen"
    Device "dummy"
    Monitor "monitor"
    DefaultDepth 24
    SubSection "Display"
        Depth 24
        Virtual 3000 1200
    EndSubSection
EndSection
CONF
Xorg ":$dual" -noreset -config "$work/xorg.conf" -logfile "$work/xorg.log" -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
wait_for_display "$dual"
DISPLAY=":$dual" xrandr --addmode DUMMY1 1024x768
DISPLAY=":$dual" xrandr --output DUMMY0 --mode 1280x720 --pos 0x0 --output DUMMY1 --mode 1024x768 --pos 1280x0
if [[ $(DISPLAY=":$dual" xrandr --listactivemonitors | head -1) != "Monitors: 2" ]]; then
    echo "the two-monitor display did not come up" >&2
    exit 1
fi

export DISPLAY=":$single" TARVELIN_DUAL_DISPLAY=":$dual"
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
ctest --test-dir "$build" --output-on-failure

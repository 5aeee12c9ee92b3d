#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test on virtual displays of its own:
# Xvfb with one screen, and Xorg's dummy driver with two monitors side by side.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
. "$root/tools/lib.sh"
build=${TARVELIN_BUILD_DIR:-$root/build}
"$root/tools/install-deps.sh" test
"$root/tools/build.sh"

work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    # A test that CTest ended at its timeout had no chance to unmount the small disks it
    # made; whatever it left goes with the rest.
    awk -v work="$work/" 'index($2, work) == 1 { print $2 }' /proc/mounts | sort -r | xargs -r umount -l 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# One single-screen display per test that may run at a time: CTest hands them out (the
# resource file below), and each test draws on the one it was given.
parallel=${TARVELIN_TEST_JOBS:-$(nproc)}
displays=()
for ((i = 0; i < parallel; i++)); do
    start_x "$work/xvfb$i.log" Xvfb -screen 0 1280x720x24 -dpi 96 -nolisten tcp -noreset
    pids+=("$x_pid")
    displays+=("${x_display#:}")
done
single=${displays[0]}
{
    printf '{"version": {"major": 1, "minor": 0}, "local": [{"display": ['
    for i in "${!displays[@]}"; do
        ((i > 0)) && printf ', '
        printf '{"id": "%s", "slots": 1}' "${displays[$i]}"
    done
    printf ']}]}\n'
} >"$work/displays.json"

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
start_x "$work/xorg.out" Xorg -noreset -config "$work/xorg.conf" -logfile "$work/xorg.log" -nolisten tcp
pids+=("$x_pid")
dual=${x_display#:}
DISPLAY=":$dual" xrandr --addmode DUMMY1 1024x768
DISPLAY=":$dual" xrandr --output DUMMY0 --mode 1280x720 --pos 0x0 --output DUMMY1 --mode 1024x768 --pos 1280x0
if [[ $(DISPLAY=":$dual" xrandr --listactivemonitors | head -1) != "Monitors: 2" ]]; then
    die "the two-monitor display did not come up"
fi

export DISPLAY=":$single" TARVELIN_DUAL_DISPLAY=":$dual"
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
# Every temporary folder of the run lies here and goes with it, also those of a test that
# CTest ended at its timeout before it could clean up. Open as /tmp is, for the tests that
# run programs as an unprivileged user.
chmod 755 "$work"
mkdir -m 1777 "$work/tmp"
export TMPDIR="$work/tmp"
# Each test makes a home folder of its own as well; this one keeps the scripts' runs, and
# anything that slips past a test, away from the user's settings.
export XDG_CACHE_HOME="${XDG_CACHE_HOME:-$HOME/.cache}"
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config"
mkdir -p "$XDG_CONFIG_HOME"
ctest --test-dir "$build" --output-on-failure --parallel "$parallel" --resource-spec-file "$work/displays.json"

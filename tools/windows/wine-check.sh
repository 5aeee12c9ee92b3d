#!/usr/bin/env bash
# End-to-end checks of the Windows screen saver under Wine, on a virtual X
# display that this script starts and stops itself, plus checks of the
# executable's resources read back with icoutils.
#
# Usage: tools/windows/wine-check.sh [--no-build] [--shots DIR] [--only NAME...]
#
# --no-build  use build-windows/ as it is instead of running cross-build.sh
# --shots     keep the screenshots in DIR (default: a folder under the cache)
# --only      run only the named groups: resources saver preview config shaderlog
#
# TARVELIN_KEEP_WORK=1 keeps the temporary folder (logs, copies, INI files).
#
# Prints one line per check and ends with "N passed, N failed"; exits non-zero
# when a check failed.
set -uo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
here=$root/tools/windows
build=$root/build-windows
CACHE="${XDG_CACHE_HOME:-$HOME/.cache}/tarvelin"
shots=$CACHE/wine-check-shots
do_build=1
only=()
while [ $# -gt 0 ]; do
    case "$1" in
        --no-build) do_build=0; shift ;;
        --shots) shots=$(realpath -m "$2"); shift 2 ;;
        --only) shift; while [ $# -gt 0 ] && [[ "$1" != --* ]]; do only+=("$1"); shift; done ;;
        -h|--help) sed -n '2,16p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
        *) echo "wine-check.sh: unknown option $1" >&2; exit 2 ;;
    esac
done

wanted() {
    [ ${#only[@]} = 0 ] && return 0
    local g
    for g in "${only[@]}"; do [ "$g" = "$1" ] && return 0; done
    return 1
}

# --- tools --------------------------------------------------------------------
SUDO=
[ "$(id -u)" != 0 ] && SUDO=sudo
need=
for pair in Xvfb:xvfb xwininfo:x11-utils xdotool:xdotool convert:imagemagick \
            wrestool:icoutils xclip:xclip wine:wine /usr/lib/wine/wine64:wine64 python3:python3 \
            x86_64-w64-mingw32-g++:g++-mingw-w64-x86-64; do
    command -v "${pair%%:*}" >/dev/null 2>&1 || need="$need ${pair#*:}"
done
if [ -n "$need" ]; then
    echo "Installing:$need"
    $SUDO apt-get update
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y $need
fi

if [ $do_build = 1 ]; then
    "$here/cross-build.sh" --broken-shader || { echo "wine-check: cross build failed" >&2; exit 1; }
fi
scr=$build/bin/Tarvelin.scr
broken_scr=$build/broken-shader/bin/Tarvelin.scr
[ -f "$scr" ] || { echo "wine-check: $scr missing; run tools/windows/cross-build.sh" >&2; exit 1; }

host_exe=$build/preview-host.exe
if [ ! -f "$host_exe" ] || [ "$root/tests/windows/preview-host.cpp" -nt "$host_exe" ]; then
    mkdir -p "$build"
    x86_64-w64-mingw32-g++ -std=c++17 -O2 -Wall -Wextra -static \
        -o "$host_exe" "$root/tests/windows/preview-host.cpp" -lgdi32 \
        || { echo "wine-check: cannot build the preview host" >&2; exit 1; }
fi

export WINEPREFIX
WINEPREFIX=$("$here/wine-prefix.sh" | tail -n1) || { echo "wine-check: no Wine prefix" >&2; exit 1; }
export WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

# --- results --------------------------------------------------------------------
passed=0
failed=0
pass() { passed=$((passed + 1)); echo "PASS  $1"; }
fail() { failed=$((failed + 1)); echo "FAIL  $1"; }
check() { # check NAME CONDITION-COMMAND...
    local name=$1; shift
    if "$@"; then pass "$name"; else fail "$name"; fi
}

# wait_for SECONDS COMMAND...: polls COMMAND every 0.2 s until it succeeds.
wait_for() {
    local deadline=$((SECONDS + $1)); shift
    while true; do
        "$@" && return 0
        [ $SECONDS -ge $deadline ] && return 1
        sleep 0.2
    done
}

# --- virtual display and process bookkeeping ------------------------------------
work=$(mktemp -d)
mkdir -p "$shots"
started_pids=()
xvfb_pid=
cleanup() {
    local pid
    for pid in "${started_pids[@]}"; do
        kill "$pid" 2>/dev/null
    done
    wineserver -k 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    exec 3>&- 2>/dev/null
    [ -n "${TARVELIN_KEEP_WORK:-}" ] && echo "work folder kept: $work" || rm -rf "$work"
}
trap cleanup EXIT

SCREEN_W=800
SCREEN_H=600
start_display() {
    local fifo=$work/displayfd
    mkfifo "$fifo"
    Xvfb -displayfd 5 -screen 0 ${SCREEN_W}x${SCREEN_H}x24 -dpi 96 -nolisten tcp 5>"$fifo" >"$work/xvfb.log" 2>&1 &
    xvfb_pid=$!
    local number
    read -r -t 20 number <"$fifo" || { echo "wine-check: Xvfb did not start" >&2; exit 1; }
    export DISPLAY=:$number
    # Start the Wine server and its desktop process once, so that the first
    # check's timing does not include them.
    timeout 120 wine cmd /c exit 0 >/dev/null 2>&1 || { echo "wine-check: Wine does not start" >&2; exit 1; }
}

# running PID: whether a process we started is still alive.
running() { kill -0 "$1" 2>/dev/null; }

# exit_code PID SECONDS: waits at most SECONDS for PID to end and sets rc to
# its exit code, or to "running" when it did not end. (Not in a subshell:
# only this shell can collect its children's exit codes.)
exit_code() {
    local p=$1
    if wait_for "$2" bash -c "! kill -0 $p 2>/dev/null"; then
        wait "$p"
        rc=$?
    else
        rc=running
    fi
}

stop() { # stop PID: ends a process we started that outlived its check
    if running "$1"; then
        kill "$1" 2>/dev/null
        wait "$1" 2>/dev/null
    fi
}

# run_scr DIR ARGS...: runs Tarvelin.scr from DIR in the background; sets $pid.
run_scr() {
    local dir=$1; shift
    (cd "$dir" && exec wine "$dir/Tarvelin.scr" "$@") >>"$dir/wine.out" 2>&1 &
    pid=$!
    started_pids+=("$pid")
}

fresh_dir() { # fresh_dir NAME [SCR]: a folder of its own with a copy of the executable
    local dir=$work/$1
    mkdir -p "$dir"
    cp "${2:-$scr}" "$dir/Tarvelin.scr"
    echo "$dir"
}

# Visible X windows of Tarvelin.scr (Wine names the X class after the executable).
scr_windows() { xdotool search --onlyvisible --class '^Tarvelin\.scr$' 2>/dev/null; }

# geometry WINDOW: prints "WxH+X+Y" of an X window.
geometry() {
    xwininfo -id "$1" 2>/dev/null | awk '
        /Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
        /^  Width:/ {w=$NF} /^  Height:/ {h=$NF}
        END {if (w != "") printf "%sx%s+%s+%s\n", w, h, x, y}'
}

fullscreen_window() { # prints a visible Tarvelin window covering the whole screen
    local w
    for w in $(scr_windows); do
        if [ "$(geometry "$w")" = "${SCREEN_W}x${SCREEN_H}+0+0" ]; then
            echo "$w"
            return 0
        fi
    done
    return 1
}

# image_stats FILE: prints "mean_r mean_g mean_b stddev" (fractions 0..1).
image_stats() {
    convert "$1" -format '%[fx:mean.r] %[fx:mean.g] %[fx:mean.b] %[fx:standard_deviation]' info:
}

# --- resources ---------------------------------------------------------------------
check_resources() {
    echo "== resources (icoutils)"
    check "single executable is a 64-bit GUI program importing only Windows system DLLs" \
        "$here/check-exe.sh" "$scr"

    # Statically imported plugins leave their class names and keys in the file.
    local names
    names=$(strings -a "$scr" | grep -xE 'QWindowsIntegrationPlugin|QWindowsVistaStylePlugin|QWindowsVistaStyle|windowsvista' | sort -u | tr '\n' ' ')
    check "the Windows platform plugin and the Windows Vista style are linked in" \
        test "$names" = "QWindowsIntegrationPlugin QWindowsVistaStyle QWindowsVistaStylePlugin windowsvista "

    local icons=$work/icons
    mkdir -p "$icons"
    wrestool -x -t14 -o "$icons" "$scr" 2>/dev/null
    local ico
    ico=$(ls "$icons"/*.ico 2>/dev/null | head -n1)
    if [ -z "$ico" ]; then
        fail "icon group resource present"
    else
        pass "icon group resource present"
        local listing sizes
        listing=$(icotool -l "$ico")
        sizes=$(sed -n 's/.*--width=\([0-9]*\) --height=\([0-9]*\) --bit-depth=32 .*/\1x\2/p' <<<"$listing" | sort -n | tr '\n' ' ')
        check "icon has exactly 16, 32, 48, 64, 128 and 256 px images, all 32 bpp (got: $(sed -n 's/.*--width=\([0-9]*\) .*--bit-depth=\([0-9]*\).*/\1@\2/p' <<<"$listing" | tr '\n' ' '))" \
            test "$sizes" = "16x16 32x32 48x48 64x64 128x128 256x256 " -a "$(wc -l <<<"$listing")" = 6
        # Each image's own data must be 32 bpp too, at the size its entry says.
        local data
        data=$(python3 "$root/tests/windows/ico-info.py" "$ico" 2>&1)
        check "every image's data is 32 bpp (BMP) or 8-bit RGBA (PNG) at its stated size ($(tr '\n' ' ' <<<"$data"))" \
            test "$(grep -cE '^[0-9]+x[0-9]+ dir=32 data=(bmp32|png-rgba8)$' <<<"$data")" = 6 -a "$(wc -l <<<"$data")" = 6
    fi

    local version
    version=$(wrestool -x --raw -t16 "$scr" 2>/dev/null | python3 "$root/tests/windows/version-info.py" 2>&1)
    echo "$version" | sed 's/^/      /'
    local expected="FileVersion=0.0.0.0
ProductVersion=0.0.0.0"
    check "fixed file and product versions are 0.0.0.0" \
        test "$(grep -E '^(File|Product)Version=' <<<"$version")" = "$expected"
    check "ProductName is Tarvelin" grep -qx 'String:[0-9a-fA-F]*:ProductName=Tarvelin' <<<"$version"
    check "OriginalFilename is Tarvelin.scr" grep -qx 'String:[0-9a-fA-F]*:OriginalFilename=Tarvelin.scr' <<<"$version"
    check "FileVersion and ProductVersion texts are 0.0.0.0" \
        test "$(grep -cxE 'String:[0-9a-fA-F]*:(File|Product)Version=0\.0\.0\.0' <<<"$version")" = 2
    local others
    others=$(grep '^String:' <<<"$version" | grep -vE ':(ProductName|OriginalFilename|FileVersion|ProductVersion)=' | grep -v '=$')
    check "every other version text is empty${others:+ (not: $others)}" test -z "$others"
}

# --- saver mode --------------------------------------------------------------------
check_saver() {
    echo "== saver mode (/s)"
    local dir
    dir=$(fresh_dir saver)
    xdotool mousemove $((SCREEN_W / 2)) $((SCREEN_H / 2))
    run_scr "$dir" /s
    local win=
    if wait_for 30 fullscreen_window >/dev/null; then
        win=$(fullscreen_window)
        pass "/s opens a window covering the whole ${SCREEN_W}x${SCREEN_H} screen"
    else
        fail "/s opens a window covering the whole screen (windows: $(for w in $(scr_windows); do geometry "$w"; done | tr '\n' ' '))"
    fi
    if [ -n "$win" ]; then
        # The scene is drawn with the default cyan filter: no red at all, some
        # green and blue, and it moves.
        local a=$work/saver-a.png b=$work/saver-b.png stats
        drawn() { import -window root "$a" 2>/dev/null && awk '{exit !($4 > 0.02)}' <<<"$(image_stats "$a")"; }
        check "the saver draws a picture (not a plain colour)" wait_for 30 drawn
        stats=$(image_stats "$a")
        cp "$a" "$shots/saver.png"
        check "the picture has the cyan filter: no red, some green and blue ($stats)" \
            awk '{exit !($1 < 0.01 && $2 > 0.02 && $3 > 0.02)}' <<<"$stats"
        moved() { import -window root "$b" 2>/dev/null && [ "$(compare -metric AE "$a" "$b" null: 2>&1)" != 0 ]; }
        check "the picture is animated" wait_for 20 moved
        # S copies the current frame to the clipboard (Wine offers it to X as
        # image/png) and the saver keeps running.
        local clip=$work/clipboard.png
        xdotool key s
        copied() {
            # Ask for the offered formats first, as X clients do; Wine then
            # converts its bitmap to PNG on request.
            timeout 10 xclip -selection clipboard -t TARGETS -o 2>>"$work/xclip.log" | grep -qx 'image/png' &&
                timeout 10 xclip -selection clipboard -t image/png -o >"$clip" 2>>"$work/xclip.log" &&
                [ "$(identify -format '%wx%h' "$clip" 2>/dev/null)" = "${SCREEN_W}x${SCREEN_H}" ]
        }
        if wait_for 20 copied; then
            cp "$clip" "$shots/saver-clipboard.png"
            stats=$(image_stats "$clip")
            pass "S puts a ${SCREEN_W}x${SCREEN_H} image of the frame on the clipboard"
            check "the copied frame is the filtered scene ($stats)" \
                awk '{exit !($1 < 0.01 && $2 > 0.02 && $4 > 0.02)}' <<<"$stats"
        else
            fail "S puts an image of the frame on the clipboard"
        fi
        check "the saver keeps running after S" running "$pid"
        check "no Tarvelin.log is written when the shaders build" test ! -e "$dir/Tarvelin.log"
        xdotool click 1
        exit_code "$pid" 15
        check "a click ends saver mode with exit code 0 (got: $rc)" test "$rc" = 0
        check "the saver window is gone" wait_for 5 bash -c '! xdotool search --onlyvisible --class "^Tarvelin\.scr$" >/dev/null 2>&1'
    fi
    stop "$pid"

    # A key other than S ends it too.
    dir=$(fresh_dir saver-key)
    run_scr "$dir" /S
    if wait_for 30 fullscreen_window >/dev/null; then
        sleep 0.5
        xdotool key x
        exit_code "$pid" 15
        check "/S is saver mode too, and a key ends it with exit code 0 (got: $rc)" test "$rc" = 0
    else
        fail "/S opens a full-screen window"
    fi
    stop "$pid"
}

# --- preview mode --------------------------------------------------------------------
host_in=
host_out=
host_pid=
start_host() { # start_host W H: the Win32 host window program, driven over a pipe
    host_in=$work/host-in
    host_out=$work/host-out
    rm -f "$host_in" "$host_out"
    mkfifo "$host_in"
    : >"$host_out"
    wine "$host_exe" "$1" "$2" <"$host_in" >"$host_out" 2>&1 &
    host_pid=$!
    started_pids+=("$host_pid")
    exec 3>"$host_in"
    wait_for 30 grep -q '^hwnd ' "$host_out"
}
host_say() { echo "$1" >&3; }
host_child() { # asks the host for its child window; prints the answer line
    local before
    before=$(grep -c '^child ' "$host_out")
    host_say child
    wait_for 10 bash -c "[ \$(grep -c '^child ' '$host_out') -gt $before ]" || return 1
    grep '^child ' "$host_out" | tail -n1 | tr -d '\r'
}

check_preview() {
    echo "== preview mode (/p)"
    local W=200 H=150 dir hwnd
    dir=$(fresh_dir preview)
    if ! start_host $W $H; then
        fail "the preview host window starts"
        return
    fi
    hwnd=$(sed -n 's/^hwnd \([0-9]*\) .*/\1/p' "$host_out" | head -n1)
    check "the host window has a ${W}x${H} client area" grep -q "^hwnd $hwnd client $W $H" "$host_out"
    check "the host has no child window before the saver starts" test "$(host_child)" = "child none"
    run_scr "$dir" /p "$hwnd"
    child_ok() { [[ "$(host_child)" =~ ^child\ [0-9]+\ $W\ $H\ at\ 0\ 0 ]]; }
    if wait_for 30 child_ok; then
        pass "/p $hwnd: the saver becomes the host's child at (0, 0), ${W}x${H} ($(host_child))"
    else
        fail "/p $hwnd: the saver becomes the host's child at its client size (host says: $(host_child))"
    fi
    check "no frame of its own: no visible top-level Tarvelin window" test -z "$(scr_windows)"
    check "the preview keeps running while the host exists" running "$pid"
    local t0=$SECONDS
    host_say destroy
    wait_for 10 grep -q '^destroyed' "$host_out"
    exit_code "$pid" 5
    check "it ends with exit code 0 soon after the host window is destroyed (got: $rc after $((SECONDS - t0)) s)" test "$rc" = 0
    stop "$pid"
    host_say quit
    exec 3>&-
    wait_for 10 bash -c "! kill -0 $host_pid 2>/dev/null"
    stop "$host_pid"

    dir=$(fresh_dir preview-bad)
    t0=$SECONDS
    run_scr "$dir" /p 0
    exit_code "$pid" 10
    check "/p 0 (no such window) ends by itself within 10 s with exit code 0 (got: $rc after $((SECONDS - t0)) s)" test "$rc" = 0
    stop "$pid"
}

# --- configuration mode ---------------------------------------------------------------
settings_window() { xdotool search --onlyvisible --name '^Settings$' 2>/dev/null | head -n1; }

check_config() {
    echo "== configuration mode (/c)"
    local dir win
    dir=$(fresh_dir config)
    run_scr "$dir" /c
    if wait_for 30 bash -c '[ -n "$(xdotool search --onlyvisible --name "^Settings\$" 2>/dev/null)" ]'; then
        win=$(settings_window)
        pass "the Settings dialog appears ($(geometry "$win"))"
        # Let the live preview draw a few frames before the screenshot.
        local shot=$shots/settings.png stats
        painted() { import -window "$win" "$shot" 2>/dev/null && awk '{exit !($4 > 0.05)}' <<<"$(image_stats "$shot")"; }
        check "the dialog is drawn (screenshot $shot)" wait_for 20 painted
        check "no settings file is written while the dialog is open" test ! -e "$dir/Tarvelin.ini"
        xdotool key Escape
        exit_code "$pid" 15
        check "Escape ends configuration mode with exit code 0 (got: $rc)" test "$rc" = 0
        check "Tarvelin.ini beside the executable holds Color=#00ffff" \
            grep -qx 'Color=#00ffff' <(tr -d '\r' <"$dir/Tarvelin.ini" 2>/dev/null)
        sed 's/^/      /' "$dir/Tarvelin.ini" 2>/dev/null
    else
        fail "the Settings dialog appears"
    fi
    stop "$pid"

    # Every later run uses the stored colour: red filter, so no green or blue.
    dir=$(fresh_dir saver-red)
    printf '[General]\r\nColor=#ff0000\r\n' >"$dir/Tarvelin.ini"
    xdotool mousemove $((SCREEN_W / 2)) $((SCREEN_H / 2))
    run_scr "$dir" /s
    if wait_for 30 fullscreen_window >/dev/null; then
        local shot=$work/red.png
        red() { import -window root "$shot" 2>/dev/null && awk '{exit !($1 > 0.02 && $2 < 0.01 && $3 < 0.01 && $4 > 0.02)}' <<<"$(image_stats "$shot")"; }
        if wait_for 30 red; then
            pass "a stored Color=#ff0000 gives a red-only picture ($(image_stats "$shot"))"
        else
            fail "a stored Color=#ff0000 gives a red-only picture ($(image_stats "$shot" 2>/dev/null))"
        fi
        xdotool click 1
        exit_code "$pid" 15
    else
        fail "/s with a stored colour opens a full-screen window"
    fi
    stop "$pid"
}

# --- failed shader build ----------------------------------------------------------------
check_shaderlog() {
    echo "== failed shader build (Tarvelin.log)"
    if [ ! -f "$broken_scr" ]; then
        fail "broken-shader build present (run tools/windows/cross-build.sh --broken-shader)"
        return
    fi
    local dir
    dir=$(fresh_dir shaderlog "$broken_scr")
    xdotool mousemove $((SCREEN_W / 2)) $((SCREEN_H / 2))
    run_scr "$dir" /s
    check "a fragment shader that does not compile writes Tarvelin.log beside the executable" \
        wait_for 30 test -s "$dir/Tarvelin.log"
    if [ -s "$dir/Tarvelin.log" ]; then
        head -n 5 "$dir/Tarvelin.log" | sed 's/^/      /'
        check "the log is the compiler's message (mentions an error)" grep -qi 'error' "$dir/Tarvelin.log"
    fi
    check "the saver keeps running without its shader" bash -c "sleep 1; kill -0 $pid"
    if wait_for 10 fullscreen_window >/dev/null; then
        xdotool click 1
    fi
    exit_code "$pid" 15
    check "and still ends on a click with exit code 0 (got: $rc)" test "$rc" = 0
    stop "$pid"
}

wanted resources && check_resources
if wanted saver || wanted preview || wanted config || wanted shaderlog; then
    start_display
    wanted saver && check_saver
    wanted preview && check_preview
    wanted config && check_config
    wanted shaderlog && check_shaderlog
fi

echo "Screenshots: $shots"
echo "$passed passed, $failed failed"
[ $failed = 0 ]

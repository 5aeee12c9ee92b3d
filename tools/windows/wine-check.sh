#!/usr/bin/env bash
# End-to-end checks of the Windows screen saver under Wine, on a virtual X
# display that this script starts and stops itself, plus checks of the
# executable's resources read back with icoutils and of the Qt it is built on.
#
# Usage: tools/windows/wine-check.sh [--no-build] [--shots DIR] [--only NAME...]
#
# --no-build  use build-windows/ as tools/windows/cross-build.sh left it
# --shots     keep the screenshots in DIR (default: a folder under the cache)
# --only      run only the named groups: resources qt saver preview config shaderlog power
#
# TARVELIN_KEEP_WORK=1 keeps the temporary folder (logs, copies, INI files).
#
# Prints one line per check and ends with "N passed, N failed"; exits non-zero
# when a check failed.
set -uo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
. "$root/tools/lib.sh"
here=$root/tools/windows
build=$root/build-windows
shots=$TARVELIN_CACHE/wine-check-shots
do_build=1
only=()
while [[ $# -gt 0 ]]; do
    case "$1" in
        --no-build) do_build=0; shift ;;
        --shots) shots=$(realpath -m "$2"); shift 2 ;;
        --only) shift; while [[ $# -gt 0 && "$1" != --* ]]; do only+=("$1"); shift; done ;;
        -h|--help) sed -n '2,16p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
        *) die "unknown option $1" ;;
    esac
done

wanted() {
    [[ ${#only[@]} -eq 0 ]] && return 0
    local group
    for group in "${only[@]}"; do [[ $group == "$1" ]] && return 0; done
    return 1
}

need_packages xvfb x11-utils xdotool imagemagick icoutils xclip python3 patch \
    g++-mingw-w64-x86-64 binutils-mingw-w64-x86-64

if [[ $do_build == 1 ]]; then
    "$here/cross-build.sh" || die "the cross build failed"
fi
scr=$build/bin/Tarvelin.scr
broken_scr=$build/broken-shader/bin/Tarvelin.scr
[[ -f $scr ]] || die "$scr is missing; run tools/windows/cross-build.sh"

host_exe=$build/preview-host.exe
if [[ ! -f $host_exe || $root/tests/windows/preview-host.cpp -nt $host_exe ]]; then
    x86_64-w64-mingw32-g++ -std=c++17 -O2 -Wall -Wextra -static \
        -o "$host_exe" "$root/tests/windows/preview-host.cpp" -lgdi32 \
        || die "cannot build the preview host"
fi

probe_exe=$build/power-probe.exe
if [[ ! -f $probe_exe || $root/tests/windows/power-probe.cpp -nt $probe_exe ]]; then
    x86_64-w64-mingw32-g++ -std=c++17 -O2 -Wall -Wextra -static \
        -o "$probe_exe" "$root/tests/windows/power-probe.cpp" \
        || die "cannot build the power probe"
fi
. "$here/wine-check-power.sh"

WINEPREFIX=$("$here/wine-prefix.sh" | tail -n1) || die "no Wine prefix"
export WINEPREFIX WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

# --- results --------------------------------------------------------------------
passed=0
failed=0
pass() { passed=$((passed + 1)); echo "PASS  $1"; }
fail() { failed=$((failed + 1)); echo "FAIL  $1"; }
check() { # check NAME COMMAND...: passes when COMMAND succeeds
    local name=$1
    shift
    if "$@"; then pass "$name"; else fail "$name"; fi
}

# wait_for SECONDS COMMAND...: polls COMMAND every 0.2 s until it succeeds.
wait_for() {
    local deadline=$((SECONDS + $1))
    shift
    until "$@"; do
        [[ $SECONDS -ge $deadline ]] && return 1
        sleep 0.2
    done
}

# --- processes we start, and their end ---------------------------------------------
work=$(mktemp -d)
mkdir -p "$shots"
started_pids=()
xvfb_pid=
host_pid=
cleanup() {
    local pid
    for pid in "${started_pids[@]}"; do
        kill "$pid" 2>/dev/null
    done
    [[ -n $host_pid ]] && exec 3>&-
    wineserver -k 2>/dev/null
    [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null
    if [[ -n ${TARVELIN_KEEP_WORK:-} ]]; then
        echo "work folder kept: $work"
    else
        rm -rf "$work"
    fi
}
trap cleanup EXIT

SCREEN_W=800
SCREEN_H=600
start_display() {
    start_x "$work/xvfb.log" Xvfb -screen 0 "${SCREEN_W}x${SCREEN_H}x24" -dpi 96 -nolisten tcp
    xvfb_pid=$x_pid
    export DISPLAY=$x_display
    # Start the Wine server and its desktop process once, so that the first
    # check's timing does not include them.
    timeout 120 wine cmd /c exit 0 >"$work/wine-start.log" 2>&1 \
        || { cat "$work/wine-start.log" >&2; die "Wine does not start on $DISPLAY"; }
}

running() { kill -0 "$1" 2>/dev/null; }

# exit_code PID SECONDS: waits at most SECONDS for PID to end and sets rc to its
# exit code, or to "running". (Not in a subshell: only this shell can collect
# its children's exit codes.)
exit_code() {
    if wait_for "$2" bash -c "! kill -0 $1 2>/dev/null"; then
        wait "$1"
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

# run_scr NAME SCR INI ARGS...: runs a copy of SCR in a folder of its own,
# $work/NAME, with INI (a colour such as #ff0000, or empty for no settings file)
# as its stored colour. Sets $dir and $pid; Wine's messages go to $dir/wine.out.
run_scr() {
    local name=$1 exe=$2 color=$3
    shift 3
    dir=$work/$name
    mkdir -p "$dir"
    cp "$exe" "$dir/Tarvelin.scr"
    [[ -n $color ]] && printf '[General]\r\nColor=%s\r\n' "$color" >"$dir/Tarvelin.ini"
    (cd "$dir" && exec wine "$dir/Tarvelin.scr" "$@") >>"$dir/wine.out" 2>&1 &
    pid=$!
    started_pids+=("$pid")
}

# finish NAME SECONDS INPUT...: sends the xdotool INPUT (click 1, key x...) and
# checks that the run ends with exit code 0 within SECONDS.
finish() {
    local name=$1 seconds=$2
    shift 2
    xdotool "$@"
    exit_code "$pid" "$seconds"
    check "$name ends with exit code 0 (got: $rc)" test "$rc" = 0
    stop "$pid"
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
    local window
    for window in $(scr_windows); do
        if [[ $(geometry "$window") == "${SCREEN_W}x${SCREEN_H}+0+0" ]]; then
            echo "$window"
            return 0
        fi
    done
    return 1
}

# saver_run NAME SCR COLOR: starts saver mode with the pointer resting in the
# middle and waits for its full-screen window (sets $win); fails without one.
saver_run() {
    xdotool mousemove $((SCREEN_W / 2)) $((SCREEN_H / 2))
    run_scr "$1" "$2" "$3" /s
    win=
    wait_for 30 fullscreen_window >/dev/null || return 1
    win=$(fullscreen_window)
}

# image_stats FILE [CROP]: prints "mean_r mean_g mean_b stddev" (fractions 0..1)
# of the picture, or of the part CROP (WxH+X+Y) of it.
image_stats() {
    convert "$1" ${2:+-crop "$2" +repage} \
        -format '%[fx:mean.r] %[fx:mean.g] %[fx:mean.b] %[fx:standard_deviation]' info:
}

# Judges "mean_r mean_g mean_b stddev": a picture that is not one plain colour...
is_drawn() { awk '{exit !($4 > 0.02)}' <<<"$1"; }
# ...seen through the default cyan filter: no red, some green and blue...
is_cyan_scene() { awk '{exit !($1 < 0.01 && $2 > 0.02 && $3 > 0.02 && $4 > 0.02)}' <<<"$1"; }
# ...or through a red one: red only.
is_red_scene() { awk '{exit !($1 > 0.02 && $2 < 0.01 && $3 < 0.01 && $4 > 0.02)}' <<<"$1"; }

# screen_shows TEST FILE [CROP]: takes a screenshot into FILE and passes it
# (or the part CROP of it) through the judge TEST.
screen_shows() {
    import -window root "$2" 2>/dev/null && "$1" "$(image_stats "$2" "${3:-}")"
}

# offscreen_shows TEST FILE W H: saves the picture of Wine's off-screen X window
# for OpenGL in a child window of W x H into FILE and passes it through TEST.
# Wine keeps such windows in a 1x1 parent at (-1, -1).
offscreen_shows() {
    local window
    window=$(xwininfo -root -tree | awk -v size="$3x$4+0+0" 'index($0, size) && / \+-1\+-1$/ {print $1; exit}')
    [[ -n $window ]] && import -window "$window" "$2" 2>/dev/null && "$1" "$(image_stats "$2")"
}

# screen_changed BEFORE AFTER: takes a screenshot into AFTER and tells whether it
# differs from the one in BEFORE.
screen_changed() {
    import -window root "$2" 2>/dev/null && [[ $(compare -metric AE "$1" "$2" null: 2>&1) != 0 ]]
}

# window_drawn WINDOW FILE: takes a screenshot of WINDOW into FILE and tells
# whether it shows more than one plain colour.
window_drawn() { import -window "$1" "$2" 2>/dev/null && is_drawn "$(image_stats "$2")"; }

# clipboard_image FILE: saves the clipboard's PNG image into FILE when it has a
# frame of the screen's size. Asks for the offered formats first, as X clients
# do; Wine converts its bitmap to PNG on request.
clipboard_image() {
    timeout 10 xclip -selection clipboard -t TARGETS -o 2>>"$work/xclip.log" | grep -qx 'image/png' &&
        timeout 10 xclip -selection clipboard -t image/png -o >"$1" 2>>"$work/xclip.log" &&
        [[ $(identify -format '%wx%h' "$1" 2>/dev/null) == "${SCREEN_W}x${SCREEN_H}" ]]
}

# --- the Win32 host window (preview area, dialog owner) --------------------------------
host_out=
host_hwnd=
# start_host NAME W H: the host program with a client area of W x H, driven over
# a pipe on descriptor 3; sets $host_hwnd and $host_client ("WxH+X+Y" on screen).
start_host() {
    local pipe=$work/$1-host-in
    host_out=$work/$1-host-out
    mkfifo "$pipe"
    : >"$host_out"
    wine "$host_exe" "$2" "$3" <"$pipe" >"$host_out" 2>&1 &
    host_pid=$!
    started_pids+=("$host_pid")
    exec 3>"$pipe"
    wait_for 30 grep -q '^hwnd ' "$host_out" || return 1
    local line
    line=$(grep '^hwnd ' "$host_out" | head -n1 | tr -d '\r')
    host_hwnd=$(awk '{print $2}' <<<"$line")
    host_client=$(awk '{printf "%sx%s+%s+%s", $4, $5, $7, $8}' <<<"$line")
}

# host_ask COMMAND [ANSWER]: sends COMMAND and prints the host's next answer line,
# the one that starts with the word ANSWER (by default COMMAND's first word).
host_ask() {
    local word=${2:-${1%% *}} before
    before=$(grep -c "^$word\b" "$host_out")
    echo "$1" >&3
    wait_for 10 bash -c "[[ \$(grep -c '^$word\b' '$host_out') -gt $before ]]" || return 1
    grep "^$word\b" "$host_out" | tail -n1 | tr -d '\r'
}

# host_has_child W H: whether the host reports a child of W x H at (0, 0).
host_has_child() { [[ $(host_ask child) =~ ^child\ [0-9]+\ $1\ $2\ at\ 0\ 0\  ]]; }

# host_owns_window: whether the host reports a visible window that it owns.
host_owns_window() { [[ $(host_ask owned) != "owned none"* ]]; }

stop_host() {
    echo quit >&3
    exec 3>&-
    exit_code "$host_pid" 10
    stop "$host_pid"
    host_pid=
}

# field LINE NAME: the word after NAME in a host's answer line.
field() { awk -v name="$2" '{for (i = 1; i < NF; i++) if ($i == name) {print $(i + 1); exit}}' <<<"$1"; }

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

    # The toolkit loads its windows' icon by the name IDI_ICON1; Explorer shows
    # the file with the first group, which with only one is the same icon.
    local groups
    groups=$(wrestool -l -t14 "$scr" 2>&1)
    check "one icon group, named IDI_ICON1 (got: $(tr '\n' ' ' <<<"$groups"))" \
        test "$(grep -c -- '--type=14' <<<"$groups")" = 1 -a "$(grep -c -- "--name='IDI_ICON1'" <<<"$groups")" = 1

    local icons=$work/icons ico
    mkdir -p "$icons"
    wrestool -x -t14 -o "$icons" "$scr"
    ico=$(find "$icons" -name '*.ico' | head -n1)
    if [[ -z $ico ]]; then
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
    version=$(wrestool -x --raw -t16 "$scr" | python3 "$root/tests/windows/version-info.py" 2>&1)
    sed 's/^/      /' <<<"$version"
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

# --- the Qt inside -----------------------------------------------------------------
# The patches of Debian's series, in order.
series_patches() {
    sed -e 's/#.*//' "$TARVELIN_CACHE/qtbase-src/debian/patches/series" | awk 'NF {print $1}'
}

# Takes Debian's series back out, last patch first, from a copy of the files it
# touches in the source the installed Qt was built from, and prints each patch
# that does not come out cleanly: only a patch that is in the source does.
patches_not_in_source() {
    local src=$TARVELIN_CACHE/qtbase-src copy=$work/qt-series patch file
    mkdir -p "$copy"
    for patch in $(series_patches); do
        sed -n 's|^+++ [^/]*/||p' "$src/debian/patches/$patch" | cut -f1 | cut -d' ' -f1
    done | sort -u | while read -r file; do
        [[ -e $src/$file ]] && (cd "$src" && cp --parents "$file" "$copy/")
    done
    for patch in $(series_patches | tac); do
        patch -d "$copy" -p1 -R --force --silent <"$src/debian/patches/$patch" >/dev/null 2>&1 || echo "$patch"
    done
}

check_qt() {
    echo "== Qt (static, from Debian's patched source)"
    local note qt_dir cves
    note=$("$here/build-qt.sh" --source 2>&1)
    echo "      $note"
    qt_dir=$(sed -n 's/^Qt5Core_DIR:PATH=//p' "$build/CMakeCache.txt" 2>/dev/null)
    check "Tarvelin.scr is built on the cached static Qt (Qt5Core_DIR=$qt_dir)" \
        test "$qt_dir" = "$TARVELIN_CACHE/qt5-mingw-static/lib/cmake/Qt5Core"
    check "that Qt comes from Debian's source package with its patch series" \
        grep -qE '^Qt qtbase-opensource-src [^ ]+, [0-9]+ Debian patches applied$' <<<"$note"
    cves=$(series_patches | grep -cE '^CVE-')
    local missing
    missing=$(patches_not_in_source | tr '\n' ' ')
    check "all $(series_patches | wc -l) patches of the series, $cves CVE fixes among them, are in the source it was built from${missing:+ (not: $missing)}" \
        test "$cves" -gt 0 -a -z "$missing"
    check "the source has not changed since Qt was built (build-qt.sh has nothing to do)" \
        "$here/build-qt.sh" --check >/dev/null
}

# --- saver mode --------------------------------------------------------------------
check_saver() {
    echo "== saver mode (/s)"
    if saver_run saver "$scr" ""; then
        pass "/s opens a window covering the whole ${SCREEN_W}x${SCREEN_H} screen"
    else
        fail "/s opens a window covering the whole screen (windows: $(for w in $(scr_windows); do geometry "$w"; done | tr '\n' ' '))"
        stop "$pid"
        return
    fi
    local a=$work/saver-a.png b=$work/saver-b.png
    check "the saver draws the scene through the default cyan filter: no red, some green and blue" \
        wait_for 30 screen_shows is_cyan_scene "$a"
    echo "      $(image_stats "$a")"
    cp "$a" "$shots/saver.png"
    check "the picture is animated" wait_for 20 screen_changed "$a" "$b"

    # S copies the current frame to the clipboard (Wine offers it to X as
    # image/png) and the saver keeps running.
    local clip=$work/clipboard.png
    xdotool key s
    if wait_for 20 clipboard_image "$clip"; then
        cp "$clip" "$shots/saver-clipboard.png"
        pass "S puts a ${SCREEN_W}x${SCREEN_H} image of the frame on the clipboard"
        check "the copied frame is the filtered scene ($(image_stats "$clip"))" is_cyan_scene "$(image_stats "$clip")"
    else
        fail "S puts an image of the frame on the clipboard (xclip: $(tail -n1 "$work/xclip.log" 2>/dev/null))"
    fi
    check "the saver keeps running after S" running "$pid"
    check "no Tarvelin.log is written when the shaders build" test ! -e "$dir/Tarvelin.log"
    finish "a click" 15 click 1
    check "the saver window is gone" wait_for 5 bash -c '! xdotool search --onlyvisible --class "^Tarvelin\.scr$" >/dev/null 2>&1'

    if saver_run saver-key "$scr" ""; then
        sleep 0.5
        finish "/S (saver mode too) with a key other than S" 15 key x
    else
        fail "/S opens a full-screen window"
        stop "$pid"
    fi

    # Every run reads the stored colour: a red filter leaves no green or blue.
    if saver_run saver-red "$scr" "#ff0000"; then
        local shot=$work/red.png
        check "a stored Color=#ff0000 gives a red-only picture" wait_for 30 screen_shows is_red_scene "$shot"
        echo "      $(image_stats "$shot")"
        finish "the red saver on a click" 15 click 1
    else
        fail "/s with a stored colour opens a full-screen window"
        stop "$pid"
    fi
}

# --- preview mode --------------------------------------------------------------------
check_preview() {
    echo "== preview mode (/p)"
    local W=200 H=150 answer
    if ! start_host preview $W $H; then
        fail "the preview host window starts ($(tr '\n' ' ' <"$host_out"))"
        return
    fi
    check "the host window has a ${W}x${H} client area ($host_client)" test "${host_client%%+*}" = "${W}x${H}"
    check "the host has no child window before the saver starts" test "$(host_ask child)" = "child none"

    run_scr preview "$scr" "#ff0000" /p "$host_hwnd"
    check "/p $host_hwnd: the saver becomes the host's child at (0, 0), ${W}x${H}" wait_for 30 host_has_child $W $H
    answer=$(host_ask child)
    echo "      $answer"
    check "the child has the style WS_CHILD and not WS_POPUP" \
        test "$(field "$answer" ws_child) $(field "$answer" ws_popup)" = "1 0"
    check "GetParent of the child names the host" test "$(field "$answer" parent)" = "$host_hwnd"
    check "no frame of its own: no visible top-level Tarvelin window" test -z "$(scr_windows)"

    # Wine draws OpenGL in a child window into an X window of its own, kept off
    # the screen (redirected with the Composite extension), and is meant to copy
    # each finished frame into the top-level's X window. Wine 8.0 gives the GL
    # child's device context no X drawable to copy into (its trace shows
    # "SET_DRAWABLE ... drawable 0" for it), so the host's client area stays
    # black whatever the setup; the frame itself is read from that X window.
    local shot=$work/preview.png
    check "the preview draws the red-filtered scene at ${W}x${H} (in Wine's off-screen window)" \
        wait_for 30 offscreen_shows is_red_scene "$shot" $W $H
    echo "      $(image_stats "$shot" 2>/dev/null)"
    cp "$shot" "$shots/preview.png" 2>/dev/null
    echo "      (the host's client area itself: $(import -window root "$work/host.png" && image_stats "$work/host.png" "$host_client"))"

    # A child goes where its parent goes.
    answer=$(host_ask "move 300 200" moved)
    check "after the host moves (client area now at $(cut -d' ' -f2- <<<"$answer")), the child is still at (0, 0) in it" \
        host_has_child $W $H
    check "the preview keeps running while the host exists" running "$pid"

    local t0=$SECONDS
    check "the host window is destroyed" test "$(host_ask destroy destroyed)" = destroyed
    exit_code "$pid" 5
    check "the preview ends with exit code 0 soon after the host window is destroyed (got: $rc after $((SECONDS - t0)) s)" test "$rc" = 0
    stop "$pid"
    stop_host

    t0=$SECONDS
    run_scr preview-bad "$scr" "" /p 0
    exit_code "$pid" 10
    check "/p 0 (no such window) ends by itself within 10 s with exit code 0 (got: $rc after $((SECONDS - t0)) s)" test "$rc" = 0
    stop "$pid"
}

# --- configuration mode ---------------------------------------------------------------
settings_window() { xdotool search --onlyvisible --name '^Settings$' 2>/dev/null | head -n1; }
settings_shown() { [[ -n $(settings_window) ]]; }

# config_run NAME ARGUMENT: starts configuration mode and waits for the dialog
# (sets $win); fails without one.
config_run() {
    run_scr "$1" "$scr" "" "$2"
    win=
    wait_for 30 settings_shown || return 1
    win=$(settings_window)
}

# window_icon_matches WINDOW: compares the icon the X window carries (the one a
# title bar shows, _NET_WM_ICON) with the same-sized image of our .ico.
window_icon_matches() {
    python3 "$root/tests/windows/net-wm-icon.py" "$root/resources/Tarvelin.ico" < <(xprop -id "$1" -notype 32c _NET_WM_ICON 2>&1)
}

check_config() {
    echo "== configuration mode (/c)"
    if config_run config /c; then
        pass "/c: the Settings dialog appears ($(geometry "$win"))"
        # Let the live preview draw a few frames before the screenshot.
        local shot=$shots/settings.png
        check "the dialog is drawn (screenshot $shot)" wait_for 20 window_drawn "$win" "$shot"
        local icon
        icon=$(window_icon_matches "$win")
        check "the dialog's window has our icon, not the generic one ($icon)" grep -q '^match' <<<"$icon"
        check "no settings file is written while the dialog is open" test ! -e "$dir/Tarvelin.ini"
        finish "Escape in configuration mode" 15 key Escape
        check "Tarvelin.ini beside the executable holds Color=#00ffff" \
            grep -qx 'Color=#00ffff' <(tr -d '\r' <"$dir/Tarvelin.ini" 2>/dev/null)
    else
        fail "/c: the Settings dialog appears"
        stop "$pid"
    fi

    # /c:HWND, as the display settings start it: that window owns the dialog.
    local answer
    if ! start_host owner 480 360; then
        fail "the owner window starts ($(tr '\n' ' ' <"$host_out"))"
        return
    fi
    if config_run config-owned "/c:$host_hwnd"; then
        pass "/c:$host_hwnd: the Settings dialog appears ($(geometry "$win"))"
        check "the dialog is owned by the window /c: names" wait_for 10 host_owns_window
        answer=$(host_ask owned)
        echo "      $answer"
        check "the dialog lies above its owner" test "$(field "$answer" above)" = 1
        check "the owner takes no input while the dialog is open" test "$(field "$answer" host_enabled)" = 0
        local centres
        centres=$(awk '{for (i = 1; i < NF; i++) {if ($i == "frame") {dx = $(i+1) + $(i+3) / 2; dy = $(i+2) + $(i+4) / 2}
                      if ($i == "host_frame") {hx = $(i+1) + $(i+3) / 2; hy = $(i+2) + $(i+4) / 2}}
                      printf "%d %d %d %d\n", dx, dy, hx, hy}' <<<"$answer")
        check "the dialog is centred over its owner (centres: $centres)" \
            awk '{exit !(($1 - $3) ^ 2 <= 4 && ($2 - $4) ^ 2 <= 4)}' <<<"$centres"
        finish "Escape in the owned dialog" 15 key Escape
        check "the owner takes input again once the dialog is gone" \
            test "$(host_ask owned)" = "owned none host_enabled 1"
    else
        fail "/c:$host_hwnd: the Settings dialog appears"
        stop "$pid"
    fi

    # A handle that names no window changes nothing.
    if config_run config-bad "/c:12345"; then
        pass "/c:12345 (no such window): the Settings dialog appears on its own"
        check "it is not owned by the host, and the host keeps its input" \
            test "$(host_ask owned)" = "owned none host_enabled 1"
        finish "Escape in the dialog of /c:12345" 15 key Escape
    else
        fail "/c:12345: the Settings dialog appears"
        stop "$pid"
    fi
    stop_host
}

# --- failed shader build ----------------------------------------------------------------
check_shaderlog() {
    echo "== failed shader build (Tarvelin.log)"
    if [[ ! -f $broken_scr ]]; then
        fail "broken-shader build present (run tools/windows/cross-build.sh)"
        return
    fi
    xdotool mousemove $((SCREEN_W / 2)) $((SCREEN_H / 2))
    run_scr shaderlog "$broken_scr" "" /s
    check "a fragment shader that does not compile writes Tarvelin.log beside the executable" \
        wait_for 30 test -s "$dir/Tarvelin.log"
    if [[ -s $dir/Tarvelin.log ]]; then
        head -n 5 "$dir/Tarvelin.log" | sed 's/^/      /'
        check "the log is the compiler's message (mentions an error)" grep -qi 'error' "$dir/Tarvelin.log"
    fi
    check "the saver keeps running without its shader" bash -c "sleep 1; kill -0 $pid"
    wait_for 10 fullscreen_window >/dev/null
    finish "the saver without its shader, on a click," 15 click 1
}

wanted resources && check_resources
wanted qt && check_qt
if wanted saver || wanted preview || wanted config || wanted shaderlog || wanted power; then
    start_display
    wanted saver && check_saver
    wanted preview && check_preview
    wanted config && check_config
    wanted shaderlog && check_shaderlog
    wanted power && check_power
fi

echo "Screenshots: $shots"
echo "$passed passed, $failed failed"
[[ $failed -eq 0 ]]

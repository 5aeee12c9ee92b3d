# What the Wine checks share: results, the processes they start, the virtual display,
# running the executable, screenshots and the Win32 host window. Sourced by
# tools/windows/wine-check.sh before the files of the checks themselves.
#
# Expects: root, here (tools/windows), build, scr, host_exe, shots, work.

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
# note TEXT: a line under a check, e.g. what it measured or left unverified.
note() { echo "      $*"; }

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

# --- pictures ------------------------------------------------------------------------
# judge NAME ARGS...: one of the picture judges of judge.py (see there).
judge() { /usr/bin/python3 "$here/wine/judge.py" "$@"; }

# screen_shows SCENE-COLOUR FILE [CROP]: takes a screenshot into FILE and tells
# whether it (or the part CROP, WxH+X+Y, of it) shows the scene through that filter.
screen_shows() {
    import -window root "$2" 2>/dev/null && judge scene "$1" "$2" ${3:+--crop "$3"} --quiet
}

# screen_changed BEFORE AFTER: takes a screenshot into AFTER and tells whether it
# differs from the one in BEFORE.
screen_changed() {
    import -window root "$2" 2>/dev/null && [[ $(compare -metric AE "$1" "$2" null: 2>&1) != 0 ]]
}

# image_stats FILE [CROP]: prints "mean_r mean_g mean_b stddev" (fractions 0..1)
# of the picture, or of the part CROP of it, for the log.
image_stats() {
    convert "$1" ${2:+-crop "$2" +repage} \
        -format '%[fx:mean.r] %[fx:mean.g] %[fx:mean.b] %[fx:standard_deviation]' info:
}

# --- the Win32 host window (preview area, dialog owner, window finder) ----------------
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

# client_area TITLE: prints "WxH+X+Y", the screen rectangle of the client area of
# the visible top-level window with that title, as Windows itself reports it.
client_area() {
    local answer
    answer=$(host_ask "client $1") || return 1
    [[ $answer =~ ^client\ [0-9]+\ ([0-9]+)\ ([0-9]+)\ at\ (-?[0-9]+)\ (-?[0-9]+)$ ]] || return 1
    echo "${BASH_REMATCH[1]}x${BASH_REMATCH[2]}+${BASH_REMATCH[3]}+${BASH_REMATCH[4]}"
}

stop_host() {
    echo quit >&3
    exec 3>&-
    exit_code "$host_pid" 10
    stop "$host_pid"
    host_pid=
}

# field LINE NAME: the word after NAME in a host's answer line.
field() { awk -v name="$2" '{for (i = 1; i < NF; i++) if ($i == name) {print $(i + 1); exit}}' <<<"$1"; }

# Configuration mode (/c, /c:HWND) under Wine: the Settings dialog, judged on the
# pixels of its client area, and its owner. Sourced by wine-check.sh after wine/lib.sh.

settings_window() { xdotool search --onlyvisible --name '^Settings$' 2>/dev/null | head -n1; }
settings_shown() { [[ -n $(settings_window) ]]; }

# config_run NAME ARGUMENT [COLOUR]: starts configuration mode, with COLOUR as the
# stored colour when given, and waits for the dialog (sets $win); fails without one.
config_run() {
    run_scr "$1" "$scr" "${3:-}" "$2"
    win=
    wait_for 30 settings_shown || return 1
    win=$(settings_window)
}

# window_icon_matches WINDOW: compares the icon the X window carries (the one a
# title bar shows, _NET_WM_ICON) with the same-sized image of our .ico.
window_icon_matches() {
    python3 "$root/tests/windows/net-wm-icon.py" "$root/resources/Tarvelin.ico" < <(xprop -id "$1" -notype 32c _NET_WM_ICON 2>&1)
}

# settings_seen FILE COLOUR: takes a screenshot into FILE and judges the Settings
# dialog on the pixels of its client area, where Windows says that lies; the
# judge's verdict goes to $seen.
settings_seen() {
    local client
    client=$(client_area Settings) || { seen="Windows reports no client area for Settings"; return 1; }
    import -window root "$1" 2>/dev/null || { seen="no screenshot"; return 1; }
    seen="client area $client: $(judge settings "$1" --client "$client" --colour "$2")"
    [[ $seen == *": yes: "* ]]
}

# settings_check NAME COLOUR: the dialog as its user sees it, on the screen; keeps
# the screenshot as NAME.png among the shots.
settings_check() {
    local shot=$shots/$1.png
    # The preview starts coarse and draws a few frames before it is sharp.
    if wait_for 40 settings_seen "$shot" "$2"; then
        pass "on the screen, in the dialog's client area: its texts in reading order, the swatch in $2, the preview's scene through $2, OK and About... ($shot)"
        note "$seen"
        note "not read off the screen: the tune's musical notes (no letters), the link's address, the About dialog"
        return
    fi
    fail "on the screen, in the dialog's client area: texts, swatch in $2, preview, buttons ($shot)"
    note "$seen"
    case $gl_dialog_shown in
        yes) note "Wine shows the same kind of dialog (tests/windows/gl-dialog) drawn: this fault is ours" ;;
        no) note "Wine shows tests/windows/gl-dialog black too: Qt dialogs holding an OpenGL widget are not drawn under this Wine" ;;
    esac
}

# gl_dialog_seen FILE: takes a screenshot into FILE and judges the client area of
# tests/windows/gl-dialog's window on it; the verdict goes to $seen.
gl_dialog_seen() {
    local client
    client=$(client_area "GL dialog") || { seen="Windows reports no client area for GL dialog"; return 1; }
    import -window root "$1" 2>/dev/null || { seen="no screenshot"; return 1; }
    seen="client area $client: $(judge gl-dialog "$1" --client "$client")"
    [[ $seen == *": yes: "* ]]
}

# Whether Wine draws a Qt dialog holding an OpenGL widget at all: yes, no or unknown.
gl_dialog_shown=unknown
check_gl_dialog() {
    local shot=$shots/gl-dialog.png gl_pid
    (cd "$work" && exec wine "$gl_dialog_exe" gl) >>"$work/gl-dialog.out" 2>&1 &
    gl_pid=$!
    started_pids+=("$gl_pid")
    if wait_for 30 gl_dialog_seen "$shot"; then
        gl_dialog_shown=yes
        pass "Wine draws a Qt dialog holding an OpenGL widget (tests/windows/gl-dialog, $shot)"
    else
        gl_dialog_shown=no
        fail "Wine draws a Qt dialog holding an OpenGL widget (tests/windows/gl-dialog, $shot)"
    fi
    note "$seen"
    stop "$gl_pid"
}

check_config() {
    echo "== configuration mode (/c)"
    # The host finds the dialog's client area for the judge, and owns it in /c:HWND.
    if ! start_host owner 480 360; then
        fail "the host window starts ($(tr '\n' ' ' <"$host_out"))"
        return
    fi
    check_gl_dialog
    if config_run config /c; then
        pass "/c: the Settings dialog appears ($(geometry "$win"))"
        settings_check settings "#00ffff"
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

    # /c:HWND, as the display settings start it: that window owns the dialog. The
    # stored colour here is red, which the swatch and the preview must follow.
    local answer
    if config_run config-owned "/c:$host_hwnd" "#ff0000"; then
        pass "/c:$host_hwnd: the Settings dialog appears ($(geometry "$win"))"
        settings_check settings-owned "#ff0000"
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


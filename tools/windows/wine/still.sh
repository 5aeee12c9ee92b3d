# OpenGL 1.1 without shaders, as Windows offers it without a vendor's driver ("GDI Generic",
# virtual machines without 3D, many Remote Desktop sessions): Wine's OpenGL goes through the
# host's Mesa, which these settings hold to 1.1 and rid of the extensions through which Qt
# would still find shader programs and framebuffer objects. Nothing crashes, saver and
# dialog show the still picture and say why, the preview lives and ends in its host, and
# the dialog stays usable. Sourced by wine-check.sh after wine/lib.sh, wine/saver.sh and
# wine/config.sh.
#
# Wine's own Direct3D 9 draws with the host's OpenGL too, and under these settings it calls
# an OpenGL function that is not there the moment it starts. Qt asks Direct3D 9 which
# graphics card drives which screen as it places any top-level window (QTBUG-50371), so
# every Qt window, even one without any OpenGL (tests/windows/gl-dialog plain), would end in
# that fault inside Wine. On Windows, Direct3D 9 is the graphics driver's own and needs no
# OpenGL; here Wine's is turned off (d3d9=), which Qt takes as no answer.
opengl11_env=(MESA_GL_VERSION_OVERRIDE=1.1
    "MESA_EXTENSION_OVERRIDE=-GL_ARB_shader_objects -GL_ARB_vertex_shader -GL_ARB_fragment_shader -GL_ARB_shading_language_100 -GL_ARB_framebuffer_object -GL_EXT_framebuffer_object")

# run_opengl11 NAME SCR COLOUR ARGS...: run_scr with Mesa held to OpenGL 1.1.
run_opengl11() { env_run run_scr "$@"; }
# env_run COMMAND...: runs a command of these checks with Mesa held to OpenGL 1.1 and
# without Wine's Direct3D 9, for the programs it starts.
env_run() {
    local variable overrides=$WINEDLLOVERRIDES
    for variable in "${opengl11_env[@]}"; do export "${variable?}"; done
    export WINEDLLOVERRIDES="$overrides;d3d9="
    "$@"
    unset MESA_GL_VERSION_OVERRIDE MESA_EXTENSION_OVERRIDE
    export WINEDLLOVERRIDES=$overrides
}

# no_crash: the run's Wine messages hold no fault and no Program Error box.
no_crash() { ! grep -qiE 'page fault|unhandled exception|program error|backtrace' "$dir/wine.out"; }
running_without_fault() { running "$pid" && no_crash; }

# log_says_opengl11: Tarvelin.log is the one line that names what OpenGL 1.1 lacks.
log_says_opengl11() {
    grep -q '^The scene cannot be drawn here; missing: OpenGL 2\.0 (the context offers 1\.1), shader programs, framebuffer objects\. OpenGL vendor "[^"]*", renderer "[^"]*", version "1\.1[^"]*"\. Remote Desktop session: no\.$' \
        <(tr -d '\r' <"$dir/Tarvelin.log" 2>/dev/null)
}

check_still() {
    echo "== OpenGL 1.1 without shaders (MESA_GL_VERSION_OVERRIDE=1.1): the still picture"
    local upper="${SCREEN_W}x$((SCREEN_H * 3 / 4))+0+0"
    xdotool mousemove $((SCREEN_W / 2)) $((SCREEN_H / 2))
    run_opengl11 still-saver "$scr" "" /s
    win=
    if wait_for 30 fullscreen_window >/dev/null; then
        pass "/s opens a window covering the whole ${SCREEN_W}x${SCREEN_H} screen"
        local shot=$work/still-saver.png clip=$work/still-clipboard.png
        # The notice's grey letters stand at the bottom at first: the picture is judged above them.
        check "the saver shows the still through the default cyan filter" wait_for 30 screen_shows "#00ffff" "$shot" "$upper"
        note "$(image_stats "$shot" "$upper")"
        cp "$shot" "$shots/still-saver.png"
        check "Tarvelin.log names what is missing and the driver" log_says_opengl11
        note "$(tr -d '\r' <"$dir/Tarvelin.log" 2>/dev/null)"
        xdotool key s
        if wait_for 20 clipboard_image "$clip"; then
            cp "$clip" "$shots/still-saver-clipboard.png"
            check "S copies the still as shown ($(judge scene "#00ffff" "$clip" --crop "$upper"))" \
                judge scene "#00ffff" "$clip" --crop "$upper" --quiet
        else
            fail "S puts an image of the still on the clipboard (xclip: $(tail -n1 "$work/xclip.log" 2>/dev/null))"
        fi
        check "no crash: the saver keeps running, no fault in Wine's messages" running_without_fault
        finish "the still saver on a click," 15 click 1
    else
        fail "/s opens a window covering the whole screen (windows: $(for w in $(scr_windows); do geometry "$w"; done | tr '\n' ' '))"
        check "no crash" no_crash
        stop "$pid"
    fi

    # The preview is an ordinary child window here, drawn with GDI. Wine 8.0 shows nothing a
    # process draws into its child of another process's window, whichever way it draws
    # (wine/preview.sh finds the same of the OpenGL preview; a plain Win32 child filled red
    # with GDI stays unseen too), so the host's client area stays black; on Windows the
    # picture shows there. What is checked is the child, its log, that nothing crashes, and
    # its end with the host.
    local W=200 H=150
    if start_host still-preview $W $H; then
        run_opengl11 still-preview "$scr" "#ff0000" /p "$host_hwnd"
        check "/p $host_hwnd: the preview becomes the host's child at (0, 0), ${W}x${H}" wait_for 30 host_has_child $W $H
        check "the preview's Tarvelin.log names what is missing and the driver" wait_for 10 log_says_opengl11
        check "the preview keeps running in its host" bash -c "sleep 2; kill -0 $pid"
        note "(the host's client area itself: $(import -window root "$work/still-host.png" && image_stats "$work/still-host.png" "$host_client"))"
        check "no crash in the preview" no_crash
        check "the host window is destroyed" test "$(host_ask destroy destroyed)" = destroyed
        exit_code "$pid" 5
        check "the preview ends with exit code 0 once the host window is gone (got: $rc)" test "$rc" = 0
        stop "$pid"
        stop_host
    else
        fail "the preview host window starts ($(tr '\n' ' ' <"$host_out"))"
    fi

    # The dialog whole and usable; its client area is found through a host of ours.
    if start_host still-owner 480 360; then
        env_run config_run still-config /c
        if [[ -n $win ]]; then
            pass "/c: the Settings dialog appears ($(geometry "$win"))"
            settings_check still-settings "#00ffff"
            check "no crash in the dialog" no_crash
            finish "Escape in the dialog" 15 key Escape
            check "Tarvelin.ini beside the executable holds Color=#00ffff" \
                grep -qx 'Color=#00ffff' <(tr -d '\r' <"$dir/Tarvelin.ini" 2>/dev/null)
        else
            fail "/c: the Settings dialog appears"
            check "no crash" no_crash
            stop "$pid"
        fi
        stop_host
    else
        fail "the host window starts ($(tr '\n' ' ' <"$host_out"))"
    fi
}

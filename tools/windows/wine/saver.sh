# Saver mode (/s) under Wine, and the log a failed shader build leaves. Sourced by
# wine-check.sh after wine/lib.sh.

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

# clipboard_image FILE: saves the clipboard's PNG image into FILE when it has a
# frame of the screen's size. Asks for the offered formats first, as X clients
# do; Wine converts its bitmap to PNG on request.
clipboard_image() {
    timeout 10 xclip -selection clipboard -t TARGETS -o 2>>"$work/xclip.log" | grep -qx 'image/png' &&
        timeout 10 xclip -selection clipboard -t image/png -o >"$1" 2>>"$work/xclip.log" &&
        [[ $(identify -format '%wx%h' "$1" 2>/dev/null) == "${SCREEN_W}x${SCREEN_H}" ]]
}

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
        wait_for 30 screen_shows "#00ffff" "$a"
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
        check "the copied frame is the filtered scene ($(judge scene "#00ffff" "$clip"))" judge scene "#00ffff" "$clip" --quiet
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
        check "a stored Color=#ff0000 gives a red-only picture" wait_for 30 screen_shows "#ff0000" "$shot"
        echo "      $(image_stats "$shot")"
        finish "the red saver on a click" 15 click 1
    else
        fail "/s with a stored colour opens a full-screen window"
        stop "$pid"
    fi
}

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
    # The still picture stands in for the scene; its notice's grey letters are at the bottom.
    local shot=$work/shaderlog.png
    check "the saver shows the still picture through the default cyan filter instead" \
        wait_for 30 screen_shows "#00ffff" "$shot" "${SCREEN_W}x$((SCREEN_H * 3 / 4))+0+0"
    cp "$shot" "$shots/shaderlog-saver.png" 2>/dev/null
    finish "the saver without its shader, on a click," 15 click 1
}

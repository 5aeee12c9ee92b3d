# Preview mode (/p HWND) under Wine, inside the small Win32 host window of ours.
# Sourced by wine-check.sh after wine/lib.sh.

# offscreen_shows SCENE-COLOUR FILE W H: saves the picture of Wine's off-screen X
# window for OpenGL in a child window of W x H into FILE and tells whether it shows
# the scene through that filter. Wine keeps such windows in a 1x1 parent at (-1, -1).
offscreen_shows() {
    local window
    window=$(xwininfo -root -tree | awk -v size="$3x$4+0+0" 'index($0, size) && / \+-1\+-1$/ {print $1; exit}')
    [[ -n $window ]] && import -window "$window" "$2" 2>/dev/null && judge scene "$1" "$2" --quiet
}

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
        wait_for 30 offscreen_shows "#ff0000" "$shot" $W $H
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

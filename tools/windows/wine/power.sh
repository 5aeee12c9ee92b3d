# Power and priority under Wine: the saver's priority class, and its rest while the display
# is off. Wine sends no power notifications of its own, so tests/windows/power-probe.cpp
# delivers them as Windows does. Sourced by wine-check.sh after wine/lib.sh and wine/saver.sh.

probe() { wine "$probe_exe" "$@" 2>/dev/null | tr -d '\r'; }
probe_finds_saver() { [[ $(probe priority) != "no saver" && -n $(probe priority) ]]; }
# The Linux process that runs the saver under Wine: Wine 8.0 reports no processor time for
# another process (GetProcessTimes gives 0), so the saver's time is read from /proc.
saver_process() { pgrep -f 'Tarvelin\.scr' | head -n1; }
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat" 2>/dev/null; }
# cpu_share SECONDS: the saver's share of one core over that time, in percent.
cpu_share() {
    local process before after
    process=$(saver_process)
    [[ -n $process ]] || return
    before=$(cpu_ticks "$process")
    sleep "$1"
    after=$(cpu_ticks "$process")
    [[ -n $before && -n $after ]] || return
    awk -v d="$((after - before))" -v hz="$(getconf CLK_TCK)" -v s="$1" 'BEGIN {printf "%.1f\n", 100 * d / hz / s}'
}
# at_most A B / more_than A B: comparisons of decimal numbers.
at_most() { awk -v a="$1" -v b="$2" 'BEGIN {exit !(a != "" && a <= b)}'; }
more_than() { awk -v a="$1" -v b="$2" 'BEGIN {exit !(a != "" && a > b)}'; }

check_power() {
    echo "== power and priority"
    if ! saver_run power "$scr" ""; then
        fail "saver mode shows a full-screen window"
        stop "$pid"
        return
    fi
    if ! wait_for 30 probe_finds_saver; then
        fail "the saver's window for power notifications exists"
        stop "$pid"
        return
    fi
    local class seen unseen again
    class=$(probe priority)
    check "saver mode runs in the below-normal priority class (got: $class)" test "$class" = below-normal

    seen=$(cpu_share 5)
    # Resting is only seen by a measure that sees drawing.
    check "while the display is on it draws: $seen% of a core" more_than "$seen" 2
    check "the display switched off is delivered" test "$(probe display off)" = delivered
    # Give it a moment to stop the frame it may be drawing.
    sleep 1
    unseen=$(cpu_share 5)
    check "with the display off it rests: $unseen% of a core, $seen% before" \
        at_most "$unseen" 2
    check "the display switched on is delivered" test "$(probe display on)" = delivered
    again=$(cpu_share 5)
    check "with the display on again it draws: $again% of a core" more_than "$again" "$unseen"

    check "running on battery is delivered" test "$(probe source battery)" = delivered
    check "on battery it keeps drawing, and no faster: $(cpu_share 5)% of a core" running "$pid"
    finish "a click after the power notifications" 15 click 1
}

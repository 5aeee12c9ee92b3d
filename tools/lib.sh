# Shared pieces of the tools' scripts; sourced, never run.
#   . "$(dirname "${BASH_SOURCE[0]}")/lib.sh"          (from tools/)
#   . "$(dirname "${BASH_SOURCE[0]}")/../lib.sh"       (from a folder under tools/)

# Built things that outlive a checkout: the static Qt for Windows, the Wine prefix.
TARVELIN_CACHE="${XDG_CACHE_HOME:-$HOME/.cache}/tarvelin"

# For the scripts that draw: without an X display, runs the calling script again on a
# virtual one of its own. Call it as: need_display "$0" "$@"
need_display() {
    [[ -n ${DISPLAY:-} ]] || exec xvfb-run -a -s "-screen 0 1280x720x24 -nolisten tcp" "$@"
}

# build_targets BUILD TARGET...: configures the build folder BUILD for this checkout and
# builds only the given targets, quietly.
build_targets() {
    local build=$1
    shift
    cmake -S "$(dirname "${BASH_SOURCE[0]}")/.." -B "$build" >/dev/null
    cmake --build "$build" --target "$@" --parallel "$(nproc)" >/dev/null
}

die() {
    echo "${0##*/}: $*" >&2
    exit 1
}

# Runs a command as root: directly when we are root, through sudo otherwise.
as_root() {
    if [[ $(id -u) -eq 0 ]]; then
        "$@"
    else
        sudo "$@"
    fi
}

# Installs those of the given Debian packages that are not installed yet.
need_packages() {
    local package status missing=()
    for package in "$@"; do
        status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
        [[ "$status" == "install ok installed" ]] || missing+=("$package")
    done
    [[ ${#missing[@]} -eq 0 ]] && return 0
    echo "Installing: ${missing[*]}" >&2
    as_root apt-get update -qq >&2
    as_root env DEBIAN_FRONTEND=noninteractive \
        apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
}

# start_x LOG SERVER ARGS...: starts an X server (Xvfb, or Xorg with the dummy driver) on
# the first free display number and returns once it accepts clients. Sets x_display to
# ":N" and x_pid to the server's process id; the caller stops it. The server's own
# messages go to LOG, and are shown when it does not come up.
start_x() {
    local log=$1 fifo number
    shift
    fifo=$(mktemp -u "${TMPDIR:-/tmp}/tarvelin-displayfd.XXXXXX")
    mkfifo "$fifo"
    # The server writes its display number to the descriptor once it is ready.
    "$@" -displayfd 5 5>"$fifo" >"$log" 2>&1 &
    x_pid=$!
    if ! read -r -t 60 number <"$fifo"; then
        rm -f "$fifo"
        kill "$x_pid" 2>/dev/null || true
        tail -n 20 "$log" >&2
        die "$1 did not start (its messages are above)"
    fi
    rm -f "$fifo"
    x_display=:$number
}

# Shared pieces of the tools' scripts; sourced, never run.
#   . "$(dirname "${BASH_SOURCE[0]}")/lib.sh"          (from tools/)
#   . "$(dirname "${BASH_SOURCE[0]}")/../lib.sh"       (from tools/windows/)

# Built things that outlive a checkout: the static Qt for Windows, the Wine prefix.
TARVELIN_CACHE="${XDG_CACHE_HOME:-$HOME/.cache}/tarvelin"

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

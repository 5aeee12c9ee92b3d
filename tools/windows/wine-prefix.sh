#!/usr/bin/env bash
# Creates (once) the 64-bit Wine prefix that the Windows checks run in:
#   ${XDG_CACHE_HOME:-$HOME/.cache}/tarvelin/wine
# and prints its path. Without a window manager Wine stalls on SetParent and
# DestroyWindow unless its X11 driver leaves window management to Wine itself
# (Managed=N), so the prefix is set up that way.
set -euo pipefail

CACHE="${XDG_CACHE_HOME:-$HOME/.cache}/tarvelin"
export WINEPREFIX="${WINEPREFIX:-$CACHE/wine}"
export WINEARCH=win64
export WINEDEBUG=-all
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
STAMP="$WINEPREFIX/.tarvelin-ready"

if [ -f "$STAMP" ]; then
    echo "$WINEPREFIX"
    exit 0
fi

if ! command -v wine >/dev/null 2>&1 || ! command -v wineboot >/dev/null 2>&1; then
    SUDO=
    [ "$(id -u)" != 0 ] && SUDO=sudo
    $SUDO apt-get update >&2
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y wine wine64 >&2
fi

mkdir -p "$(dirname "$WINEPREFIX")"
# wineboot needs no display for creating the prefix; keep it off any real one.
DISPLAY= wineboot -i >&2
DISPLAY= wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >&2
wineserver -w
touch "$STAMP"
echo "$WINEPREFIX"

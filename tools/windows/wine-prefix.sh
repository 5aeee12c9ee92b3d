#!/usr/bin/env bash
# Creates (once) the 64-bit Wine prefix that the Windows checks run in:
#   ${XDG_CACHE_HOME:-$HOME/.cache}/tarvelin/wine
# and prints its path. Without a window manager Wine stalls on SetParent and
# DestroyWindow unless its X11 driver leaves window management to Wine itself
# (Managed=N), so the prefix is set up that way.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/../lib.sh"

export WINEPREFIX="${WINEPREFIX:-$TARVELIN_CACHE/wine}"
export WINEARCH=win64
export WINEDEBUG=-all
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
stamp=$WINEPREFIX/.tarvelin-ready

# Wine draws OpenGL in a child window (the preview) off screen and needs the X
# Composite client library for it; the rest are what its X11 driver and GDI
# load at run time, spelt out because recommended packages are not installed.
need_packages wine wine64 libgl1 libgl1-mesa-dri libxcomposite1 libxrender1 libxrandr2 \
    libxi6 libxcursor1 libxfixes3 libxinerama1 libxxf86vm1 fonts-wine

if [[ -f $stamp ]]; then
    echo "$WINEPREFIX"
    exit 0
fi

mkdir -p "$(dirname "$WINEPREFIX")"
# wineboot needs no display for creating the prefix; keep it off any real one.
DISPLAY= wineboot -i >&2
DISPLAY= wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >&2
wineserver -w
touch "$stamp"
echo "$WINEPREFIX"

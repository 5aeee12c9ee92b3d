#!/usr/bin/env bash
# Creates (once) the 64-bit Wine prefix that the Windows checks run in:
#   ${XDG_CACHE_HOME:-$HOME/.cache}/tarvelin/wine
# and prints its path. Without a window manager Wine stalls on SetParent and
# DestroyWindow unless its X11 driver leaves window management to Wine itself
# (Managed=N), so the prefix is set up that way.
#
# Dialog text: Windows draws its UI font ("MS Shell Dlg 2", Tahoma or Segoe UI)
# smoothed. Wine's own Tahoma draws 8-point text from bitmaps embedded in the font,
# in shapes that OCR reads as other words ("Built" as "Quilt"), and smooths nothing
# by default; the checks read the Settings dialog's texts off the screen, so the
# prefix draws the UI font with DejaVu Sans, smoothed in grey, as a Windows
# machine draws its own.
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
    libxi6 libxcursor1 libxfixes3 libxinerama1 libxxf86vm1 fonts-wine fonts-dejavu-core

# What the prefix is set up with; a prefix made for an older list is brought up to date.
setup_version=2
if [[ -f $stamp && $(cat "$stamp") == "$setup_version" ]]; then
    echo "$WINEPREFIX"
    exit 0
fi

mkdir -p "$(dirname "$WINEPREFIX")"
# wineboot needs no display for creating the prefix; keep it off any real one.
[[ -d $WINEPREFIX/drive_c ]] || DISPLAY= wineboot -i >&2
setting() { DISPLAY= wine reg add "$1" /v "$2" /t "$3" /d "$4" /f >&2; }
setting 'HKCU\Software\Wine\X11 Driver' Managed REG_SZ N
for face in 'MS Shell Dlg' 'MS Shell Dlg 2'; do
    setting 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontSubstitutes' "$face" REG_SZ 'DejaVu Sans'
done
setting 'HKCU\Control Panel\Desktop' FontSmoothing REG_SZ 2
setting 'HKCU\Control Panel\Desktop' FontSmoothingType REG_DWORD 1
wineserver -w
echo "$setup_version" >"$stamp"
echo "$WINEPREFIX"

#!/usr/bin/env bash
# Installs the Debian packages that building (and, with "test", testing) needs.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

packages=(build-essential cmake pkg-config qtbase5-dev qtbase5-dev-tools qtbase5-private-dev libgl1-mesa-dev libx11-dev
          libxext-dev libxfixes-dev libxi-dev libwayland-dev libwayland-bin libxkbcommon-dev
          libgl1-mesa-dri fonts-dejavu-core python3)
if [[ "${1:-}" == test ]]; then
    packages+=(xvfb xauth xserver-xorg-core xserver-xorg-video-dummy x11-xserver-utils
               x11-utils xdotool xclip mesa-utils glslang-tools imagemagick xscreensaver xscreensaver-gl
               tesseract-ocr dpkg-dev lintian
               sway xwayland grim wtype wl-clipboard qtwayland5 layer-shell-qt)
fi
need_packages "${packages[@]}"

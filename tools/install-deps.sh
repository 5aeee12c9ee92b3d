#!/usr/bin/env bash
# Installs the Debian packages that building (and, with "test", testing) needs.
set -euo pipefail

packages=(build-essential cmake qtbase5-dev qtbase5-dev-tools libgl1-mesa-dev libx11-dev libxfixes-dev
          libgl1-mesa-dri fonts-dejavu-core)
if [[ "${1:-}" == test ]]; then
    packages+=(xvfb xauth xserver-xorg-core xserver-xorg-video-dummy x11-xserver-utils
               x11-utils xdotool xclip mesa-utils glslang-tools imagemagick xscreensaver)
fi

missing=()
for package in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
    [[ "$status" == "install ok installed" ]] || missing+=("$package")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

sudo=()
[[ $(id -u) -eq 0 ]] || sudo=(sudo)
echo "Installing: ${missing[*]}"
"${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"

#!/usr/bin/env bash
# Cross-builds the Windows screen saver Tarvelin.scr on Debian 12: one static
# 64-bit executable with no DLLs beside it. Builds the static Qt it needs
# first when that is not in the cache yet (tools/windows/build-qt.sh, ~25 min).
#
# Usage: tools/windows/cross-build.sh [--broken-shader] [--build-dir DIR]
#
# Output: build-windows/bin/Tarvelin.scr (or DIR/bin/Tarvelin.scr).
# --broken-shader  builds, in addition, build-windows/broken-shader/bin/Tarvelin.scr
#                  from a copy of the sources whose fragment shader does not
#                  compile (for checking that a failed shader build writes
#                  Tarvelin.log).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
here=$root/tools/windows
build=$root/build-windows
broken=0
while [ $# -gt 0 ]; do
    case "$1" in
        --broken-shader) broken=1; shift ;;
        --build-dir) build=$(realpath -m "$2"); shift 2 ;;
        -h|--help) sed -n '2,13p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
        *) echo "cross-build.sh: unknown option $1" >&2; exit 2 ;;
    esac
done

CACHE="${XDG_CACHE_HOME:-$HOME/.cache}/tarvelin"
QT="$CACHE/qt5-mingw-static"
"$here/build-qt.sh"

SUDO=
[ "$(id -u)" != 0 ] && SUDO=sudo
missing=
for p in cmake make; do
    command -v $p >/dev/null 2>&1 || missing="$missing $p"
done
if [ -n "$missing" ]; then
    $SUDO apt-get update
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y $missing
fi

jobs=$(nproc 2>/dev/null || echo 2)

# build_one SOURCE_DIR BUILD_DIR
build_one() {
    cmake -S "$1" -B "$2" \
        -DCMAKE_TOOLCHAIN_FILE="$here/mingw-w64-x86_64.cmake" \
        -DCMAKE_PREFIX_PATH="$QT" \
        -DCMAKE_BUILD_TYPE=Release \
        -DBUILD_TESTING=OFF
    cmake --build "$2" --target Tarvelin --parallel "$jobs"
    "$here/check-exe.sh" "$2/bin/Tarvelin.scr"
}

build_one "$root" "$build"
echo "Built $build/bin/Tarvelin.scr"

if [ $broken = 1 ]; then
    src=$build/broken-shader-src
    rm -rf "$src"
    mkdir -p "$src"
    # The working tree as it is (tracked and new files), without build folders.
    (cd "$root" && git ls-files -z --cached --others --exclude-standard) \
        | (cd "$root" && tar --null --ignore-failed-read -T - -cf - 2>/dev/null) | tar -xf - -C "$src"
    printf '%s\n' '// A fragment shader that cannot compile.' 'void main() { this is not a shader; }' \
        > "$src/shaders/fragment.glsl"
    build_one "$src" "$build/broken-shader"
    echo "Built $build/broken-shader/bin/Tarvelin.scr (fragment shader does not compile)"
fi

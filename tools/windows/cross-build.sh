#!/usr/bin/env bash
# Cross-builds the Windows screen saver Tarvelin.scr on Debian 12: one static
# 64-bit executable with no DLLs beside it. Builds the static Qt it needs
# first when that is not in the cache yet (tools/windows/build-qt.sh, about
# 35 minutes the first time).
#
# Usage: tools/windows/cross-build.sh [--build-dir DIR]
#
# Output: build-windows/bin/Tarvelin.scr (or DIR/bin/Tarvelin.scr), and the
# same program with a fragment shader that does not compile,
# build-windows/broken-shader/bin/Tarvelin.scr, which the Wine checks use to
# see that a failed shader build writes Tarvelin.log.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
. "$root/tools/lib.sh"
here=$root/tools/windows
build=$root/build-windows
while [[ $# -gt 0 ]]; do
    case "$1" in
        --build-dir) build=$(realpath -m "$2"); shift 2 ;;
        -h|--help) sed -n '2,13p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
        *) die "unknown option $1" ;;
    esac
done

"$here/build-qt.sh"
need_packages cmake make

cmake -S "$root" -B "$build" \
    -DCMAKE_TOOLCHAIN_FILE="$here/mingw-w64-x86_64.cmake" \
    -DCMAKE_PREFIX_PATH="$TARVELIN_CACHE/qt5-mingw-static" \
    -DCMAKE_BUILD_TYPE=Release \
    -DBUILD_TESTING=OFF
cmake --build "$build" --target Tarvelin tarvelin_broken --parallel "$(nproc)"
"$here/check-exe.sh" "$build/bin/Tarvelin.scr"
"$here/check-exe.sh" "$build/broken-shader/bin/Tarvelin.scr"
echo "Built $build/bin/Tarvelin.scr with $("$here/build-qt.sh" --source)"

#!/usr/bin/env bash
# End-to-end checks of the Windows screen saver under Wine, on a virtual X
# display that this script starts and stops itself, plus checks of the
# executable's resources read back with icoutils and of the Qt it is built on.
#
# Usage: tools/windows/wine-check.sh [--no-build] [--build-dir DIR] [--shots DIR]
#                                    [--only NAME...]
#
# --no-build  use build-windows/ as tools/windows/cross-build.sh left it
# --build-dir check the build in DIR instead (cross-build.sh --build-dir DIR made it),
#             e.g. an older revision's, when looking for the change that broke a check
# --shots     keep the screenshots in DIR (default: a folder under the cache)
# --only      run only the named groups: resources qt saver preview config shaderlog power
#             still
#
# TARVELIN_KEEP_WORK=1 keeps the temporary folder (logs, copies, INI files).
#
# Prints one line per check and ends with "N passed, N failed"; exits non-zero
# when a check failed. The checks live in tools/windows/wine/, one file for each
# kind, on the library wine/lib.sh and the picture judges of wine/judge.py.
set -uo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
. "$root/tools/lib.sh"
here=$root/tools/windows
build=$root/build-windows
shots=$TARVELIN_CACHE/wine-check-shots
do_build=1
only=()
while [[ $# -gt 0 ]]; do
    case "$1" in
        --no-build) do_build=0; shift ;;
        --build-dir) build=$(realpath -m "$2"); shift 2 ;;
        --shots) shots=$(realpath -m "$2"); shift 2 ;;
        --only) shift; while [[ $# -gt 0 && "$1" != --* ]]; do only+=("$1"); shift; done ;;
        -h|--help) sed -n '2,20p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
        *) die "unknown option $1" ;;
    esac
done

wanted() {
    [[ ${#only[@]} -eq 0 ]] && return 0
    local group
    for group in "${only[@]}"; do [[ $group == "$1" ]] && return 0; done
    return 1
}

need_packages xvfb x11-utils xdotool imagemagick icoutils xclip python3 patch tesseract-ocr \
    g++-mingw-w64-x86-64 binutils-mingw-w64-x86-64

if [[ $do_build == 1 ]]; then
    "$here/cross-build.sh" --build-dir "$build" || die "the cross build failed"
fi
scr=$build/bin/Tarvelin.scr
broken_scr=$build/broken-shader/bin/Tarvelin.scr
[[ -f $scr ]] || die "$scr is missing; run tools/windows/cross-build.sh"

host_exe=$build/preview-host.exe
if [[ ! -f $host_exe || $root/tests/windows/preview-host.cpp -nt $host_exe ]]; then
    x86_64-w64-mingw32-g++ -std=c++17 -O2 -Wall -Wextra -static \
        -o "$host_exe" "$root/tests/windows/preview-host.cpp" -lgdi32 \
        || die "cannot build the preview host"
fi

probe_exe=$build/power-probe.exe
if wanted power && [[ ! -f $probe_exe || $root/tests/windows/power-probe.cpp -nt $probe_exe ]]; then
    x86_64-w64-mingw32-g++ -std=c++17 -O2 -Wall -Wextra -static \
        -o "$probe_exe" "$root/tests/windows/power-probe.cpp" \
        || die "cannot build the power probe"
fi

# The smallest Qt dialog with an OpenGL widget, built like the program on the same Qt,
# which tells Wine's share of a fault in the Settings dialog from ours.
gl_dialog_exe=$build/gl-dialog/gl-dialog.exe
if wanted config && [[ ! -f $gl_dialog_exe || $root/tests/windows/gl-dialog/main.cpp -nt $gl_dialog_exe ]]; then
    { cmake -S "$root/tests/windows/gl-dialog" -B "$build/gl-dialog" \
        -DCMAKE_TOOLCHAIN_FILE="$here/mingw-w64-x86_64.cmake" \
        -DCMAKE_PREFIX_PATH="$TARVELIN_CACHE/qt5-mingw-static" -DCMAKE_BUILD_TYPE=Release \
        && cmake --build "$build/gl-dialog" --parallel "$(nproc)"; } >"$build/gl-dialog.log" 2>&1 \
        || die "cannot build tests/windows/gl-dialog (see $build/gl-dialog.log)"
fi

WINEPREFIX=$("$here/wine-prefix.sh" | tail -n1) || die "no Wine prefix"
export WINEPREFIX WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

work=$(mktemp -d)
mkdir -p "$shots"
. "$here/wine/lib.sh"
. "$here/wine/resources.sh"
. "$here/wine/saver.sh"
. "$here/wine/preview.sh"
. "$here/wine/config.sh"
. "$here/wine/power.sh"
. "$here/wine/still.sh"
trap cleanup EXIT

wanted resources && check_resources
wanted qt && check_qt
if wanted saver || wanted preview || wanted config || wanted shaderlog || wanted power || wanted still; then
    start_display
    wanted saver && check_saver
    wanted preview && check_preview
    wanted config && check_config
    wanted shaderlog && check_shaderlog
    wanted power && check_power
    wanted still && check_still
fi

echo "Screenshots: $shots"
echo "$passed passed, $failed failed"
[[ $failed -eq 0 ]]

#!/usr/bin/env bash
# Builds a static Qt 5.15 for 64-bit Windows (x86_64-w64-mingw32) from
# Debian's own qtbase source package and installs it into the user's cache:
#   ${XDG_CACHE_HOME:-$HOME/.cache}/tarvelin/qt5-mingw-static
# Runs once; later calls return at once when that install already exists.
# Takes about 25 minutes on two cores.
#
# Usage: tools/windows/build-qt.sh [-j N]
set -euo pipefail

JOBS=$(nproc 2>/dev/null || echo 2)
while [ $# -gt 0 ]; do
    case "$1" in
        -j) JOBS=$2; shift 2 ;;
        -j*) JOBS=${1#-j}; shift ;;
        -h|--help) sed -n '2,9p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
        *) echo "build-qt.sh: unknown option $1" >&2; exit 2 ;;
    esac
done

CACHE="${XDG_CACHE_HOME:-$HOME/.cache}/tarvelin"
PREFIX="$CACHE/qt5-mingw-static"
SRCDIR="$CACHE/qtbase-src"
BUILDDIR="$CACHE/qtbase-build"
STAMP="$PREFIX/.tarvelin-complete"
TRIPLE=x86_64-w64-mingw32

if [ -f "$STAMP" ] && [ -x "$PREFIX/bin/qmake" ]; then
    echo "Static Qt for Windows already installed in $PREFIX"
    exit 0
fi

SUDO=
if [ "$(id -u)" != 0 ]; then SUDO=sudo; fi

# --- packages ---------------------------------------------------------------
PKGS="g++-mingw-w64-x86-64 binutils-mingw-w64-x86-64 dpkg-dev make perl python3 xz-utils"
missing=
for p in $PKGS; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing="$missing $p"
done
if [ -n "$missing" ]; then
    echo "Installing:$missing"
    $SUDO apt-get update
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y $missing
fi

# Qt's threading needs the POSIX thread model of the mingw compilers.
for tool in gcc g++; do
    cur=$(readlink -f "/usr/bin/$TRIPLE-$tool")
    want=$(readlink -f "/usr/bin/$TRIPLE-$tool-posix")
    if [ "$cur" != "$want" ]; then
        $SUDO update-alternatives --set "$TRIPLE-$tool" "/usr/bin/$TRIPLE-$tool-posix"
    fi
done

# --- source -----------------------------------------------------------------
# apt-get source needs deb-src entries for the suites the binaries come from.
if ! apt-get indextargets 2>/dev/null | grep -q '^Identifier: Sources'; then
    echo "Adding deb-src entries for bookworm"
    if [ -f /etc/apt/sources.list.d/debian.sources ] && grep -q '^Types: deb$' /etc/apt/sources.list.d/debian.sources; then
        $SUDO sed -i 's/^Types: deb$/Types: deb deb-src/' /etc/apt/sources.list.d/debian.sources
    else
        grep -h '^deb ' /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null \
            | sed 's/^deb /deb-src /' | sort -u \
            | $SUDO tee /etc/apt/sources.list.d/tarvelin-deb-src.list >/dev/null
    fi
    $SUDO apt-get update
fi

mkdir -p "$CACHE/qtbase-debsrc"
tarball=$(ls "$CACHE"/qtbase-debsrc/qtbase-opensource-src_*.orig.tar.* 2>/dev/null | head -n1 || true)
if [ -z "$tarball" ]; then
    (cd "$CACHE/qtbase-debsrc" && apt-get source --download-only qtbase-opensource-src)
    tarball=$(ls "$CACHE"/qtbase-debsrc/qtbase-opensource-src_*.orig.tar.* | head -n1)
fi
echo "Qt source: $tarball"

if [ ! -f "$SRCDIR/configure" ]; then
    rm -rf "$SRCDIR.tmp"
    mkdir -p "$SRCDIR.tmp"
    tar -xf "$tarball" -C "$SRCDIR.tmp" --strip-components=1
    rm -rf "$SRCDIR"
    mv "$SRCDIR.tmp" "$SRCDIR"
fi

# --- configure and build ----------------------------------------------------
# Debian's tarball lacks src/3rdparty/wintab, hence -no-feature-tabletevent.
mkdir -p "$BUILDDIR"
cd "$BUILDDIR"
if [ ! -f "$BUILDDIR/.configured" ]; then
    "$SRCDIR/configure" \
        -prefix "$PREFIX" \
        -xplatform win32-g++ -device-option CROSS_COMPILE=$TRIPLE- \
        -opensource -confirm-license -release -static -static-runtime \
        -opengl desktop -no-direct2d \
        -nomake examples -nomake tests \
        -no-dbus -no-feature-network -no-feature-sql -no-feature-xml \
        -no-feature-concurrent -no-feature-printer -no-feature-tabletevent \
        -no-openssl -no-icu -no-freetype -no-fontconfig \
        -qt-zlib -qt-libpng -qt-libjpeg -qt-pcre -qt-harfbuzz
    touch "$BUILDDIR/.configured"
fi
make -j"$JOBS"
make install
touch "$STAMP"
echo "Static Qt for Windows installed in $PREFIX"

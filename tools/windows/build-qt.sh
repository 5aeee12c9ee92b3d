#!/usr/bin/env bash
# Builds a static Qt 5.15 for 64-bit Windows (x86_64-w64-mingw32) from
# Debian's qtbase source package, unpacked with its patch series applied as
# Debian builds it (the security fixes are among those patches), and installs
# it into the user's cache:
#   ${XDG_CACHE_HOME:-$HOME/.cache}/tarvelin/qt5-mingw-static
# Later calls return at once while the installed Qt was built from the same
# source version, patches and options; when any of them changes (a Debian
# security update, say) the next call builds Qt again from scratch.
# The first build takes about 35 minutes on two cores and 2.4 GB of disk.
#
# Usage: tools/windows/build-qt.sh [-j N]
#        tools/windows/build-qt.sh --source   prints what the installed Qt was
#                                             built from
#        tools/windows/build-qt.sh --check    builds nothing; fails when the
#                                             installed Qt is missing or stale
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/../lib.sh"

jobs=$(nproc 2>/dev/null || echo 2)
print_source=0
check_only=0
while [[ $# -gt 0 ]]; do
    case "$1" in
        -j) jobs=$2; shift 2 ;;
        -j*) jobs=${1#-j}; shift ;;
        --source) print_source=1; shift ;;
        --check) check_only=1; shift ;;
        -h|--help) sed -n '2,16p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
        *) die "unknown option $1" ;;
    esac
done

prefix=$TARVELIN_CACHE/qt5-mingw-static
srcdir=$TARVELIN_CACHE/qtbase-src
builddir=$TARVELIN_CACHE/qtbase-build
stamp=$prefix/.tarvelin-complete
# One line naming the source package version and its patch level; cross-build.sh
# carries it into the executable's version information.
source_note=$prefix/tarvelin-qt-source.txt
triple=x86_64-w64-mingw32
package=qtbase-opensource-src

if [[ $print_source == 1 ]]; then
    [[ -f $source_note ]] || die "no static Qt for Windows in $prefix yet"
    cat "$source_note"
    exit 0
fi

# Debian's tarball lacks src/3rdparty/wintab, hence -no-feature-tabletevent.
configure_options=(
    -xplatform win32-g++ -device-option "CROSS_COMPILE=$triple-"
    -opensource -confirm-license -release -static -static-runtime
    -opengl desktop -no-direct2d
    -nomake examples -nomake tests
    -no-dbus -no-feature-network -no-feature-sql -no-feature-xml
    -no-feature-concurrent -no-feature-printer -no-feature-tabletevent
    -no-openssl -no-icu -no-freetype -no-fontconfig
    -qt-zlib -qt-libpng -qt-libjpeg -qt-pcre -qt-harfbuzz
)

need_packages g++-mingw-w64-x86-64 binutils-mingw-w64-x86-64 dpkg-dev make perl python3 xz-utils

# Qt's threading needs the POSIX thread model of the mingw compilers.
for tool in gcc g++; do
    if [[ $(readlink -f "/usr/bin/$triple-$tool") != $(readlink -f "/usr/bin/$triple-$tool-posix") ]]; then
        as_root update-alternatives --set "$triple-$tool" "/usr/bin/$triple-$tool-posix"
    fi
done

# apt-get source needs deb-src entries for the suites the binaries come from.
if ! apt-get indextargets 2>/dev/null | grep -q '^Identifier: Sources'; then
    echo "Adding deb-src entries for the configured Debian suites"
    if [[ -f /etc/apt/sources.list.d/debian.sources ]] && grep -q '^Types: deb$' /etc/apt/sources.list.d/debian.sources; then
        as_root sed -i 's/^Types: deb$/Types: deb deb-src/' /etc/apt/sources.list.d/debian.sources
    else
        grep -h '^deb ' /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null \
            | sed 's/^deb /deb-src /' | sort -u \
            | as_root tee /etc/apt/sources.list.d/tarvelin-deb-src.list >/dev/null
    fi
    as_root apt-get update -qq
fi

# The newest source version apt knows of, security updates included.
newest_source_version() {
    local version newest=
    while read -r version; do
        if [[ -z $newest ]] || dpkg --compare-versions "$version" gt "$newest"; then
            newest=$version
        fi
    done < <(apt-cache showsrc --only-source "$package" | sed -n 's/^Version: //p')
    [[ -n $newest ]] || die "apt knows no source package $package"
    echo "$newest"
}

# Fetches the source package and lets dpkg-source unpack it, which applies the
# quilt series in debian/patches.
unpack_source() {
    local version=$1 fetch=$TARVELIN_CACHE/qtbase-fetch
    rm -rf "$fetch"
    mkdir -p "$fetch"
    (cd "$fetch" && apt-get source -qq "$package=$version")
    local unpacked
    unpacked=$(find "$fetch" -mindepth 1 -maxdepth 1 -type d -name "$package-*")
    [[ -n $unpacked && -f $unpacked/configure ]] || die "apt-get source left no unpacked $package in $fetch"
    rm -rf "$srcdir"
    mv "$unpacked" "$srcdir"
    rm -rf "$fetch"
}

# The patches the series names, in order, without comments.
series_patches() {
    sed -e 's/#.*//' -e 's/[[:space:]]*$//' -e '/^$/d' "$srcdir/debian/patches/series"
}

# What decides the build's output: source version, every patch's text, options.
# A change to any of them makes a new key and so a new build.
build_key() {
    {
        echo "$version"
        printf '%s\n' "${configure_options[@]}"
        series_patches | while read -r patch _; do
            echo "== $patch"
            cat "$srcdir/debian/patches/$patch"
        done
    } | sha256sum | cut -d' ' -f1
}

version=$(newest_source_version)
if [[ ! -f $srcdir/configure ]] || [[ $(dpkg-parsechangelog -l "$srcdir/debian/changelog" -S Version) != "$version" ]]; then
    [[ $check_only == 1 ]] && die "no source of $package $version unpacked yet"
    echo "Fetching $package $version"
    unpack_source "$version"
fi

# dpkg-source records what it applied; a partly applied series is no source to ship.
if ! diff <(series_patches | cut -d' ' -f1) "$srcdir/.pc/applied-patches" >/dev/null; then
    die "the patches applied in $srcdir are not those of its series (compare debian/patches/series with .pc/applied-patches)"
fi
key=$(build_key)
patch_count=$(series_patches | wc -l)

if [[ -f $stamp && -x $prefix/bin/qmake && $(cat "$stamp") == "$key" ]]; then
    echo "Static Qt for Windows already installed in $prefix: $(cat "$source_note")"
    exit 0
fi
[[ $check_only == 1 ]] && die "the Qt in $prefix is missing or was built from another source, patch series or options"

if [[ ! -f $builddir/.configured || $(cat "$builddir/.configured") != "$key" ]]; then
    echo "Building Qt from $package $version with its $patch_count Debian patches"
    rm -rf "$builddir" "$prefix"
    mkdir -p "$builddir"
    (cd "$builddir" && "$srcdir/configure" -prefix "$prefix" "${configure_options[@]}")
    echo "$key" >"$builddir/.configured"
fi
make -C "$builddir" -j"$jobs"
make -C "$builddir" install
echo "Qt $package $version, $patch_count Debian patches applied" >"$source_note"
echo "$key" >"$stamp"
echo "Static Qt for Windows installed in $prefix: $(cat "$source_note")"

#!/usr/bin/env bash
# Builds the Debian package tarvelin_VERSION_ARCH.deb (VERSION from packaging/linux/changelog)
# into the given folder, or the current one:
#   tools/package.sh [OUTPUT_FOLDER]
# It builds the program alone in a folder of its own ($TARVELIN_PACKAGE_BUILD_DIR, by default
# build-package/) with Debian's build flags, installs it there into a staging tree, adds what
# Debian wants beside it, and packs that. Install the result with: apt install ./tarvelin_*.deb
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
. "$root/tools/lib.sh"
"$root/tools/install-deps.sh"
need_packages dpkg-dev imagemagick

build=${TARVELIN_PACKAGE_BUILD_DIR:-$root/build-package}
out=$(mkdir -p "${1:-.}" && cd "${1:-.}" && pwd)
packaging=$root/packaging/linux

version=$(dpkg-parsechangelog -l "$packaging/changelog" -S Version)
project_version=$(sed -n 's/^project(Tarvelin VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
[[ ${version%-*} == "$project_version" ]] ||
    die "packaging/linux/changelog is at $version, the project at $project_version: add a changelog entry"
arch=$(dpkg-architecture -qDEB_HOST_ARCH)
deb=$out/tarvelin_${version}_${arch}.deb

# Debian's flags (optimisation, every hardening). The settings dialog shows the day it was
# built, so the warning about build dates is left out.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cxxflags="$(DEB_CPPFLAGS_MAINT_STRIP=-Wdate-time dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
ldflags=$(dpkg-buildflags --get LDFLAGS)
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=None -DCMAKE_INSTALL_PREFIX=/usr -DBUILD_TESTING=OFF \
    -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" >/dev/null
cmake --build "$build" --target Tarvelin --parallel "$(nproc)"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Laid out as a source package's build tree, which is where dpkg-shlibdeps expects a package.
stage=$work/source/debian/tarvelin
umask 022
DESTDIR=$stage cmake --install "$build" >/dev/null

program=$stage/usr/libexec/xscreensaver/tarvelin
# As dh_strip does: the debugging symbols stay in the build.
strip --remove-section=.comment --remove-section=.note "$program"
gzip -9n "$stage/usr/share/man/man6/tarvelin.6"

docs=$stage/usr/share/doc/tarvelin
mkdir -p "$docs"
install -m 644 "$packaging/copyright" "$docs/copyright"
gzip -9nc "$packaging/changelog" >"$docs/changelog.Debian.gz"
install -D -m 644 "$packaging/lintian-overrides" "$stage/usr/share/lintian/overrides/tarvelin"

# The menu's icon: the images of the Windows icon, one per size, without time stamps.
index=0
for size in 256 128 64 48 32 16; do
    icon=$stage/usr/share/icons/hicolor/${size}x${size}/apps/tarvelin.png
    mkdir -p "$(dirname "$icon")"
    convert "$root/resources/Tarvelin.ico[$index]" -strip "png:$icon"
    [[ $(identify -format '%wx%h' "$icon") == "${size}x${size}" ]] || die "the icon's image $index is not ${size}x${size}"
    index=$((index + 1))
done

find "$stage" -type d -exec chmod 755 {} +
find "$stage" -type f -exec chmod 644 {} +
chmod 755 "$program"

# The libraries the program links, as Debian's packages provide them. dpkg-shlibdeps reads
# a source package's control file, which this package has none of: a stand-in will do.
mkdir -p "$stage/DEBIAN"
printf 'Source: tarvelin\n\nPackage: tarvelin\nArchitecture: any\n' >"$work/source/debian/control"
depends=$(cd "$work/source" && dpkg-shlibdeps -O "${program#"$work/source/"}" | sed -n 's/^shlibs:Depends=//p')
[[ -n $depends ]] || die "dpkg-shlibdeps found no libraries for $program"

(cd "$stage" && find usr -type f -print0 | sort -z | xargs -0 md5sum) >"$stage/DEBIAN/md5sums"
installed_size=$(du -sk --exclude=DEBIAN "$stage" | cut -f1)
sed -e "s/@VERSION@/$version/" -e "s/@ARCH@/$arch/" -e "s/@INSTALLED_SIZE@/$installed_size/" \
    -e "s/@DEPENDS@/$depends/" "$packaging/control.in" >"$stage/DEBIAN/control"
chmod 644 "$stage/DEBIAN/md5sums" "$stage/DEBIAN/control"

# Every file dated as the changelog's entry, so the same sources give the same package.
SOURCE_DATE_EPOCH=$(dpkg-parsechangelog -l "$packaging/changelog" -S Timestamp) \
    dpkg-deb --root-owner-group -Zxz --build "$stage" "$deb" >/dev/null
echo "$deb"

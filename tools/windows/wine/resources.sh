# Checks of the executable's resources, read back with icoutils, and of the Qt it is
# built on. Sourced by wine-check.sh; needs no display and no Wine.

check_resources() {
    echo "== resources (icoutils)"
    check "single executable is a 64-bit GUI program importing only Windows system DLLs" \
        "$here/check-exe.sh" "$scr"

    # Statically imported plugins leave their class names and keys in the file.
    local names
    names=$(strings -a "$scr" | grep -xE 'QWindowsIntegrationPlugin|QWindowsVistaStylePlugin|QWindowsVistaStyle|windowsvista' | sort -u | tr '\n' ' ')
    check "the Windows platform plugin and the Windows Vista style are linked in" \
        test "$names" = "QWindowsIntegrationPlugin QWindowsVistaStyle QWindowsVistaStylePlugin windowsvista "

    # The toolkit loads its windows' icon by the name IDI_ICON1; Explorer shows
    # the file with the first group, which with only one is the same icon.
    local groups
    groups=$(wrestool -l -t14 "$scr" 2>&1)
    check "one icon group, named IDI_ICON1 (got: $(tr '\n' ' ' <<<"$groups"))" \
        test "$(grep -c -- '--type=14' <<<"$groups")" = 1 -a "$(grep -c -- "--name='IDI_ICON1'" <<<"$groups")" = 1

    local icons=$work/icons ico
    mkdir -p "$icons"
    wrestool -x -t14 -o "$icons" "$scr"
    ico=$(find "$icons" -name '*.ico' | head -n1)
    if [[ -z $ico ]]; then
        fail "icon group resource present"
    else
        pass "icon group resource present"
        local listing sizes
        listing=$(icotool -l "$ico")
        sizes=$(sed -n 's/.*--width=\([0-9]*\) --height=\([0-9]*\) --bit-depth=32 .*/\1x\2/p' <<<"$listing" | sort -n | tr '\n' ' ')
        check "icon has exactly 16, 32, 48, 64, 128 and 256 px images, all 32 bpp (got: $(sed -n 's/.*--width=\([0-9]*\) .*--bit-depth=\([0-9]*\).*/\1@\2/p' <<<"$listing" | tr '\n' ' '))" \
            test "$sizes" = "16x16 32x32 48x48 64x64 128x128 256x256 " -a "$(wc -l <<<"$listing")" = 6
        # Each image's own data must be 32 bpp too, at the size its entry says.
        local data
        data=$(python3 "$root/tests/windows/ico-info.py" "$ico" 2>&1)
        check "every image's data is 32 bpp (BMP) or 8-bit RGBA (PNG) at its stated size ($(tr '\n' ' ' <<<"$data"))" \
            test "$(grep -cE '^[0-9]+x[0-9]+ dir=32 data=(bmp32|png-rgba8)$' <<<"$data")" = 6 -a "$(wc -l <<<"$data")" = 6
    fi

    local version
    version=$(wrestool -x --raw -t16 "$scr" | python3 "$root/tests/windows/version-info.py" 2>&1)
    sed 's/^/      /' <<<"$version"
    local expected="FileVersion=0.0.0.0
ProductVersion=0.0.0.0"
    check "fixed file and product versions are 0.0.0.0" \
        test "$(grep -E '^(File|Product)Version=' <<<"$version")" = "$expected"
    check "ProductName is Tarvelin" grep -qx 'String:[0-9a-fA-F]*:ProductName=Tarvelin' <<<"$version"
    check "OriginalFilename is Tarvelin.scr" grep -qx 'String:[0-9a-fA-F]*:OriginalFilename=Tarvelin.scr' <<<"$version"
    check "FileVersion and ProductVersion texts are 0.0.0.0" \
        test "$(grep -cxE 'String:[0-9a-fA-F]*:(File|Product)Version=0\.0\.0\.0' <<<"$version")" = 2
    local others
    others=$(grep '^String:' <<<"$version" | grep -vE ':(ProductName|OriginalFilename|FileVersion|ProductVersion)=' | grep -v '=$')
    check "every other version text is empty${others:+ (not: $others)}" test -z "$others"
}

# --- the Qt inside -----------------------------------------------------------------
# The patches of Debian's series, in order.
series_patches() {
    sed -e 's/#.*//' "$TARVELIN_CACHE/qtbase-src/debian/patches/series" | awk 'NF {print $1}'
}

# Takes Debian's series back out, last patch first, from a copy of the files it
# touches in the source the installed Qt was built from, and prints each patch
# that does not come out cleanly: only a patch that is in the source does.
patches_not_in_source() {
    local src=$TARVELIN_CACHE/qtbase-src copy=$work/qt-series patch file
    mkdir -p "$copy"
    for patch in $(series_patches); do
        sed -n 's|^+++ [^/]*/||p' "$src/debian/patches/$patch" | cut -f1 | cut -d' ' -f1
    done | sort -u | while read -r file; do
        [[ -e $src/$file ]] && (cd "$src" && cp --parents "$file" "$copy/")
    done
    for patch in $(series_patches | tac); do
        patch -d "$copy" -p1 -R --force --silent <"$src/debian/patches/$patch" >/dev/null 2>&1 || echo "$patch"
    done
}

check_qt() {
    echo "== Qt (static, from Debian's patched source)"
    local note qt_dir cves
    note=$("$here/build-qt.sh" --source 2>&1)
    echo "      $note"
    qt_dir=$(sed -n 's/^Qt5Core_DIR:PATH=//p' "$build/CMakeCache.txt" 2>/dev/null)
    check "Tarvelin.scr is built on the cached static Qt (Qt5Core_DIR=$qt_dir)" \
        test "$qt_dir" = "$TARVELIN_CACHE/qt5-mingw-static/lib/cmake/Qt5Core"
    check "that Qt comes from Debian's source package with its patch series" \
        grep -qE '^Qt qtbase-opensource-src [^ ]+, [0-9]+ Debian patches applied$' <<<"$note"
    cves=$(series_patches | grep -cE '^CVE-')
    local missing
    missing=$(patches_not_in_source | tr '\n' ' ')
    check "all $(series_patches | wc -l) patches of the series, $cves CVE fixes among them, are in the source it was built from${missing:+ (not: $missing)}" \
        test "$cves" -gt 0 -a -z "$missing"
    check "the source has not changed since Qt was built (build-qt.sh has nothing to do)" \
        "$here/build-qt.sh" --check >/dev/null
}


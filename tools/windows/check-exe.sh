#!/usr/bin/env bash
# Checks that a Windows executable stands alone: a 64-bit GUI-subsystem PE
# file whose imports are all DLLs that come with Windows.
#
# Usage: tools/windows/check-exe.sh FILE.scr
set -euo pipefail

exe=${1:?usage: check-exe.sh FILE}
objdump=x86_64-w64-mingw32-objdump
headers=$($objdump -p "$exe")

fail=0
if ! grep -q '^architecture: i386:x86-64' <<<"$($objdump -f "$exe")"; then
    echo "check-exe: $exe is not a 64-bit Windows executable" >&2
    fail=1
fi
if ! grep -Eq '^Subsystem[[:space:]]+0*2[[:space:]]+\(Windows GUI\)' <<<"$headers"; then
    echo "check-exe: $exe is not a GUI-subsystem program:" >&2
    grep '^Subsystem' <<<"$headers" >&2 || true
    fail=1
fi

# DLLs that every Windows 7 or later installation has in its system folder.
system_dlls=" advapi32.dll bcrypt.dll comctl32.dll comdlg32.dll crypt32.dll d3d9.dll
 d3d11.dll dwmapi.dll dwrite.dll dxgi.dll gdi32.dll imm32.dll kernel32.dll msvcrt.dll
 mpr.dll netapi32.dll ole32.dll oleaut32.dll opengl32.dll setupapi.dll shcore.dll
 shell32.dll shlwapi.dll user32.dll userenv.dll uxtheme.dll version.dll winmm.dll
 winspool.drv ws2_32.dll wtsapi32.dll "
system_dlls=" $(tr -s '\n' ' ' <<<"$system_dlls") "
dlls=$(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$headers" | tr 'A-Z' 'a-z' | sort -u)
if [ -z "$dlls" ]; then
    echo "check-exe: $exe has no import table" >&2
    fail=1
fi
for dll in $dlls; do
    case "$dll" in
        api-ms-win-*) continue ;;
    esac
    if [[ "$system_dlls" != *" $dll "* ]]; then
        echo "check-exe: $exe needs $dll, which is not a Windows system DLL" >&2
        fail=1
    fi
done

if [ $fail = 0 ]; then
    echo "check-exe: $exe: 64-bit GUI program, imports only system DLLs:" $dlls
fi
exit $fail

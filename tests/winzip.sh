#!/usr/bin/env bash
# The Windows package: the cross build's cpack makes a .zip by itself, and
# the .zip holds the program, needing no DLL of the toolchain, with the
# README and the manual as Windows text files.
# Usage: winzip.sh WIN_BUILD_DIR SOURCE_DIR VERSION (WIN_BUILD_DIR: the
# configured and built cross build, as test.sh makes it)
set -u
win_build=$(realpath "$1")
src=$(realpath "$2")
version=$3
. "$(dirname "$(realpath "$0")")/lib.sh"

needs x86_64-w64-mingw32-objdump groff unzip

# cpack writes into the build folder; packed into a folder of our own, the
# package made is the only one there, and the build's own folder is left as
# it was.
pack=$work/pack
if (cd "$win_build" && cpack -B "$pack") >cpack.log 2>&1; then ok; else bad "cpack failed"; cat cpack.log; fi
top=sfxtail-$version-win64
made=$(cd "$pack" 2>/dev/null && ls ./*.zip ./*.deb ./*.tar.gz 2>/dev/null)
if [ "$made" = "./$top.zip" ]; then ok; else bad "wanted only $top.zip, cpack made: $made"; fi
zip=$pack/$top.zip
[ -f "$zip" ] || { echo "winzip: $passed passed, $((failed + 1)) failed"; exit 1; }

unzip -Z1 "$zip" | grep -v '/$' | sort >files.txt
printf '%s\n' "$top/README.txt" "$top/sfxtail.exe" "$top/sfxtail.txt" >wanted.txt
if cmp -s files.txt wanted.txt; then ok; else bad "the .zip holds:"; cat files.txt; fi
unzip -q "$zip" -d x

# A 64-bit Windows program that asks only for DLLs every Windows has.
exe=x/$top/sfxtail.exe
if x86_64-w64-mingw32-objdump -f "$exe" 2>/dev/null | grep -q 'file format pei-x86-64'; then ok; else bad "sfxtail.exe is not a 64-bit Windows program"; fi
dlls=$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr '[:upper:]' '[:lower:]')
extra=$(printf '%s\n' "$dlls" | grep -vxE 'kernel32\.dll|msvcrt\.dll|ucrtbase\.dll|api-ms-win-[a-z0-9-]+\.dll|advapi32\.dll|user32\.dll|shell32\.dll' || true)
if [ -n "$dlls" ] && [ -z "$extra" ]; then ok; else bad "sfxtail.exe needs: ${dlls//$'\n'/ }"; fi

# windows_text FILE: UTF-8 with a byte order mark, every line ended by CR LF.
windows_text() {
    if [ "$(head -c 3 "$1" | od -An -tx1 | tr -d ' ')" = efbbbf ]; then ok; else bad "$1 has no byte order mark"; fi
    local lines ended
    lines=$(tr -cd '\n' <"$1" | wc -c)
    ended=$(grep -c $'\r$' "$1")
    if [ "$lines" -gt 0 ] && [ "$lines" -eq "$ended" ]; then
        ok
    else
        bad "$1 has lines not ended by CR LF"
    fi
}
windows_text "x/$top/README.txt"
windows_text "x/$top/sfxtail.txt"
if tail -c +4 "x/$top/README.txt" | tr -d '\r' | cmp -s - "$src/README.md"; then ok; else bad "README.txt is not README.md"; fi

# The manual as plain text: the page's sections, its Japanese, and no
# overstriking or terminal escapes.
manual=x/$top/sfxtail.txt
for heading in NAME SYNOPSIS DESCRIPTION "EXIT STATUS" EXAMPLES "SEE ALSO"; do
    if grep -qx "$heading"$'\r' "$manual"; then ok; else bad "sfxtail.txt has no $heading"; fi
done
if grep -qF 'すでに存在します' "$manual"; then ok; else bad "sfxtail.txt lost the Japanese"; fi
if grep -q $'[\b\033]' "$manual"; then bad "sfxtail.txt holds overstriking or escapes"; else ok; fi

finish winzip

#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The Windows package: the cross build's cpack makes a .zip by itself, and
# the .zip holds the program, needing no DLL of the toolchain, with a
# README for Windows users, the manual and the licence as Windows text
# files that show nothing of Markdown or troff.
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
printf '%s\n' "$top/LICENSE.txt" "$top/README.txt" "$top/sfxtail.exe" "$top/sfxtail.txt" >wanted.txt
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
for text in README.txt sfxtail.txt LICENSE.txt; do
    windows_text "x/$top/$text"
done
# plain FILE: the text file as it was written, BOM and CRs gone.
plain() { tail -c +4 "$1" | tr -d '\r'; }
if plain "x/$top/README.txt" | cmp -s - "$src/doc/windows-readme.txt"; then ok; else bad "README.txt is not doc/windows-readme.txt"; fi
if plain "x/$top/LICENSE.txt" | cmp -s - "$src/LICENSE"; then ok; else bad "LICENSE.txt is not LICENSE"; fi

# leftovers FILE WHAT PATTERN: no line of FILE matches PATTERN (ERE).
leftovers() {
    local found
    found=$(plain "$1" | grep -nE -- "$3" | head -3)
    if [ -z "$found" ]; then ok; else bad "$1 holds $2: $found"; fi
}
for text in README.txt sfxtail.txt; do
    f=x/$top/$text
    leftovers "$f" "Markdown code" '`'
    leftovers "$f" "Markdown headings" '^#|^(===+|---+)$'
    leftovers "$f" "Markdown emphasis or links" '\*\*|__[[:alnum:]]|\]\('
    leftovers "$f" "Markdown tables" '^ *\|.*\| *$|\|---'
    leftovers "$f" "Markdown lists" '^ *[-*+] '
    # (A Windows path has backslashes of its own: C:\tools\sfxtail.)
    leftovers "$f" "troff requests or escapes" '^\.[A-Za-z]{2}|\\f([BIRP]([^[:alnum:]]|$)|\[)|\\[(*][[]?|\\[-&]|\\e( |$)'
done
if grep -q $'[\b\033]' "x/$top/README.txt"; then bad "README.txt holds overstriking or escapes"; else ok; fi

# The manual as plain text: the page's sections, its Japanese, and no
# overstriking or terminal escapes, no page header or footer, no POSIX
# shell runs, and no word split by hyphenation at a line end.
manual=x/$top/sfxtail.txt
for heading in NAME SYNOPSIS DESCRIPTION "EXIT STATUS" "SEE ALSO"; do
    if plain "$manual" | grep -qx "$heading"; then ok; else bad "sfxtail.txt has no $heading"; fi
done
if grep -qF 'すでに存在します' "$manual"; then ok; else bad "sfxtail.txt lost the Japanese"; fi
if grep -q $'[\b\033]' "$manual"; then bad "sfxtail.txt holds overstriking or escapes"; else ok; fi
leftovers "$manual" "a page header or footer" 'SFXTAIL\(1\)'
leftovers "$manual" "POSIX shell runs" '^ *\$ |PIPESTATUS'
leftovers "$manual" "typographic hyphens" $'\u2010|\u2212'
# A line that ends in a hyphen after a letter continues a word that has
# that hyphen in the page's source; hyphenation would split one that has
# none ("ev-" "ery").
plain "$manual" | awk '
    prev != "" { split($0, w, " "); print prev w[1]; prev = "" }
    /[[:alpha:]]-$/ { n = split($0, w, " "); prev = w[n] }' >joined.txt
sed 's/\\-/-/g; s/\\(hy/-/g' "$src/doc/sfxtail.1" >source.txt
split_words=""
while read -r word; do
    grep -qF -- "$word" source.txt || split_words+=" $word"
done <joined.txt
if [ -z "$split_words" ]; then ok; else bad "sfxtail.txt splits words by hyphenation:$split_words"; fi

finish winzip

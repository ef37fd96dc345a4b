#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Makes the three sample self-extractors sfxtail can be tried on:
#
#   DOSLHA.EXE  a DOS-style LHA stub        around sample.lzh
#   WINLHA.EXE  a Windows-style LHA stub    around sample.lzh, with Title and Run
#   ARJSFX.EXE  an ARJ stub                 around sample.arj
#
# The stubs are not working programs: they hold only the marks and fields
# sfxtail reads, at their places, and a note saying so. The archives inside
# were made by the real archivers from files/ and are kept in the repository,
# because an archiver writes the time of the run into them.
#
#   make-examples.sh [--archives] [DIR]
#
# writes the three stubs into DIR (default: this folder). With --archives it
# first makes sample.lzh and sample.arj afresh from files/ with jlha and arj
# and writes them into DIR as well; the stubs then wrap those.
#
# The DOS-style stub and the ARJ main header's rewrite come from the tests'
# sfxkit, which the tests share: $SFXKIT, else build/tests/sfxkit (made by
# cmake -S . -B build -DSFXTAIL_TESTS=ON && cmake --build build --target sfxkit).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
remake=no
if [ "${1:-}" = --archives ]; then
    remake=yes
    shift
fi
out=${1:-$here}
mkdir -p "$out"
out=$(cd "$out" && pwd)

die() {
    echo "make-examples.sh: $*" >&2
    exit 1
}

kit=${SFXKIT:-$here/../build/tests/sfxkit}
[ -x "$kit" ] || die "$kit is missing: build the tests' sfxkit, or set SFXKIT"

# --- Building a stub: begin NAME, then pieces at rising offsets. ---

stub=
begin() {
    stub=$out/$1
    : >"$stub"
}

# at OFFSET: pads the stub with zeros up to OFFSET.
at() {
    local size
    size=$(wc -c <"$stub")
    [ "$size" -le "$1" ] || die "$stub: piece at $1 overlaps the one before"
    head -c $(($1 - size)) /dev/zero >>"$stub"
}

# bytes FORMAT: appends printf's expansion of FORMAT (\xHH escapes).
bytes() {
    # shellcheck disable=SC2059 # the escapes are the point
    printf -- "$1" >>"$stub"
}

# Plain text for whoever looks inside; it holds no archive header mark.
note() {
    bytes 'sfxtail sample stub: it holds only the marks sfxtail reads\r\n'
    bytes 'and is not a working program. See examples/make-examples.sh.\r\n'
}

# --- The archives. ---

if [ $remake = yes ]; then
    command -v jlha >/dev/null || die "jlha is not installed"
    command -v arj >/dev/null || die "arj is not installed"
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    cp "$here"/files/HELLO.TXT "$here"/files/COUNT.TXT "$work"
    # Fixed times, so that only arj's own creation time changes.
    TZ=UTC touch -t 202601010000 "$work"/HELLO.TXT "$work"/COUNT.TXT
    rm -f "$out"/sample.lzh "$out"/sample.arj
    # Header level 2, method lh5.
    (cd "$work" && TZ=UTC jlha a2o5 sample.lzh HELLO.TXT COUNT.TXT >/dev/null)
    (cd "$work" && TZ=UTC arj a -y sample.arj HELLO.TXT COUNT.TXT >/dev/null)
    mv "$work"/sample.lzh "$out"/sample.lzh
    # Current arj writes its main header with 34 bytes of fixed fields;
    # the sample carries the 30-byte form of the early versions (the tests
    # cover the 34-byte one).
    "$kit" arj30 "$work"/sample.arj "$out"/sample.arj
    lzh=$out/sample.lzh
    arjfile=$out/sample.arj
else
    lzh=$here/sample.lzh
    arjfile=$here/sample.arj
fi
[ -f "$lzh" ] || die "$lzh is missing"
[ -f "$arjfile" ] || die "$arjfile is missing"

# --- The stubs. ---

# DOS style: "MZ", and at 36 the stub's identification text, longer than
# the bare signature "LHA's SFX ". Its line end makes the tool's next line
# start on a line of its own.
begin DOSLHA.EXE
"$kit" dos-stub 128 "LHA's SFX 2.13L (sfxtail sample)"$'\n' "$stub"
at 128
note
at 1024
cat "$lzh" >>"$stub"

# Windows style: the variant mark 1A 01 at 16, the bare signature with its
# NUL at 36, where the archive search starts (LE16) at 512, Title at 516,
# Run at 664, and the version text behind "LZH 自己解凍書庫 " (Shift-JIS).
begin WINLHA.EXE
bytes 'MZ'
at 16
bytes '\x1a\x01'
at 36
bytes "LHA's SFX \x00"
at 128
note
at 512
bytes '\x00\x08'
at 516
bytes 'sfxtail sample\x00'
at 664
bytes 'notepad.exe HELLO.TXT\x00'
at 1024
bytes 'LZH \x8e\xa9\x8c\xc8\x89\xf0\x93\x80\x8f\x91\x8c\xc9 2.01\x00'
at 2048
cat "$lzh" >>"$stub"

# ARJ: "MZ" and "RJSX" at 28.
begin ARJSFX.EXE
bytes 'MZ'
at 28
bytes 'RJSX'
at 128
note
at 1024
cat "$arjfile" >>"$stub"

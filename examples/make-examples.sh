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
# The stubs and the ARJ main header's rewrite come from the tests' sfxkit,
# which lays out every stub the tests use: $SFXKIT, else build/tests/sfxkit (made by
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

# note STUB: the samples' note, written over STUB at offset 128 (zeros of
# the stub that sfxkit laid out), its size kept.
note() {
    printf 'sfxtail sample stub: it holds only the marks sfxtail reads\r\n%s\r\n' \
        'and is not a working program. See examples/make-examples.sh.' |
        dd of="$1" bs=1 seek=128 conv=notrunc status=none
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

# --- The stubs, as sfxkit lays them out (the tests' own layouts), the
# note, and the archive. ---

# DOS style: "MZ", and at 36 the stub's identification text, longer than
# the bare signature "LHA's SFX ". Its line end makes the tool's next line
# start on a line of its own. Windows style: the variant mark 1A 01, the
# bare signature, the search start 2048 where the archive is, Title, Run
# and the version text 2.01 at 1024. ARJ: "RJSX" at 28.
"$kit" dos-stub 1024 "LHA's SFX 2.13L (sfxtail sample)"$'\n' "$out/DOSLHA.EXE"
"$kit" win-stub 2048 1 2048 1024 2.01 "sfxtail sample" "notepad.exe HELLO.TXT" "$out/WINLHA.EXE"
"$kit" arj-stub 1024 "$out/ARJSFX.EXE"
for exe in DOSLHA WINLHA ARJSFX; do
    note "$out/$exe.EXE"
done
cat "$lzh" >>"$out/DOSLHA.EXE"
cat "$lzh" >>"$out/WINLHA.EXE"
cat "$arjfile" >>"$out/ARJSFX.EXE"

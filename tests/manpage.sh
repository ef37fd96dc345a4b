#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The manual page renders without a single groff warning, has an entry for
# every status the tool can end with, and shows each message the way the
# tool prints it. Usage: manpage.sh PAGE TOOL MESSAGES_H SAMPLE
# (SAMPLE: examples/DOSLHA.EXE).
set -u
page=$(realpath "$1")
tool=$(realpath "$2")
codes=$(realpath "$3")
sample=$(realpath "$4")
. "$(dirname "$(realpath "$0")")/lib.sh"

needs groff

if groff -man -Tutf8 -ww "$page" >page.txt 2>warnings.txt && [ ! -s warnings.txt ] && [ -s page.txt ]; then
    ok
else
    bad "groff -man -Tutf8 -ww reports:"
    cat warnings.txt
fi

# One long line per paragraph piece, overstriking and runs of blanks gone,
# so that a text is found wherever the page breaks its lines.
flat() { sed 's/.\x08//g' | tr -s ' ' | sed 's/^ //; s/ $//'; }
groff -man -Tutf8 -rLL=300n "$page" 2>/dev/null | flat >wide.txt
sed -n '/^EXIT STATUS$/,/^ENVIRONMENT$/p' wide.txt >status.txt
[ -s status.txt ] || bad "no EXIT STATUS section"

# Every code the tool defines, but the one that nothing raises.
codes_seen=0
while read -r code; do
    codes_seen=$((codes_seen + 1))
    if grep -qE "^$code( |$)" status.txt; then ok; else bad "status $code has no entry"; fi
done < <(grep -E '^ *[A-Z_]+ = [0-9]+,' "$codes" | grep -v 'raised by nothing' | sed -E 's/.*= ([0-9]+).*/\1/')
[ "$codes_seen" -gt 0 ] || bad "no status codes found in $codes"
if grep -q '^0 ' status.txt; then ok; else bad "status 0 has no entry"; fi

start() { exec -a PROG "$tool" "$@"; }
# run STATUS ARGS...: starts the tool as PROG, wants STATUS; keeps what it
# said after the banner, decoded, with the file name in its error lines
# put back to NAME, as the manual writes it. A failed decoding leaves
# said.txt empty, so that nothing said is then found in the manual.
run() {
    local want=$1 status
    shift
    ran="PROG $*"
    # Through a pipe, which no file size limit applies to.
    (start "$@") | cat >out.sjis
    status=${PIPESTATUS[0]}
    [ "$status" -eq "$want" ] || bad "$*: status $status, wanted $want"
    if ! (set -o pipefail
        iconv -f CP932 -t UTF-8 <out.sjis | tr -d '\r' | tail -n +2 |
            sed -E '/^err: /s/[A-Z]+\.(EXE|LZH)/NAME/' | flat >said.txt); then
        bad "$*: its output does not decode as CP932"
        : >said.txt
    fi
}
# documented TEXT...: each text is in the EXIT STATUS section. An empty
# text is a line the tool did not print, and is found in every section.
documented() {
    local text
    for text in "$@"; do
        if [ -z "$text" ]; then
            bad "$ran: the line looked for was not printed"
        elif grep -qF -- "$text" status.txt; then
            ok
        else
            bad "not in the manual: '$text'"
        fi
    done
}
# said_line N: line N of what the tool said.
said_line() { sed -n "${1}p" said.txt; }

# The DOS-style sample; its identification text ends its line.
cp "$sample" NAME.EXE

run 1
documented "$(said_line 1)"
run 10 MISSING.EXE
documented "$(said_line 1)"
printf 'not a program' >NOTSFX.EXE
run 11 NOTSFX.EXE
documented "$(said_line 1)"
run 0 NAME.EXE
documented "$(said_line 2)"
run 21 NAME.EXE
documented "$(said_line 2)"
rm -f NAME.LZH

# The first '.' at the last of 255 bytes: the output's name is too long
# for the file system.
long=$(printf 'N%.0s' $(seq 250))NAME.
cp NAME.EXE "$long"
run 20 "$long"
documented "$(said_line 2)"

# A file size limit of 0 makes the copy's first write fail; the signal it
# raises is ignored, so the write returns an error instead.
start() { trap '' XFSZ; ulimit -f 0; exec -a PROG "$tool" "$@"; }
run 22 NAME.EXE
# "NAME.LZH " comes before the first piece of text on the same line.
documented "$(said_line 2 | sed 's/^NAME\.LZH //')" "$(said_line 3)"
rm -f NAME.LZH
start() { exec -a PROG "$tool" "$@"; }

# 289 seen through its low 8 bits.
run 33 '!'
documented "$(said_line 2)" "$(said_line 3)" "$(said_line 4)"

finish manpage

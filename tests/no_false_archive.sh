#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# No false archive: the search behind an unknown stub, over every ELF, PE
# and MZ file this machine has, finds nothing that is no archive. Each
# must give 11, but for the few that truly hold one, which the archiver
# must then accept. Skipped where none of the trees is there.
#   no_false_archive.sh TOOL
set -u
tool=$(realpath "$1")
. "$(dirname "$(realpath "$0")")/lib.sh"

# Files that hold a real archive, and the archiver that tests the cut.
declare -A holds=([/usr/bin/arj]="arj t")

trees=()
for t in /usr/bin /usr/lib /usr/x86_64-w64-mingw32 /usr/lib/wine /usr/lib/x86_64-linux-gnu/wine \
    /usr/share/wine; do
    [ -d "$t" ] && trees+=("$t")
done
[ ${#trees[@]} -gt 0 ] || { echo "no_false_archive: skipped: no tree of executables"; exit 77; }

# check FILE: one run on a link to it (the output lands beside the link).
check() {
    local f=$1 d status
    d=$(mktemp -d "$work/r.XXXXXX")
    ln -s "$f" "$d/in.bin"
    "$tool" "$d/in.bin" >"$d/log" 2>&1
    status=$?
    if [ "$status" -eq 11 ]; then
        echo "ok"
    elif [ "$status" -eq 0 ] && [ -n "${HOLDS:-}" ] && grep -qxF "$f" <<<"$HOLDS"; then
        echo "holds $f $(ls "$d"/in.* | grep -v 'in\.bin$')"
    else
        echo "FAIL: $f: exit status $status: $(tr -d '\r' <"$d/log" | tail -n 1)"
    fi
    rm -rf "$d"
}
export -f check
export tool work HOLDS
HOLDS=$(printf '%s\n' "${!holds[@]}")

# Executables by their first bytes: ELF, or MZ (PE and NE among them).
results=$(find "${trees[@]}" -type f -size +0 -print0 2>/dev/null |
    xargs -0 -P "$(nproc)" -n 64 sh -c 'for f; do
        m=$(head -c 4 "$f" 2>/dev/null | od -An -tx1 | tr -d " ")
        case $m in 7f454c46|4d5a*) echo "$f" ;; esac
    done' sh |
    tr '\n' '\0' | xargs -0 -P "$(nproc)" -n 1 bash -c 'check "$0"')
seen=$(grep -c . <<<"$results")
while IFS= read -r line; do
    case $line in
    ok) ok ;;
    holds\ *) ok ;;
    *) bad "${line#FAIL: }" ;;
    esac
done <<<"$results"
# Each file that holds an archive must have given it, and the archiver
# must accept the cut: made again here, where the output can be kept.
for f in "${!holds[@]}"; do
    [ -f "$f" ] || continue
    rm -rf h && mkdir h && ln -s "$f" h/in.bin
    if "$tool" h/in.bin >h/log 2>&1 && out=$(ls h/in.* | grep -v 'in\.bin$') && quiet ${holds[$f]} "$out"; then
        ok
    else
        bad "$f: its archive was not cut whole (status $?)"
    fi
done
echo "no_false_archive: $seen executables"
finish no_false_archive

#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The sample self-extractors in examples/: the script rebuilds them byte for
# byte, the tool cuts out exactly the archive inside each and the archivers
# accept it, the archives are of the kind their makers were asked for, and
# the README and the manual page show the runs as the tool prints them.
# Usage: examples.sh TOOL SFXKIT SOURCE_DIR
set -u
tool=$(realpath "$1")
SFXKIT=$(realpath "$2")
export SFXKIT # for make-examples.sh
src=$(realpath "$3")
ex=$src/examples
. "$(dirname "$(realpath "$0")")/lib.sh"

needs groff jlha lhasa arj 7zz

samples=(DOSLHA.EXE:LZH:sample.lzh WINLHA.EXE:LZH:sample.lzh ARJSFX.EXE:ARJ:sample.arj)

# The checked-in stubs are what the script makes of the checked-in archives.
"$ex/make-examples.sh" made >/dev/null || bad "make-examples.sh failed"
for s in "${samples[@]}"; do
    exe=${s%%:*}
    if cmp -s "$ex/$exe" "made/$exe"; then ok; else bad "examples/$exe is not what make-examples.sh makes"; fi
done

# lzh_kind FILE: "level METHOD" of its first header.
lzh_kind() { echo "$(od -An -tu1 -j20 -N1 "$1" | tr -d ' ') $(head -c 7 "$1" | tail -c 5)"; }

# archive_ok KIND ARCHIVE: the archivers test it and extract the members.
archive_ok() {
    local kind=$1 arc=$2
    rm -rf x && mkdir x
    if [ "$kind" = LZH ]; then
        quiet lhasa t "$arc" || { bad "lhasa t $arc"; return; }
        (cd x && quiet jlha x "../$arc") || { bad "jlha x $arc"; return; }
    else
        quiet arj t "$arc" || { bad "arj t $arc"; return; }
        (cd x && quiet arj x -y "../$arc") || { bad "arj x $arc"; return; }
    fi
    quiet 7zz t "$arc" || { bad "7zz t $arc"; return; }
    if diff -r "$ex/files" x >/dev/null; then ok; else bad "$arc: the members differ from examples/files"; fi
}

# The runs as the README and the manual show them: in English, in UTF-8,
# standard error with standard output.
unset LANGUAGE LANG LC_MESSAGES
export LC_ALL=C.UTF-8
# said FILE: appends the tool's output in FILE to said.txt.
said() { cat "$1" >>"$work/said.txt"; }
# ends_with FILE LINE WHAT: the tool's output in FILE ends with LINE, so
# that a run that printed nothing, or stopped early, fails here.
ends_with() {
    local last
    last=$(tail -n 1 "$1")
    if [ "$last" = "$2" ]; then ok; else bad "$3: last line '$last', wanted '$2'"; fi
}
# again DIR EXE KIND: a second run on DIR/EXE ends with 21, saying so.
again() {
    local status
    "$tool" "$1$2" >out.txt 2>&1
    status=$?
    said out.txt
    [ "$status" -eq 21 ] || bad "a second run on $1$2 ended with $status, not 21"
    ends_with out.txt "err: $1${2%.EXE}.$3 already exists: File exists." "a second run on $1$2"
}

# cut DIR EXE KIND ARCHIVE: runs the tool on DIR/EXE from the current
# directory, wants status 0 and DIR/NAME.KIND equal to ARCHIVE; appends
# what it printed to said.txt.
cut() {
    local dir=$1 exe=$2 kind=$3 arc=$4 status
    "$tool" "$dir$exe" >out.txt 2>&1
    status=$?
    said out.txt
    [ "$status" -eq 0 ] || { bad "$dir$exe: status $status"; return; }
    local out=$dir${exe%.EXE}.$kind
    ends_with out.txt "$out OK!" "$dir$exe"
    if cmp -s "$arc" "$out"; then ok; else bad "$out is not $arc"; return; fi
    archive_ok "$kind" "$out"
}

# The checked-in samples, run as the README does: from the top of a tree.
mkdir tree && cp -r "$ex" tree/examples && cd tree || exit 1
rm -f examples/*.LZH examples/*.ARJ
: >"$work/said.txt"
for s in "${samples[@]}"; do
    IFS=: read -r exe kind arc <<<"$s"
    cut examples/ "$exe" "$kind" "$ex/$arc"
done
again examples/ DOSLHA.EXE LZH
cd "$work" || exit 1
mv said.txt readme-runs.txt

# And as the manual page does: from inside the folder.
cd tree/examples || exit 1
rm -f ./*.LZH ./*.ARJ
: >"$work/said.txt"
for s in "${samples[@]}"; do
    IFS=: read -r exe kind arc <<<"$s"
    cut "" "$exe" "$kind" "$ex/$arc"
done
again "" ARJSFX.EXE ARJ
cd "$work" || exit 1
mv said.txt manual-runs.txt

kind=$(lzh_kind "$ex/sample.lzh")
if [ "$kind" = "2 -lh5-" ]; then ok; else bad "examples/sample.lzh: $kind, wanted level 2 and -lh5-"; fi

# Archives made afresh by jlha and arj, the ARJ one converted by sfxkit,
# wrapped again: the tool must find and copy them.
"$ex/make-examples.sh" --archives fresh >/dev/null || bad "make-examples.sh --archives failed"
kind=$(lzh_kind fresh/sample.lzh)
if [ "$kind" = "2 -lh5-" ]; then ok; else bad "a fresh sample.lzh: $kind, wanted level 2 and -lh5-"; fi
cd fresh || exit 1
: >"$work/said.txt"
for s in "${samples[@]}"; do
    IFS=: read -r exe kind arc <<<"$s"
    cut "" "$exe" "$kind" "$arc"
done
cd "$work" || exit 1

# shown RUNS TEXT WHAT: every line the runs printed is a whole line of the
# text; the banner's date may differ. Runs that printed nothing show
# nothing, and fail.
dateless() { sed -E 's/\[[0-9]{4}-[0-9]{2}-[0-9]{2}\]$/[DATE]/' "$1"; }
shown() {
    local line
    [ -s "$1" ] || bad "$3: the runs printed nothing to compare"
    dateless "$2" >text.txt
    while IFS= read -r line; do
        if grep -qxF -- "$line" text.txt; then ok; else bad "$3 lacks '$line'"; fi
    done < <(dateless "$1")
}
shown readme-runs.txt "$src/README.md" README.md
# The manual indents its examples: lines are compared without leading blanks.
groff -man -Tutf8 "$src/doc/sfxtail.1" 2>/dev/null | sed 's/.\x08//g; s/^ *//' |
    sed -n '/^EXAMPLES$/,/^SEE ALSO$/p' >manual-examples.txt
sed -i 's/^ *//' manual-runs.txt
shown manual-runs.txt manual-examples.txt "the manual's EXAMPLES"

finish examples

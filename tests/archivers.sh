#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Real archives made by the real archivers, wrapped in stubs of each kind:
# the tool's output must be the archive byte for byte, and the archivers
# must accept it.
#   archivers.sh TOOL SFXKIT     with SFXTAIL_WINE set, TOOL is the Windows
#                                build, run through that Wine
#   archivers.sh --make DIR SFXKIT
#                                makes the archives into DIR once, for the
#                                runs that SFXTAIL_ARCHIVES=DIR points at
#                                (making them takes most of the time)
set -u
make_into=
if [ "$1" = --make ]; then
    make_into=$(realpath -m "$2")
    kit=$(realpath "$3")
else
    tool=$(realpath "$1")
    kit=$(realpath "$2")
fi
. "$(dirname "$(realpath "$0")")/lib.sh"

needs jlha lhasa arj 7zz

# Fixed times, so that every run makes the same archives: the level-0 and
# level-1 headers carry a checksum over the time, and one in 256 of them
# is a '-' right before the method mark. Their DOS times are local time.
export TZ=UTC

# The members and every archive the checks below unwrap, made here.
make_archives() {
    # Members: text, deterministic binary, an empty file, and one of a few MB.
    mkdir members
    seq 1 40000 >members/count.txt
    "$kit" noise 70000 7 members/noise.bin
    : >members/empty.dat
    "$kit" noise 3000000 11 members/big.bin
    cat members/count.txt members/count.txt >>members/big.bin
    touch -d @1000000000 members/*
    local level method arc level_time
    # Each archive in a process of its own, all at once; one that could
    # not be made is missing, which the check below reports.
    for level in 0 1 2; do
        for method in 5 6 7; do
            arc=l${level}m${method}.lzh
            (cd members && quiet jlha "a${level}o${method}" "../$arc" count.txt noise.bin empty.dat big.bin ||
                rm -f "../$arc") &
        done
    done
    mkdir dash
    seq 1 300 >dash/one.txt
    seq 1000 1500 >dash/two.txt
    for level_time in 0:1000000014 1:1000000470; do
        level=${level_time%%:*}
        touch -d "@${level_time#*:}" dash/*
        arc=dash${level}.lzh
        (cd dash && quiet jlha "a${level}o5" "../$arc" one.txt two.txt) || bad "jlha could not make $arc"
    done
    # arj, one archive after another (its scratch files have fixed names),
    # beside the jlha ones.
    (
        for method in 0 1 2 3 4; do
            arc=m${method}.arj
            { (cd members && quiet arj a -y "-m${method}" "../$arc" count.txt noise.bin empty.dat big.bin) &&
                "$kit" arj30 "$arc" "old$arc"; } || rm -f "$arc"
        done
        # A BBS-style archive comment of 600 bytes makes the main header's
        # basic header 256 bytes or more.
        for i in 1 2 3 4 5 6 7 8; do
            echo "Line $i of a long archive comment, as the boards of the day added one."
        done >comment.txt
        { (cd members && quiet arj a -y -m1 -z../comment.txt ../long.arj count.txt noise.bin empty.dat big.bin) &&
            "$kit" arj30 long.arj oldlong.arj; } || rm -f long.arj
        # Self-extractors as today's arj makes them (an ELF stub, the ARJ
        # 3.x descriptor before the archive), of both kinds.
        for je in je je1; do
            (cd members && quiet arj a -y "-$je" "../sfx$je.exe" count.txt noise.bin empty.dat big.bin) ||
                rm -f "sfx$je.exe"
        done
    ) &
    wait
    for arc in l{0,1,2}m{5,6,7}.lzh dash0.lzh dash1.lzh m{0,1,2,3,4}.arj oldm{0,1,2,3,4}.arj long.arj oldlong.arj sfxje.exe sfxje1.exe; do
        [ -f "$arc" ] || bad "the archivers could not make $arc"
    done
}

if [ -n "$make_into" ]; then
    make_archives
    mkdir -p "$make_into"
    cp -a . "$make_into"/
    touch "$make_into/.made"
    finish archives
    exit
fi
if [ -n "${SFXTAIL_ARCHIVES:-}" ] && [ -e "$SFXTAIL_ARCHIVES/.made" ]; then
    cp -a "$SFXTAIL_ARCHIVES"/. .
else
    make_archives
fi

# run_tool SFX OUT STATUS: runs the tool on SFX, wants OUT and STATUS.
run_tool() {
    local sfx=$1 out=$2 want=$3 status
    rm -f "$out"
    ${SFXTAIL_WINE:+"$SFXTAIL_WINE"} "$tool" "$sfx" >run.log
    status=$?
    if [ "$status" -ne "$want" ]; then
        bad "$sfx: exit status $status, wanted $want"
        return 1
    fi
    # The Windows build's redirected lines end in CR LF, the POSIX build's
    # in LF.
    local last
    last=$(tr -d '\r' <run.log | tail -n 1)
    if [ "$want" -eq 0 ] && [[ $last != *"$out OK!" ]]; then
        bad "$sfx: no '$out OK!' line"
        return 1
    fi
    return 0
}

# same_members ARCHIVE: extracts with jlha, whose own test accepts garbage,
# and compares every member with the original.
same_members() {
    rm -rf x && mkdir x
    (cd x && quiet jlha x "../$1") || { bad "$1: jlha x failed"; return; }
    if diff -r members x/members >/dev/null 2>&1 || diff -r members x >/dev/null 2>&1; then
        ok
    else
        bad "$1: members extracted by jlha differ"
    fi
}

# arj_accepts ARCHIVE: arj and 7-Zip test it, and arj extracts the members
# as they were.
arj_accepts() {
    if quiet arj t "$1"; then ok; else bad "arj t $1"; fi
    if quiet 7zz t "$1"; then ok; else bad "7zz t $1"; fi
    rm -rf x && mkdir x
    if (cd x && quiet arj x -y "../$1") && diff -r members x >/dev/null; then
        ok
    else
        bad "$1: members extracted by arj differ"
    fi
}

# check_lzh ARCHIVE SFX OUT
check_lzh() {
    run_tool "$2" "$3" 0 || return
    if cmp -s "$1" "$3"; then ok; else bad "$2: $3 differs from $1"; return; fi
    if quiet lhasa t "$3"; then ok; else bad "lhasa t $3"; fi
    if quiet 7zz t "$3"; then ok; else bad "7zz t $3"; fi
    same_members "$3"
}

for level in 0 1 2; do
    for method in 5 6 7; do
        arc=l${level}m${method}.lzh
        [ -f "$arc" ] || continue
        "$kit" dos "$arc" "D${level}${method}.EXE"
        check_lzh "$arc" "D${level}${method}.EXE" "D${level}${method}.LZH"
    done
done

# Level-0 and level-1 archives whose first header's checksum byte is '-':
# "?--lh5-". The second '-' starts the mark; taking the first member's
# header, not the second's, is what keeps the first member.
for level in 0 1; do
    arc=dash${level}.lzh
    [ -f "$arc" ] || continue
    if [ "$(head -c 3 "$arc" | tail -c 2)" != "--" ]; then
        bad "$arc: checksum byte is not '-': the member times no longer give it"
        continue
    fi
    "$kit" dos "$arc" "DD${level}.EXE"
    "$kit" win 1 "" "" "$arc" "WD${level}.EXE"
    for sfx in "DD${level}" "WD${level}"; do
        run_tool "$sfx.EXE" "$sfx.LZH" 0 || continue
        if cmp -s "$arc" "$sfx.LZH"; then ok; else bad "$sfx.EXE: $sfx.LZH differs from $arc"; continue; fi
        if quiet lhasa t "$sfx.LZH"; then ok; else bad "lhasa t $sfx.LZH"; fi
        if [ "$(7zz l -ba "$sfx.LZH" 2>/dev/null | grep -c '\.txt$')" -eq 2 ]; then
            ok
        else
            bad "7zz does not list both members of $sfx.LZH"
        fi
        rm -rf x && mkdir x
        if (cd x && quiet jlha x "../$sfx.LZH") && diff -r dash x >/dev/null; then
            ok
        else
            bad "$sfx.LZH: members extracted by jlha differ"
        fi
    done
done

# Windows stubs of both variants, archive past the first 20480 bytes.
"$kit" win 1 "Setup of Tools" "setup.exe /s" l2m5.lzh W1.EXE
check_lzh l2m5.lzh W1.EXE W1.LZH
"$kit" win 2 "Setup of Tools" "setup.exe /s" l1m6.lzh W2.EXE
check_lzh l1m6.lzh W2.EXE W2.LZH
if tr -d '\r' <run.log | grep -qxF "   Title: Setup of Tools" &&
    tr -d '\r' <run.log | grep -qxF "     Run: setup.exe /s"; then
    ok
else
    bad "W2.EXE: Title and Run lines missing"
fi

# ARJ: each archive as arj writes it (a 34-byte main header, as every arj
# since 2.50 does) and turned into the 30-byte form of the early versions.
# check_arj ARCHIVE SFX OUT
check_arj() {
    "$kit" arj "$1" "$2"
    run_tool "$2" "$3" 0 || return
    if cmp -s "$1" "$3"; then ok; else bad "$3 differs from $1"; return; fi
    arj_accepts "$3"
}

for method in 0 1 2 3 4; do
    arc=m${method}.arj
    [ -f "$arc" ] || continue
    if [ "$(od -An -tu1 -j4 -N1 "$arc" | tr -d ' ')" != 34 ]; then
        bad "$arc: arj no longer writes a 34-byte main header"
    fi
    check_arj "$arc" "A${method}.EXE" "A${method}.ARJ"
    if quiet arj t "old$arc" && quiet 7zz t "old$arc"; then ok; else bad "converted $arc rejected"; continue; fi
    check_arj "old$arc" "O${method}.EXE" "O${method}.ARJ"
done

# The long comment's main header, in both forms: its basic header size is
# 256 or more, and the old form's first file header fits the pattern too.
for arc in long.arj oldlong.arj; do
    [ -f "$arc" ] || continue
    if [ "$(od -An -tu1 -j3 -N1 "$arc" | tr -d ' ')" -eq 0 ]; then
        bad "$arc: the comment no longer makes the basic header 256 bytes or more"
    fi
    check_arj "$arc" "C${arc%%.*}.EXE" "C${arc%%.*}.ARJ"
done

# The kinds told by their own marks, and stubs of no known kind, around
# the real archives: each is cut byte for byte and tested.
# check_kind KIND ARCHIVE EXT [TESTERS]
check_kind() {
    local kind=$1 arc=$2 ext=$3 testers=${4:-lhasa 7zz} t
    local sfx="K$kind.EXE" out="K$kind.$ext"
    "$kit" kind "$kind" "$arc" "$sfx"
    run_tool "$sfx" "$out" 0 || return
    if [ "$(head -c "$(stat -c %s "$arc")" "$out" | cmp -s - "$arc" && echo same)" = same ]; then
        ok
    else
        bad "$sfx: $out does not begin with $arc"
        return
    fi
    for t in $testers; do
        if quiet "$t" t "$out"; then ok; else bad "$t t $out"; fi
    done
}
check_kind lharc-com l0m5.lzh LZH
check_kind lharc-exe l0m5.lzh LZH
check_kind declha l1m5.lzh LZH
check_kind declha-u l1m6.lzh LZH
check_kind lh2 l0m5.lzh LZH
check_kind pe l2m5.lzh LZH
check_kind elf l2m7.lzh LZH
# LArc and PMarc archives, their members made here in literals of -lz5-
# and -pm2-, which lhasa reads: count.txt spans the points where -pm2-
# data may carry a new code tree (4 KiB, then every 4 KiB).
"$kit" members -lz5- larc.lzs members/count.txt members/empty.dat
"$kit" members -pm2- pmarc.pma members/count.txt members/empty.dat
check_kind larc larc.lzs LZS lhasa
check_kind pmarc pmarc.pma PMA lhasa

# Real ARJ self-extractors of today's arj: the archive after the stub's
# descriptor, tested by arj and 7-Zip, and the members as they were.
for je in je je1; do
    [ -f "sfx$je.exe" ] || continue
    run_tool "sfx$je.exe" "sfx$je.ARJ" 0 || continue
    if grep -q "sfx$je.exe is ARJ's SFX" run.log; then ok; else bad "sfx$je.exe: not told as ARJ's SFX"; fi
    arj_accepts "sfx$je.ARJ"
done

# An ARJ stub whose last byte is 0x60, right before the header's 60 EA,
# with each form of the main header.
for form in A O; do
    arc=m1.arj
    [ "$form" = O ] && arc=oldm1.arj
    stub_end=$(($(stat -c %s "${form}1.EXE") - $(stat -c %s "$arc")))
    cp "${form}1.EXE" "${form}60.EXE"
    printf '\x60' | dd of="${form}60.EXE" bs=1 seek=$((stub_end - 1)) conv=notrunc status=none
    if run_tool "${form}60.EXE" "${form}60.ARJ" 0 && cmp -s "$arc" "${form}60.ARJ"; then
        ok
    else
        bad "${form}60.EXE: ${form}60.ARJ is not $arc"
    fi
done

finish archivers

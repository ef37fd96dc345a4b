#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Times sfxtail against the plain tools that do the same I/O, on inputs held
# in the page cache: the copy against cp, dd and tail; the search against
# cat and dd on bodies of many kinds; a small run against true and cp; and
# the tool's peak RSS from 1 MiB to 4 GiB. Every output is checked first.
# A benchmark, not a test: it prints figures and targets, and fails only
# when it cannot run or an output is wrong.
#
#   bench/run.sh [SFXTAIL]    without SFXTAIL it builds build/sfxtail
#   RUNS=11 COPY_MIB=1024 SCAN_MIB=512 BODIES="zeros text"   environment
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
runs=${RUNS:-11}
copy_mib=${COPY_MIB:-1024}
scan_mib=${SCAN_MIB:-512}
bodies=${BODIES:-"zeros random text dash8 dash lx lxx arj-zeros arj8 arj arj-near"}

if [ $# -ge 1 ]; then
    tool=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
else
    cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build "$root/build" --target sfxtail -j "$(nproc)" >/dev/null
    tool=$root/build/sfxtail
fi
[ -x "$tool" ] || { echo "bench: no executable $tool" >&2; exit 1; }

if [ ! -x /usr/bin/time ]; then
    if [ "$(id -u)" -eq 0 ]; then
        export DEBIAN_FRONTEND=noninteractive
        apt-get update -qq
        apt-get install -y -qq --no-install-recommends time >/dev/null
    else
        echo "bench: /usr/bin/time missing (install the time package); no RSS figures" >&2
    fi
fi

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# The copy's input, cp's input of the same size and one output, plus room.
need_kib=$(((3 * copy_mib + 64) * 1024))
free_kib=$(df -Pk "$tmp" | awk 'NR == 2 { print $4 }')
if [ "$free_kib" -lt "$need_kib" ]; then
    echo "bench: $tmp has $((free_kib / 1024)) MiB free, needs $((need_kib / 1024)) MiB" >&2
    exit 1
fi
# Slower runs from the disk would measure the disk, not the tool.
avail_kib=$(awk '/^MemAvailable:/ { print $2 }' /proc/meminfo)
if [ "$avail_kib" -lt "$need_kib" ]; then
    echo "bench: only $((avail_kib / 1024)) MiB of memory available; inputs may not stay cached" >&2
fi
# The output name is the input's cut at its first '.', path included, and
# mktemp's directory name has one: work in it by relative names.
cd "$tmp"

# The stubs of the sample self-extractors (DOS-style LHA and ARJ, 1024
# bytes each): each sample less the archive it carries.
stub_from() { head -c $(($(stat -c %s "$1") - $(stat -c %s "$2"))) "$1"; }
dos_stub() { stub_from "$root/examples/DOSLHA.EXE" "$root/examples/sample.lzh"; }
arj_stub() { stub_from "$root/examples/ARJSFX.EXE" "$root/examples/sample.arj"; }
# Header starts: "-lh" completes at offset 4 of a level-0 style header;
# 60 EA, a basic header size below 256 and a first header size of 30.
lzh_header() { printf '\052\021-lh5-'; }
arj_header() { printf '\140\352\052\000\036'; }

# repeat MIB FORMAT [ARG...]: the bytes printf makes of them over and over, MIB MiB of
# them (a MiB need not hold whole units: no body's unit can form a header
# where two meet).
repeat() {
    local i
    printf -- "$2" "${@:3}" >unit
    [ -s unit ] || { echo "bench: empty unit" >&2; exit 1; }
    while [ "$(stat -c %s unit)" -lt 1048576 ]; do
        cat unit unit >unit.2
        mv unit.2 unit
    done
    for ((i = 0; i < $1; i++)); do head -c 1048576 unit; done
    rm -f unit
}
# body KIND MIB: a search body that holds no header of the stub's kind.
# Random bodies lose their 'l' (or 0xEA), so no header forms by chance.
body() {
    local mib=$2 bytes=$(($2 * 1024 * 1024))
    case $1 in
    zeros | arj-zeros) head -c "$bytes" /dev/zero ;;
    random) head -c "$bytes" /dev/urandom | tr 'l' 'L' ;;
    # Prose: the README over and over, its one "-lh" disarmed.
    text) sed 's/-lh/-Lh/g' "$root/README.md" >text && repeat "$mib" '%s' "$(cat text)" ;;
    dash8) head -c "$bytes" /dev/urandom | tr 'l' 'L' | tr '\000-\037' '-' ;;
    dash) repeat "$mib" '-' ;;
    lx) repeat "$mib" '-l' ;;
    lxx) repeat "$mib" '--lx' ;;
    arj8) head -c "$bytes" /dev/urandom | tr '\352' '\353' | tr '\000-\037' '\140' ;;
    arj) repeat "$mib" '\140' ;;
    # Four of the header's five bytes: the first header size is 31.
    arj-near) repeat "$mib" '\140\140\352\001\000\037' ;;
    esac
}
stub_of() { case $1 in arj*) arj_stub ;; *) dos_stub ;; esac; }
header_of() { case $1 in arj*) arj_header ;; *) lzh_header ;; esac; }
ext_of() { case $1 in arj*) echo ARJ ;; *) echo LZH ;; esac; }

# Prints the seconds one run of the command takes. The sync first lets the
# file system settle the last output's removal outside the timed part.
seconds() {
    local t0 t1
    sync
    t0=$(date +%s%N)
    "$@" >/dev/null || { echo "bench: $* failed" >&2; exit 1; }
    t1=$(date +%s%N)
    awk -v us="$(((t1 - t0) / 1000))" 'BEGIN { printf "%.4f\n", us / 1e6 }'
}
median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

# race NAME CMD...: runs every named command RUNS times, interleaved and
# every other round in reverse, so that no command always follows the same
# other one; each is a shell function. Leaves medians in med_NAME.
race() {
    local i what order
    rm -f t.*
    for ((i = 0; i < runs; i++)); do
        order="$*"
        [ $((i % 2)) -eq 1 ] && order=$(printf '%s\n' "$@" | tac | tr '\n' ' ')
        for what in $order; do
            seconds "run_$what" >>"t.$what"
            rm -f ./*.LZH ./*.ARJ out.*
        done
    done
    for what in "$@"; do
        printf -v "med_$what" '%s' "$(median <"t.$what")"
    done
}

echo "machine: $(nproc) CPUs, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')"
echo "seconds, medians of $runs interleaved runs, inputs in the page cache"

# The copy: the header right after the stub, then COPY_MIB of zeros.
{ dos_stub; lzh_header; head -c $((copy_mib * 1024 * 1024)) /dev/zero; } >copy.exe
stub_size=$(dos_stub | wc -c)
tail -c +$((stub_size + 1)) copy.exe >plain.bin
cat copy.exe plain.bin >/dev/null
"$tool" copy.exe >/dev/null
cmp -s copy.LZH plain.bin || { echo "bench: the copy's output is wrong" >&2; exit 1; }
rm -f copy.LZH
run_tool() { "$tool" copy.exe; }
run_cp() { cp plain.bin out.cp; }
run_dd() { dd if=copy.exe of=out.dd bs=20480 skip="$stub_size" iflag=skip_bytes status=none; }
run_tail() { tail -c +$((stub_size + 1)) copy.exe >out.tail; }
race tool cp dd tail
echo "copy of $copy_mib MiB: sfxtail $med_tool  cp $med_cp  dd $med_dd  tail $med_tail"
echo "  sfxtail/cp $(ratio "$med_tool" "$med_cp") (target <= 1.15)" \
    " sfxtail/dd $(ratio "$med_tool" "$med_dd")  sfxtail/tail $(ratio "$med_tool" "$med_tail")"
rm -f copy.exe plain.bin

# The search: SCAN_MIB of each body before the header, so that the whole
# body is searched and the output is the header alone.
declare -A target=([zeros]=1.0 [arj-zeros]=1.0 [random]=1.1 [text]=1.5 [dash8]=1.5 [dash]=1.5
    [arj8]=1.5 [arj]=1.5 [lx]=6 [lxx]=6 [arj-near]=6)
echo "search through $scan_mib MiB:"
printf '  %-10s %8s %8s %8s %9s %10s\n' body sfxtail cat dd sfxtail/dd sfxtail/cat
for kind in $bodies; do
    # A zero byte between: with the matcher of old builds, which passed over
    # a header right after a byte that broke a partial match, the same
    # inputs must be right too, for before-and-after figures.
    { stub_of "$kind"; body "$kind" "$scan_mib"; printf '\000'; header_of "$kind"; } >scan.exe
    cat scan.exe >/dev/null
    out=scan.$(ext_of "$kind")
    "$tool" scan.exe >/dev/null
    header_of "$kind" | cmp -s - "$out" || { echo "bench: wrong output for the $kind body" >&2; exit 1; }
    rm -f "$out"
    run_tool() { "$tool" scan.exe; }
    run_cat() { cat scan.exe; }
    run_dd() { dd if=scan.exe of=/dev/null bs=20480 status=none; }
    race tool cat dd
    printf '  %-10s %8s %8s %8s %9s %10s   (target <= %s)\n' "$kind" "$med_tool" "$med_cat" "$med_dd" \
        "$(ratio "$med_tool" "$med_dd")" "$(ratio "$med_tool" "$med_cat")" "${target[$kind]}"
done
rm -f scan.exe

# A small run: a 30 KiB self-extractor, against true and cp of the file.
{ dos_stub; lzh_header; head -c $((29 * 1024)) /dev/urandom | tr 'l' 'L'; } >small.exe
runs_small=$((runs * 20))
run_tool() { "$tool" small.exe; }
run_true() { /bin/true; }
run_cp() { cp small.exe out.small; }
saved_runs=$runs
runs=$runs_small
race tool cp true
runs=$saved_runs
echo "small run (30 KiB), median of $runs_small: sfxtail $med_tool  cp $med_cp  true $med_true"
echo "  sfxtail/true $(ratio "$med_tool" "$med_true")  sfxtail/cp $(ratio "$med_tool" "$med_cp")"

if [ -x /usr/bin/time ]; then
    # Peak RSS in KiB, the largest of three runs.
    rss() {
        for _ in 1 2 3; do
            /usr/bin/time -v "$@" 2>&1 >/dev/null | awk '/Maximum resident set size/ { print $NF }'
            rm -f ./*.LZH
        done | sort -n | tail -1
    }
    # Bodies of zeros held sparse: a 4 GiB search costs no disk.
    sparse() {
        { dos_stub; } >"$2"
        truncate -s $(($1 * 1024 * 1024 + stub_size)) "$2"
        lzh_header >>"$2"
    }
    sparse 1 r1.exe
    sparse 4096 r4g.exe
    { dos_stub; lzh_header; head -c $((1024 * 1024 * 1024)) /dev/zero; } >r1g.exe
    echo "peak RSS in KiB (target <= 2560):"
    echo "  sfxtail: 30 KiB $(rss "$tool" small.exe), 1 MiB search $(rss "$tool" r1.exe)," \
        "4 GiB search $(rss "$tool" r4g.exe), 1 GiB copy $(rss "$tool" r1g.exe)"
    echo "  for reference: true $(rss true), cp of 30 KiB $(rss cp small.exe out.small)," \
        "dd $(rss dd if=small.exe of=/dev/null bs=20480 status=none)"
    rm -f r1.exe r4g.exe r1g.exe
fi

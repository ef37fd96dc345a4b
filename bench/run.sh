#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Times sfxtail against the plain tools that do the least the same job
# needs: the search against cat of the same file, warm (the input in the
# page cache) and cold (its pages dropped before each run); the copy
# against cp of the same file on tmpfs, ext4 and XFS; a small run against
# bench/small.c, a C program that only opens the input, creates the output
# and copies it with one read and one write; and the tool's peak RSS.
# Every process is timed directly (hyperfine -N, one run at a time, the
# commands taken in turn, the order reversed every other round), and every
# output of a timed run is checked. A benchmark, not a test: it prints
# figures and targets, and fails only when it cannot run or an output is
# wrong. Figures: bench/README.md.
#
#   bench/run.sh [SFXTAIL]    without SFXTAIL it builds build/sfxtail
#   RUNS=11 COPY_MIB=1024 SCAN_MIB=512 COLD_MIB=1024 BODIES="zeros text"
#   SPARSE_GIB=16 XFS=0 EXT4=0 (skip the copies on images, which need root)
#   BASELINE=path/to/an/earlier/sfxtail (also times it on the aligned copies)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
runs=${RUNS:-11}
copy_mib=${COPY_MIB:-1024}
scan_mib=${SCAN_MIB:-512}
sparse_gib=${SPARSE_GIB:-16}
cold_mib=${COLD_MIB:-1024}
bodies=${BODIES:-"zeros random text worst dash8 dash lx lxx near-lzh holes arj8 arj arj-near"}
baseline=
if [ -n "${BASELINE:-}" ]; then
    baseline=$(cd "$(dirname "$BASELINE")" && pwd)/$(basename "$BASELINE")
fi

for c in hyperfine python3 cc; do
    command -v "$c" >/dev/null || { echo "bench: $c is not installed" >&2; exit 1; }
done
if [ $# -ge 1 ]; then
    tool=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
else
    cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build "$root/build" --target sfxtail -j "$(nproc)" >/dev/null
    tool=$root/build/sfxtail
fi
[ -x "$tool" ] || { echo "bench: no executable $tool" >&2; exit 1; }

tmp=$(mktemp -d)
mnts=()
cleanup() {
    cd /
    for m in "${mnts[@]}"; do umount "$m" || true; done
    rm -rf "$tmp"
}
trap cleanup EXIT
# The copy's input and the two outputs, plus room.
need_kib=$(((3 * copy_mib + 64) * 1024))
free_kib=$(df -Pk "$tmp" | awk 'NR == 2 { print $4 }')
if [ "$free_kib" -lt "$need_kib" ]; then
    echo "bench: $tmp has $((free_kib / 1024)) MiB free, needs $((need_kib / 1024)) MiB" >&2
    exit 1
fi
# The output name is the input's cut at its first '.', path included, and
# mktemp's directory name has one: work in it by relative names.
cd "$tmp"
cc -O2 -o small "$root/bench/small.c"

# The stubs of the sample self-extractors: each sample less its archive.
# The DOS stub's search starts at 86 (not a multiple of the block size),
# the Windows stub's at the 2048 it stores, the ARJ stub's at 32.
stub_from() { head -c $(($(stat -c %s "$1") - $(stat -c %s "$2"))) "$1"; }
dos_stub() { stub_from "$root/examples/DOSLHA.EXE" "$root/examples/sample.lzh"; }
win_stub() { stub_from "$root/examples/WINLHA.EXE" "$root/examples/sample.lzh"; }
arj_stub() { stub_from "$root/examples/ARJSFX.EXE" "$root/examples/sample.arj"; }
lzh_header() { printf '\052\021-lh5-'; }
# 60 EA, a basic header size below 256, first header size 34 (current arj).
arj_header() { printf '\140\352\051\000\042'; }

# repeat MIB FORMAT [ARG...]: the bytes printf makes of them over and over.
repeat() {
    local i
    printf -- "$2" "${@:3}" >unit
    while [ "$(stat -c %s unit)" -lt 1048576 ]; do
        cat unit unit >unit.2
        mv unit.2 unit
    done
    for ((i = 0; i < $1; i++)); do head -c 1048576 unit; done
    rm -f unit
}
# scatter MIB PAIR DROP: random bytes without the bytes of DROP, with the
# two bytes of PAIR put at random places 0.69 times per 64 bytes: half of
# the 64-byte blocks start a header somewhere, half do not, at random.
scatter() {
    python3 - "$1" "$2" "$3" <<'PY'
import os, random, sys
n = int(sys.argv[1]) << 20
pair = bytes.fromhex(sys.argv[2])
table = bytearray(range(256))
for c in bytes.fromhex(sys.argv[3]):
    table[c] = c ^ 0x10
body = bytearray(os.urandom(n).translate(bytes(table)))
random.seed(5)
for p in random.sample(range(0, n - 2, 2), int(n / 64 * 0.69)):
    body[p:p + 2] = pair
sys.stdout.buffer.write(body)
PY
}
# body KIND MIB: a search body that holds no header of any kind.
body() {
    local mib=$2 bytes=$(($2 << 20))
    case $1 in
    zeros) head -c "$bytes" /dev/zero ;;
    # Random bytes lose their 'l' and 0xEA, so that no header forms.
    random) head -c "$bytes" /dev/urandom | tr 'l\352' 'L\353' ;;
    # Prose: the README over and over, its "-lh" disarmed.
    text) sed 's/-lh/-Lh/g' "$root/README.md" >text && repeat "$mib" '%s' "$(cat text)" ;;
    dash8) head -c "$bytes" /dev/urandom | tr 'l' 'L' | tr '\000-\037' '-' ;;
    dash) repeat "$mib" '-' ;;
    lx) repeat "$mib" '-l' ;;
    lxx) repeat "$mib" '--lx' ;;
    # The bodies that defeated the earlier skip: the first two bytes of
    # the pattern in half the blocks, at random.
    worst-lzh) scatter "$mib" 2d6c 2d6c68 ;;
    worst-arj) scatter "$mib" 60ea 60ea000102030405060708090a ;;
    # Behind an unknown stub: a level-0 -lh5- header every 64 bytes, each
    # with a wrong checksum, for the header check to refuse.
    near-lzh)
        python3 - "$mib" <<'PY'
import os, sys
n = int(sys.argv[1]) << 20
out = bytearray(os.urandom(n).replace(b"-", b"+"))
for p in range(0, n, 64):
    out[p:p + 7] = bytes([0x20, 0]) + b"-lh5-"
    out[p + 20:p + 22] = bytes([0, 8])  # level 0, a name of 8 bytes
    out[p + 1] = (sum(out[p + 2:p + 34]) + 1) & 0xFF
sys.stdout.buffer.write(out)
PY
        ;;
    arj8) head -c "$bytes" /dev/urandom | tr '\352' '\353' | tr '\000-\037' '\140' ;;
    arj) repeat "$mib" '\140' ;;
    # A header's five bytes but one: the first header size is 35.
    arj-near) repeat "$mib" '\140\140\352\001\000\043' ;;
    esac
}
# settle FILE...: the files in the page cache as a read from disk leaves
# them. How a file was written decides how its cached pages are grouped:
# one written through a pipe in small writes reads several times slower
# than one read in from disk, so a floor timed on it would be no floor.
settle() {
    python3 - "$@" <<'PY'
import os, sys
for name in sys.argv[1:]:
    fd = os.open(name, os.O_RDONLY)
    os.fsync(fd)
    os.posix_fadvise(fd, 0, 0, os.POSIX_FADV_DONTNEED)
    while os.read(fd, 1 << 20):
        pass
    os.close(fd)
PY
}
# The command that drops a file's pages from the cache, for a cold run.
drop_cmd() {
    echo "python3 -c 'import os; os.posix_fadvise(os.open(\"$1\", os.O_RDONLY), 0, 0, os.POSIX_FADV_DONTNEED)'"
}
# What no executable begins with: the search behind an unknown stub, for
# an archive that proves itself (-lh0-, "A", one byte, the end mark).
plain_stub() { printf 'not an executable\r\n'; }
proven_lzh() { printf '\027\302-lh0-\001\0\0\0\001\0\0\0\0\0\0\0\040\0\001A\0\0x\0'; }
header_of() { case $1 in arj) arj_header ;; plain) proven_lzh ;; *) lzh_header ;; esac; }
ext_of() { case $1 in arj) echo ARJ ;; *) echo LZH ;; esac; }

# race LABEL CMD...: times each command (a string, split as the shell
# splits words) RUNS times, CHUNK runs at a time (1 unless set), in turn,
# every other round in reverse; before each run the outputs are removed
# and PREP runs (untimed), after each chunk `check` must pass. Leaves the
# medians, in seconds, in med[0], med[1]..., and the least and greatest of
# the rounds' ratios of the first command to the second in lo and hi.
declare -a med
chunk=1
prep=true
lo=0
hi=0
race() {
    local label=$1 i j k n order
    shift
    n=$#
    local -a cmds=("$@")
    rm -f t.*
    printf 'rm -f copy.LZH small.LZH scan.LZH scan.ARJ cold.LZH sparse.LZH out.cp s.out\n%s\n' \
        "$prep" >"$tmp/prep.sh"
    for ((i = 0; i < runs; i += chunk)); do
        order=$(seq 0 $((n - 1)))
        [ $((i / chunk % 2)) -eq 1 ] && order=$(seq $((n - 1)) -1 0)
        for j in $order; do
            rm -f ./*.LZH ./*.ARJ out.*
            hyperfine -N -r "$chunk" -w 0 --prepare "sh $tmp/prep.sh" \
                --export-json t.json "${cmds[$j]}" >/dev/null 2>&1 ||
                { echo "bench: $label: '${cmds[$j]}' failed" >&2; exit 1; }
            python3 -c 'import json; print(*json.load(open("t.json"))["results"][0]["times"], sep="\n")' \
                >>"t.$j"
            check "$j" || { echo "bench: $label: wrong output of '${cmds[$j]}'" >&2; exit 1; }
        done
    done
    for ((k = 0; k < n; k++)); do
        med[k]=$(sort -g "t.$k" | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')
    done
    # The ratio of each round, of its runs' medians.
    read -r lo hi < <(python3 -c 'import statistics as s, sys
c = int(sys.argv[1])
a, b = ([float(x) for x in open(f)] for f in ("t.0", "t.1"))
r = [s.median(a[i:i + c]) / s.median(b[i:i + c]) for i in range(0, len(a), c)]
print("%.2f %.2f" % (min(r), max(r)))' "$chunk")
    rm -f ./*.LZH ./*.ARJ out.*
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
ms() { awk -v a="$1" 'BEGIN { printf "%.1f", a * 1000 }'; }
us() { awk -v a="$1" 'BEGIN { printf "%.0f", a * 1000000 }'; }
fs_of() { df -PT "$1" | awk 'NR == 2 { print $2 }'; }

echo "machine: $(nproc) CPUs, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')"
echo "medians of $runs interleaved runs (hyperfine -N); [least-greatest ratio of a round]"

# The copies, in the folder they run in: the tool's output, cp's copy of
# the same input, the earlier tool's output.
copy_check() {
    case $1 in
    1) cmp -s copy.exe out.cp ;;
    *) cmp -s copy.LZH want.bin ;;
    esac
}
# copy_case DIR STUB_SIZE: a random archive of COPY_MIB after a DOS stub of
# STUB_SIZE, against cp of the same input. A stub of 1024 puts the header
# at no multiple of the block size; one of 8192 at one, where the tool
# clones first.
copy_case() {
    local dir=$1 size=$2 fs
    { dos_stub; head -c $((size - $(dos_stub | wc -c))) /dev/zero; lzh_header
      head -c $((copy_mib << 20)) /dev/urandom; } >"$dir/copy.exe"
    tail -c +$((size + 1)) "$dir/copy.exe" >"$dir/want.bin"
    settle "$dir/copy.exe" "$dir/want.bin"
    fs=$(fs_of "$dir")
    pushd "$dir" >/dev/null
    check() { copy_check "$@"; }
    race copy "$tool copy.exe" "cp copy.exe out.cp"
    echo "copy of $copy_mib MiB on $fs, header at $size: sfxtail $(ms "${med[0]}") ms," \
        "cp $(ms "${med[1]}") ms, sfxtail/cp $(ratio "${med[0]}" "${med[1]}") [$lo-$hi] (target <= 1.0)"
    if [ -n "$baseline" ] && [ "$size" -ne 1024 ]; then
        check() { cmp -s copy.LZH want.bin; }
        race copy "$tool copy.exe" "$baseline copy.exe"
        echo "copy of $copy_mib MiB on $fs, header at $size: sfxtail $(ms "${med[0]}") ms," \
            "the earlier sfxtail $(ms "${med[1]}") ms, new/earlier $(ratio "${med[0]}" "${med[1]}")" \
            "[$lo-$hi] (target <= 0.85 on ext4)"
    fi
    popd >/dev/null
    rm -f "$dir/copy.exe" "$dir/want.bin"
}
copy_on() {
    copy_case "$1" 1024
    copy_case "$1" 8192
}
# image FS MKFS...: a loop image of that file system mounted on $tmp/FS;
# false where it cannot be made or mounted here.
image() {
    local fs=$1
    shift
    truncate -s $((3 * copy_mib + 512))M "$fs.img"
    mkdir "$fs"
    if "$@" "$fs.img" >/dev/null 2>&1 && mount -o loop "$fs.img" "$fs" 2>/dev/null; then
        mnts+=("$tmp/$fs")
        return 0
    fi
    rm -f "$fs.img"
    return 1
}

# The copies on ext4 (the folder's own file system where it is one, else
# an image), tmpfs and XFS with reflink (where cp shares the blocks of the
# whole file, and the tool those of an archive whose header stands at a
# multiple of the block size).
if [ "$(fs_of .)" = ext4 ]; then
    copy_on .
elif [ "${EXT4:-1}" != 0 ] && [ "$(id -u)" -eq 0 ] && image ext4 mkfs.ext4 -q -F; then
    copy_on ext4
else
    echo "bench: no ext4 copy (EXT4=0, not root, or no image)"
fi
shm_kib=$(df -Pk /dev/shm 2>/dev/null | awk 'NR == 2 { print $4 }')
if [ "$(fs_of /dev/shm 2>/dev/null)" = tmpfs ] && [ "${shm_kib:-0}" -gt "$need_kib" ]; then
    shm=$(mktemp -d /dev/shm/sfxtail-bench.XXXXXX)
    copy_on "$shm"
    rm -rf "$shm"
fi
if [ "${XFS:-1}" != 0 ] && [ "$(id -u)" -eq 0 ] && command -v mkfs.xfs >/dev/null &&
    image xfs mkfs.xfs -q -m reflink=1; then
    copy_on xfs
else
    echo "bench: no XFS copy (XFS=0, not root, no mkfs.xfs, or no image)"
fi

# The search: SCAN_MIB of each body before the header, so that all of it
# is searched and the output is the header alone: random bytes, zeros,
# text and the worst body from each stub, the near misses from the stub
# whose pattern they nearly hold.
declare -A target=([zeros]=1.0 [random]=1.0 [text]=1.0 [worst]=1.0 [dash8]=1.1 [dash]=1.1
    [lx]=1.1 [lxx]=1.1 [near-lzh]=1.3 [arj8]=1.1 [arj]=1.1 [arj-near]=1.1 [holes]=1.3)
echo "search through $scan_mib MiB, warm, against cat of the same file:"
printf '  %-10s %-5s %10s %9s %11s\n' body stub "sfxtail ms" "cat ms" sfxtail/cat
scan_case() {
    local kind=$1 stub=$2 made=$1 out
    if [ "$kind" = worst ]; then
        made=worst-lzh
        [ "$stub" = arj ] && made=worst-arj
    fi
    if [ "$kind" = holes ]; then
        # Blocks of random bytes and holes of 4 KiB each, in turn: as many
        # holes as can be, none worth passing over.
        dos_stub >scan.exe
        python3 - "$scan_mib" "$(stat -c %s scan.exe)" <<'PY'
import os, sys
n = int(sys.argv[1]) << 20
with open("scan.exe", "r+b") as f:
    for at in range(0, n, 8192):
        f.seek(int(sys.argv[2]) + at)
        f.write(os.urandom(4096).replace(b"l", b"L"))
    f.truncate(int(sys.argv[2]) + n)
PY
        { printf '\000'; header_of "$stub"; } >>scan.exe
    else
        { "${stub}_stub"; body "$made" "$scan_mib"; printf '\000'; header_of "$stub"; } >scan.exe
    fi
    settle scan.exe
    header_of "$stub" >want.bin
    out=scan.$(ext_of "$stub")
    check() { [ "$1" -eq 1 ] || cmp -s "$out" want.bin; }
    race "$kind" "$tool scan.exe" "cat scan.exe"
    printf '  %-10s %-5s %10s %9s %11s   [%s-%s] (target <= %s)\n' "$kind" "$stub" \
        "$(ms "${med[0]}")" "$(ms "${med[1]}")" "$(ratio "${med[0]}" "${med[1]}")" "$lo" "$hi" \
        "${target[$kind]}"
}
for kind in $bodies; do
    case $kind in
    zeros | random | text | worst)
        for stub in dos win arj; do scan_case "$kind" "$stub"; done ;;
    arj*) scan_case "$kind" arj ;;
    near-lzh) scan_case "$kind" plain ;;
    *) scan_case "$kind" dos ;;
    esac
done
rm -f scan.exe want.bin

# Cold: COLD_MIB of random bytes after the DOS stub, on the folder's file
# system, its pages dropped from the cache before each run.
{ dos_stub; body random "$cold_mib"; printf '\000'; lzh_header; } >cold.exe
settle cold.exe
lzh_header >want.bin
check() { [ "$1" -eq 1 ] || cmp -s cold.LZH want.bin; }
prep=$(drop_cmd cold.exe)
race cold "$tool cold.exe" "cat cold.exe"
prep=true
echo "search through $cold_mib MiB, cold, on $(fs_of .): sfxtail $(ms "${med[0]}") ms," \
    "cat $(ms "${med[1]}") ms, sfxtail/cat $(ratio "${med[0]}" "${med[1]}") [$lo-$hi] (target <= 1.0)"
rm -f cold.exe want.bin

# A sparse input: the DOS stub, SPARSE_GIB of hole, the header.
dos_stub >sparse.exe
truncate -s $((sparse_gib << 30)) sparse.exe
lzh_header >>sparse.exe
lzh_header >want.bin
check() { [ "$1" -eq 1 ] || cmp -s sparse.LZH want.bin; }
saved_runs=$runs
runs=3
race sparse "$tool sparse.exe" "cat sparse.exe"
runs=$saved_runs
echo "sparse $sparse_gib GiB: sfxtail $(ms "${med[0]}") ms, cat $(ms "${med[1]}") ms," \
    "sfxtail/cat $(ratio "${med[0]}" "${med[1]}") (target <= 0.1)"
rm -f sparse.exe want.bin

# A small run: a 30 KiB self-extractor, against the least program that
# does its work (bench/small.c), 500 runs each in chunks of 50.
{ dos_stub; lzh_header; head -c $((29 * 1024)) /dev/urandom | tr 'l' 'L'; } >small.exe
tail -c +$(($(dos_stub | wc -c) + 1)) small.exe >want.bin
settle small.exe want.bin
check() { if [ "$1" -eq 0 ]; then cmp -s small.LZH want.bin; else cmp -s s.out want.bin; fi; }
saved_runs=$runs
runs=500
chunk=50
race small "$tool small.exe" "./small small.exe s.out $(dos_stub | wc -c)"
runs=$saved_runs
chunk=1
echo "small run (30 KiB), medians of 500: sfxtail $(us "${med[0]}") us, bench/small.c" \
    "$(us "${med[1]}") us, sfxtail/small $(ratio "${med[0]}" "${med[1]}") [$lo-$hi] (target <= 1.15)"

if [ -x /usr/bin/time ]; then
    # Peak RSS in KiB, the largest of three runs.
    rss() {
        for _ in 1 2 3; do
            rm -f ./*.LZH
            /usr/bin/time -v "$@" 2>&1 >/dev/null | awk '/Maximum resident set size/ { print $NF }'
        done | sort -n | tail -1
    }
    { dos_stub; lzh_header; head -c $((1 << 20)) /dev/urandom; } >r1m.exe
    { dos_stub; body random 512; printf '\000'; lzh_header; } >r512m.exe
    { dos_stub; lzh_header; head -c $((1 << 30)) /dev/urandom; } >r1g.exe
    dos_stub >r4g.exe
    truncate -s $((4 << 30)) r4g.exe
    lzh_header >>r4g.exe
    echo "peak RSS in KiB (target <= 2560): 30 KiB run $(rss "$tool" small.exe)," \
        "1 MiB copy $(rss "$tool" r1m.exe), 512 MiB search $(rss "$tool" r512m.exe)," \
        "1 GiB copy $(rss "$tool" r1g.exe), 4 GiB sparse search $(rss "$tool" r4g.exe);" \
        "cat of 512 MiB $(rss cat r512m.exe)"
fi

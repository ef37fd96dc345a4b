#!/usr/bin/env bash
# Times sfxtail against dd and tail doing the same I/O on 1 GiB inputs held
# in the page cache, and reports the tool's peak RSS for 1 MiB and 1 GiB.
# A benchmark, not a test: it prints figures and the targets, and fails
# only when it cannot run.
#
#   bench/run.sh [SFXTAIL]    without SFXTAIL it builds build/sfxtail
#   RUNS=11 SIZE_MIB=1024      environment: runs per tool, body size
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
runs=${RUNS:-11}
size_mib=${SIZE_MIB:-1024}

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
# Two inputs and one output exist at a time, plus some room.
need_kib=$(((3 * size_mib + 64) * 1024))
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

# A DOS-style LHA stub of 1024 bytes: "MZ" and an identification text at
# 36 longer than the signature.
dos_stub() {
    printf 'MZ'
    head -c 34 /dev/zero
    printf "LHA's SFX 2.13L bench stub"
    head -c $((1024 - 36 - 26)) /dev/zero
}
# The start of a level-0 style header; its "-lh" completes at offset 4.
header() { printf '\052\021-lh5-'; }
# Zeros hold no '-', so the pattern cannot turn up in the body by chance.
body() { head -c $(($1 * 1024 * 1024)) /dev/zero; }

dos_stub >stub
header_at=$(stat -c %s stub)
{ cat stub; header; body "$size_mib"; } >copy.exe
{ cat stub; body "$size_mib"; header; } >scan.exe
{ cat stub; body 1; header; } >small.exe
cat copy.exe scan.exe small.exe >/dev/null # into the page cache

# Once untimed: the figures mean nothing if the outputs are wrong.
"$tool" copy.exe >/dev/null
"$tool" scan.exe >/dev/null
if ! tail -c +$((header_at + 1)) copy.exe | cmp -s - copy.LZH || ! header | cmp -s - scan.LZH; then
    echo "bench: $tool wrote wrong outputs" >&2
    exit 1
fi
rm -f copy.LZH scan.LZH

# Prints the seconds one run of the command takes. The sync first lets the
# file system settle the last output's removal outside the timed part.
seconds() {
    local t0 t1
    sync
    t0=$(date +%s%N)
    "$@" >/dev/null || { echo "bench: $* failed" >&2; exit 1; }
    t1=$(date +%s%N)
    echo "$(((t1 - t0) / 1000))" | awk '{ printf "%.4f\n", $1 / 1e6 }'
}
median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
least() { sort -g | head -1; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }

run_tool() { "$tool" "$1"; }
run_dd_copy() { dd if=copy.exe of=out.dd bs=20480 skip="$header_at" iflag=skip_bytes status=none; }
run_tail_copy() { tail -c +$((header_at + 1)) copy.exe >out.tail; }
run_dd_scan() { dd if=scan.exe of=/dev/null bs=20480 status=none; }

rm -f t.*
for ((i = 0; i < runs; i++)); do
    # Every other round in reverse order, so that no tool always runs right
    # after the same other one. The tool refuses to overwrite; each copy's
    # output goes before the next run.
    order="tool_copy dd_copy tail_copy tool_scan dd_scan"
    [ $((i % 2)) -eq 1 ] && order="dd_scan tool_scan tail_copy dd_copy tool_copy"
    for what in $order; do
        case $what in
        tool_copy) seconds run_tool copy.exe >>t.tool.copy ;;
        dd_copy) seconds run_dd_copy >>t.dd.copy ;;
        tail_copy) seconds run_tail_copy >>t.tail.copy ;;
        tool_scan) seconds run_tool scan.exe >>t.tool.scan ;;
        dd_scan) seconds run_dd_scan >>t.dd.scan ;;
        esac
        rm -f copy.LZH scan.LZH out.dd out.tail
    done
done

tool_copy=$(median <t.tool.copy)
dd_copy=$(median <t.dd.copy)
tail_copy=$(median <t.tail.copy)
tool_scan=$(median <t.tool.scan)
dd_scan=$(median <t.dd.scan)

echo "machine: $(nproc) CPUs, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')"
echo "body: $size_mib MiB; seconds, median of $runs runs (fastest in brackets)"
# The fastest run shows the cost without the noise of a busy host.
printf '  copy: sfxtail %s [%s]  dd %s [%s]  tail %s [%s]\n' \
    "$tool_copy" "$(least <t.tool.copy)" "$dd_copy" "$(least <t.dd.copy)" \
    "$tail_copy" "$(least <t.tail.copy)"
printf '        sfxtail/dd %s (target <= 1.05)  sfxtail/tail %s\n' \
    "$(ratio "$tool_copy" "$dd_copy")" "$(ratio "$tool_copy" "$tail_copy")"
printf '  scan: sfxtail %s [%s]  dd %s [%s]\n' \
    "$tool_scan" "$(least <t.tool.scan)" "$dd_scan" "$(least <t.dd.scan)"
printf '        sfxtail/dd %s (target <= 1.1)\n' "$(ratio "$tool_scan" "$dd_scan")"

if [ -x /usr/bin/time ]; then
    # Peak RSS in KiB, the largest of three runs.
    rss() {
        for _ in 1 2 3; do
            /usr/bin/time -v "$@" 2>&1 >/dev/null | awk '/Maximum resident set size/ { print $NF }'
            rm -f small.LZH copy.LZH scan.LZH
        done | sort -n | tail -1
    }
    small=$(rss "$tool" small.exe)
    copy=$(rss "$tool" copy.exe)
    scan=$(rss "$tool" scan.exe)
    dd_rss=$(rss dd if=small.exe of=/dev/null bs=20480 status=none)
    echo "peak RSS (KiB, target <= 2048):"
    echo "  sfxtail: 1 MiB body $small, $size_mib MiB copy $copy, $size_mib MiB scan $scan"
    echo "  (dd, for reference: $dd_rss)"
fi

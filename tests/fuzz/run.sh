#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the fuzz target with clang and runs it for a bounded time.
#
#   tests/fuzz/run.sh [SECONDS [LIBFUZZER-OPTION...]]
#
# SECONDS defaults to $SFXTAIL_FUZZ_SECONDS, else 60. The corpus grows in
# build-fuzz/corpus and is kept from run to run; an input that fails is
# left in build-fuzz/artifacts/ (rerun it: build-fuzz/sfxtail_fuzz FILE).
# SFXTAIL_FUZZ_TMP names the scratch folder (default build-fuzz/tmp).
# Exits 125 without fuzzing where clang cannot build a libFuzzer target.
set -euo pipefail
cd "$(dirname "$0")/../.."

secs=${1:-${SFXTAIL_FUZZ_SECONDS:-60}}
[ $# -gt 0 ] && shift
out=build-fuzz
abs=$PWD/$out # the target works in a folder of its own

cxx=${SFXTAIL_FUZZ_CXX:-}
if [ -z "$cxx" ]; then
    for c in clang++-14 clang++; do
        if command -v "$c" >/dev/null; then cxx=$c; break; fi
    done
fi
probe=$(mktemp -d)
trap 'rm -rf "$probe"' EXIT
echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char *, unsigned long) { return 0; }' \
    >"$probe/p.cpp"
if [ -z "$cxx" ] || ! "$cxx" -fsanitize=fuzzer,address,undefined "$probe/p.cpp" -o "$probe/p" \
    >"$probe/log" 2>&1; then
    echo "fuzz: skipped: ${cxx:-no clang++} cannot link -fsanitize=fuzzer"
    exit 125
fi

cmake -S tests/fuzz -B "$out" -DCMAKE_CXX_COMPILER="$(command -v "$cxx")" >/dev/null
cmake --build "$out" -j "$(nproc)"
rm -rf "$out/seeds" "$out/tmp"
mkdir -p "$out/seeds" "$out/corpus" "$out/artifacts" "$out/tmp"
# The scratch folder, where each run makes its files; a tmpfs is faster.
tmp=${SFXTAIL_FUZZ_TMP:-$abs/tmp}
"$out/fuzz_seeds" "$out/seeds"

echo "fuzz: $secs s"
status=0
TMPDIR=$tmp \
    ASAN_OPTIONS=halt_on_error=1:detect_leaks=1 \
    UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    "$out/sfxtail_fuzz" -max_total_time="$secs" -timeout=10 -max_len=24576 \
    -dict="$PWD/tests/fuzz/sfx.dict" -artifact_prefix="$abs/artifacts/" -print_final_stats=1 \
    "$@" "$abs/corpus" "$abs/seeds" >"$out/fuzz.log" 2>&1 || status=$?
if [ "$status" -ne 0 ]; then
    tail -n 80 "$out/fuzz.log"
    echo "fuzz: FAILED (status $status); the input is in $out/artifacts/"
    exit 1
fi
grep -E '^(Done|stat::number_of_executed_units|stat::peak_rss_mb)' "$out/fuzz.log" || true
echo "fuzz: corpus of $(ls "$out/corpus" | wc -l) inputs, no failure"

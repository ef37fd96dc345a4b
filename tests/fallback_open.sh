#!/bin/sh
# SPDX-License-Identifier: MIT
# The input's open where there is no /proc (a private mount namespace with
# an empty /proc), which looks at the name first and checks the open file
# again: a regular file is opened and cut as ever, and a FIFO swapped in
# between the look and the open is refused, code 10, never read.
#   tests/fallback_open.sh SFXTAIL SWAP_OPEN_LIB EXAMPLES_DIR
# Skipped (77) where a mount namespace cannot be made (not root).
set -u
tool=$1
shim=$2
examples=$3

if [ "$(id -u)" -ne 0 ] || ! unshare -m sh -c 'mount -t tmpfs none /proc' 2>/dev/null; then
    echo "SKIP: no mount namespace of its own (needs root)"
    exit 77
fi
# AddressSanitizer's runtime reads its options and the process's maps
# from /proc, so a sanitized build cannot run here.
if ldd "$tool" 2>/dev/null | grep -q libasan; then
    echo "SKIP: a build with AddressSanitizer needs /proc"
    exit 77
fi
dir=$(mktemp -d "${TMPDIR:-/tmp}/sfxtail-noproc-XXXXXX")
trap 'rm -rf "$dir"' EXIT
cd "$dir" || exit 1

# Runs the tool on X.EXE with no /proc; its status.
without_proc() {
    unshare -m sh -c 'mount -t tmpfs none /proc && exec "$@"' sh env "$@" "$tool" X.EXE \
        >out.txt 2>&1
}

fail=0
cp "$examples/DOSLHA.EXE" X.EXE
without_proc
status=$?
if [ "$status" -ne 0 ] || ! cmp -s X.LZH "$examples/sample.lzh"; then
    echo "FAIL: a regular file without /proc: status $status"
    cat out.txt
    fail=1
fi
rm -f X.LZH

mkfifo F
without_proc LD_PRELOAD="$shim" SFXTAIL_SWAP=X.EXE SFXTAIL_SWAP_IN=F
status=$?
if ! [ -p X.EXE ]; then
    echo "FAIL: the FIFO was never swapped in"
    fail=1
elif [ "$status" -ne 10 ]; then
    echo "FAIL: a FIFO swapped in after the look: status $status, not 10"
    cat out.txt
    fail=1
fi
[ -e X.LZH ] && { echo "FAIL: an output was made"; fail=1; }
[ "$fail" -eq 0 ] && echo "ok: without /proc, a regular file is cut and a FIFO swapped in refused"
exit "$fail"

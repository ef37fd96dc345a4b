#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A write error that the system reports only when the file is closed (NFS,
# CIFS and FUSE filesystems do so): on tests/fuse/eiofs, whose flush fails
# with EIO, the run must say that the write failed, exit 22 and leave the
# file, never print "OK!". The output is made under its name there, as a
# FUSE file system has no files without one. Then the same file system
# serving reads of 7 and 4096 bytes at most (direct_io): the stub is read
# right, and the copy is whole. Skipped (77) only where FUSE cannot be
# mounted.
# Usage: fuse.sh TOOL EIOFS SOURCE_DIR
set -u
tool=$(realpath "$1")
eiofs=$(realpath "$2")
src=$(realpath "$3")
. "$(dirname "$(realpath "$0")")/lib.sh"

needs iconv cmp

[ -c /dev/fuse ] || { echo "SKIP: no /dev/fuse"; exit 77; }

# The run as it goes on an ordinary filesystem, for the expected text.
mkdir plain mnt
cp "$src/examples/DOSLHA.EXE" plain/X.EXE
(cd plain && "$tool" X.EXE >out) || { echo "FAIL: the plain run failed"; exit 1; }

mkfifo ready
"$eiofs" plain/X.EXE X.EXE mnt 3>ready 2>eiofs.err &
fs=$!
read -r line <ready
if [ "$line" != mounted ]; then
    wait "$fs"
    echo "SKIP: cannot mount a FUSE filesystem here: $(cat eiofs.err)"
    exit 77
fi
unmount() { fusermount3 -u mnt 2>/dev/null || umount mnt; wait "$fs"; }

status=0
(cd mnt && "$tool" X.EXE >../out) || status=$?
if [ "$status" -eq 22 ]; then ok; else bad "status $status, not 22"; fi
yikes=$(printf 'やばいっ！\r\nerr: X.LZH へ出力中に問題が発生しました。\r\n' | iconv -f UTF-8 -t CP932)
want=$(sed 's/OK!\r$//' plain/out | head -c -1; printf '%s' "$yikes")
if [ "$(cat out)" = "$want" ]; then ok; else bad "output: $(od -c out | head -20)"; fi
# What the failed close left is all that was written, kept as after any
# failed write.
if cmp -s mnt/X.LZH plain/X.LZH; then ok; else bad "X.LZH on the filesystem is not the whole archive"; fi

unmount

# Short replies. The archive longer than many replies, the stub read in
# pieces shorter than its fields.
cp "$src/examples/DOSLHA.EXE" plain/B.EXE
head -c 60000 /dev/urandom >>plain/B.EXE
(cd plain && "$tool" B.EXE >outb) || { echo "FAIL: the plain run of B.EXE failed"; exit 1; }
for cap in 7 4096; do
    rm -f ready && mkfifo ready
    "$eiofs" plain/B.EXE B.EXE mnt "$cap" 3>ready 2>eiofs.err &
    fs=$!
    read -r line <ready
    [ "$line" = mounted ] || { wait "$fs"; echo "FAIL: eiofs with replies of $cap did not mount"; exit 1; }
    status=0
    (cd mnt && "$tool" B.EXE >../outb.$cap) || status=$?
    if [ "$status" -eq 0 ]; then ok; else bad "replies of $cap: status $status, not 0"; fi
    if cmp -s outb.$cap plain/outb; then ok; else bad "replies of $cap: output $(od -c outb.$cap | head -5)"; fi
    if cmp -s mnt/B.LZH plain/B.LZH; then ok; else bad "replies of $cap: B.LZH is not the whole archive"; fi
    unmount
done
finish fuse

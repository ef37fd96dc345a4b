#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The copy on a file system that shares blocks between files (XFS made
# with reflink): with the header at a multiple of the block size the
# archive shares the input's blocks and takes almost no room; at any other
# offset it is copied. Both byte for byte. Mounts a loop image, so it needs
# root; where that cannot be done it says why and skips (status 77).
# Usage: xfs.sh TOOL SFXKIT
set -u
tool=$(realpath "$1")
kit=$(realpath "$2")
. "$(dirname "$(realpath "$0")")/lib.sh"

needs mkfs.xfs filefrag
truncate -s 512M xfs.img
if ! mkfs.xfs -q -m reflink=1 xfs.img >mkfs.log 2>&1; then
    bad "mkfs.xfs -m reflink=1: $(cat mkfs.log)"
    finish xfs
    exit
fi
mkdir mnt
if ! mount -o loop xfs.img mnt 2>mount.log; then
    echo "SKIP: the XFS image cannot be mounted here: $(head -n 1 mount.log)"
    exit 77
fi
trap 'umount mnt; rm -rf "$work"' EXIT

# free_kib: what the file system has left, everything written out first.
free_kib() {
    sync -f mnt/.
    df -Pk mnt | awk 'NR == 2 { print $4 }'
}

# make_sfx NAME STUB_SIZE: a DOS-style stub, an LZH header and 128 MiB.
make_sfx() {
    "$kit" dos-stub "$2" "LHA's SFX 2.13L test stub" "mnt/$1"
    { printf '\052\021-lh5-'; head -c $((128 << 20)) /dev/urandom; } >>"mnt/$1"
}

for case in aligned:8192 unaligned:8292; do
    name=${case%%:*}
    stub=${case#*:}
    make_sfx "$name.EXE" "$stub"
    before=$(free_kib)
    if (cd mnt && "$tool" "$name.EXE" >/dev/null); then ok; else bad "$name: exit status $?"; continue; fi
    used=$((before - $(free_kib)))
    if cmp -s <(tail -c +$((stub + 1)) "mnt/$name.EXE") "mnt/$name.LZH"; then
        ok
    else
        bad "$name: the output is not the input's tail"
    fi
    if [ "$name" = aligned ]; then
        # 128 MiB copied would take 131072 KiB; shared, a few blocks of
        # the file system's own records.
        if filefrag -v "mnt/$name.LZH" | grep -q shared; then ok; else bad "$name: no shared extents"; fi
        if [ "$used" -lt 4096 ]; then ok; else bad "$name: the output took $used KiB"; fi
    fi
    rm -f "mnt/$name.EXE" "mnt/$name.LZH"
done

# Input on the image, reached through a link on another file system, where
# the output lands beside the link: the system refuses to move blocks
# across (EXDEV) and the copy goes by splice.
make_sfx cross.EXE 8192
ln -s "$PWD/mnt/cross.EXE" cross.EXE
if "$tool" cross.EXE >/dev/null && cmp -s <(tail -c +8193 mnt/cross.EXE) cross.LZH; then
    ok
else
    bad "cross: the output across file systems is not the input's tail"
fi

finish xfs

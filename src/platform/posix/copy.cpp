// SPDX-License-Identifier: MIT
// POSIX: the copy from the input to the output.
#include "../copy.h"
#include "copy_calls.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__linux__)
// Linux moves the pages from the input to the output through a pipe, so the
// data is copied once, not into the tool and out again. Where a file system
// cannot splice (the first call tells), the bytes go through buf.
static int splice_pipe[2] = {-1, -1};
static bool no_splice;

// Writes n bytes waiting in the pipe to out; false when the write failed or
// took fewer.
static bool drain(int out, void *buf, size_t n)
{
    while (n > 0) {
        ssize_t m = copy_splice(splice_pipe[0], out, n);
        if (m < 0 && errno == EINTR)
            continue;
        if (m < 0 && errno == EINVAL && !no_splice) {
            // The output takes no splice: what is in the pipe goes by hand.
            no_splice = true;
            ssize_t r = copy_read(splice_pipe[0], buf, n);
            return r == static_cast<ssize_t>(n) && plat_write(out, buf, static_cast<int>(n)) == r;
        }
        if (m <= 0)
            return false;
        n -= static_cast<size_t>(m);
    }
    return true;
}

static int splice_piece(int in, int out, void *buf, int len)
{
    if (!no_splice && splice_pipe[0] < 0) {
        if (copy_pipe(splice_pipe) != 0)
            no_splice = true;
        else
            (void)fcntl(splice_pipe[1], F_SETPIPE_SZ, len);
    }
    if (no_splice)
        return plat_copy_through(in, out, buf, len);
    ssize_t n;
    do
        n = copy_splice(in, splice_pipe[1], static_cast<size_t>(len));
    while (n < 0 && errno == EINTR);
    if (n < 0 && (errno == EINVAL || errno == ENOSYS)) {
        no_splice = true;
        return plat_copy_through(in, out, buf, len);
    }
    if (n < 0)
        return -1;
    // A file system that serves short pieces (FUSE with direct_io) may
    // end a splice early: only a plain read that finds nothing there is
    // the end, and if it finds bytes, the rest goes by plain reads too.
    if (n == 0) {
        int got = plat_copy_through(in, out, buf, len);
        if (got > 0)
            no_splice = true;
        return got;
    }
    return drain(out, buf, static_cast<size_t>(n)) ? static_cast<int>(n) : -1;
}

// A header at a multiple of the output's block size lets the archive be
// made of the input's own blocks. A clone shares them (XFS, btrfs) in one
// call for the whole range: instant, and no room taken. Where the system
// refuses, a file system that copies on the server's side (NFS, SMB) is
// asked to copy the range itself; anywhere else the in-kernel copy is no
// faster than splice, so the rest goes by splice.
enum { SHARE_UNTRIED, SHARE_RANGE, SHARE_NO, SHARE_PIECE = 1 << 30 };
static int share = SHARE_UNTRIED;

// The input's position, where it is a multiple of the output's block size
// and the output is still empty; else -1.
static off_t aligned_start(int in, int out)
{
    struct stat dst;
    off_t at = lseek(in, 0, SEEK_CUR);
    if (at < 0 || fstat(out, &dst) != 0 || dst.st_blksize <= 0 || at % dst.st_blksize != 0 ||
        dst.st_size != 0)
        return -1;
    return at;
}

// All of the rest, or nothing: the count cloned (both positions then
// stand at its end), 0 when refused with the output empty again, -1 when
// what a failed clone left could not be removed. Any failure is taken for
// a refusal: a real fault meets the copy that follows again.
static int64_t clone_rest(int in, int out, off_t at)
{
    struct stat src;
    if (fstat(in, &src) != 0 || src.st_size <= at)
        return 0;
    off_t n = src.st_size - at;
    if (copy_clone(in, at, n, out) == 0)
        return lseek(in, at + n, SEEK_SET) == at + n && lseek(out, n, SEEK_SET) == n ? n : -1;
    // A clone may stop part way (XFS and btrfs share extent by extent):
    // the copy then starts from nothing and writes no byte twice. One that
    // left nothing is not undone: ext4 takes a truncation to zero for a
    // file being rewritten, and at its close waits until all of its new
    // content is on the disk (auto_da_alloc), which doubled the time of
    // the aligned copy there.
    struct stat dst;
    if (fstat(out, &dst) == 0 && dst.st_size == 0)
        return 0;
    return copy_truncate(out) == 0 ? 0 : -1;
}

// The count moved, 0 where splice is to go on, -1 on failure. Asked for
// no more than the input holds: at a file-size limit reached with the last
// byte, a call past the end would fail instead of reporting the end.
static int share_piece(int in, int out)
{
    struct stat src;
    off_t at = lseek(in, 0, SEEK_CUR);
    off_t left = fstat(in, &src) == 0 && at >= 0 ? src.st_size - at : 0;
    ssize_t n = 0;
    if (left > 0) {
        do
            n = copy_range(in, out, static_cast<size_t>(std::min<off_t>(left, SHARE_PIECE)));
        while (n < 0 && errno == EINTR);
    }
    if (n > 0)
        return static_cast<int>(n);
    if (n < 0 && errno != EXDEV && errno != EOPNOTSUPP && errno != EINVAL && errno != ENOSYS)
        return -1;
    share = SHARE_NO;
    return 0;
}

// Whether the output's file system may copy a range on the server's side,
// which copy_file_range asks for: the data then never crosses the network.
static bool copies_server_side(int out)
{
    // The file systems' magic numbers (statfs(2)).
    static const unsigned long SERVER_SIDE[] = {
        0x6969,     // NFS
        0xFF534D42, // CIFS
        0xFE534D42, // SMB2
        0x517B,     // SMB
    };
    unsigned long type = copy_fs_type(out);
    return std::any_of(std::begin(SERVER_SIDE), std::end(SERVER_SIDE),
                       [type](unsigned long magic) { return magic == type; });
}

// What a clone moved and the copy has yet to count, handed on in pieces
// so that no count overflows and the progress still moves.
static int64_t cloned_left;

// Decided at the first call of the copy; false when a failed clone could
// not be undone.
static bool share_first(int in, int out)
{
    share = SHARE_NO;
    off_t at = aligned_start(in, out);
    if (at < 0)
        return true;
    int64_t cloned = clone_rest(in, out, at);
    if (cloned < 0)
        return false;
    cloned_left = cloned;
    if (cloned == 0 && copies_server_side(out))
        share = SHARE_RANGE;
    return true;
}

static void close_pipe()
{
    if (splice_pipe[0] < 0)
        return;
    close(splice_pipe[0]);
    close(splice_pipe[1]);
    splice_pipe[0] = splice_pipe[1] = -1;
}

void plat_copy_start()
{
    // A copy cut short (a failure that ended the run) may have left its
    // pipe.
    close_pipe();
    no_splice = false;
    share = SHARE_UNTRIED;
    cloned_left = 0;
}

int plat_copy(int in, int out, void *buf, int len)
{
    if (share == SHARE_UNTRIED && !share_first(in, out))
        return -1;
    if (cloned_left > 0) {
        int64_t n = std::min<int64_t>(cloned_left, SHARE_PIECE);
        cloned_left -= n;
        return static_cast<int>(n);
    }
    if (share == SHARE_RANGE) {
        int moved = share_piece(in, out);
        if (moved != 0)
            return moved;
    }
    int n = splice_piece(in, out, buf, len);
    // The copy ends here, at the end of the input or at a failure: the
    // pipe lives no longer than the copy.
    if (n <= 0)
        close_pipe();
    return n;
}
#else
void plat_copy_start()
{
    // Nothing is kept from copy to copy.
}

int plat_copy(int in, int out, void *buf, int len)
{
    return plat_copy_through(in, out, buf, len);
}
#endif

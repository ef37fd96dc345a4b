// SPDX-License-Identifier: MIT
// POSIX: the copy from the input to the output.
#include "../copy.h"
#include "copy_calls.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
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
    if (n <= 0)
        return n < 0 ? -1 : 0;
    return drain(out, buf, static_cast<size_t>(n)) ? static_cast<int>(n) : -1;
}

// Where the output's file system can share the input's blocks (XFS and
// btrfs can), copy_file_range shares them instead of copying. Sharing needs
// the input's position to be a multiple of the output's block size, so it
// is tried only then, in pieces of 1 GiB: few calls, and the progress still
// moves. Where the system cannot (EXDEV, EOPNOTSUPP, EINVAL, ENOSYS) or
// moves nothing, the rest goes by splice.
enum { SHARE_UNTRIED, SHARE_YES, SHARE_NO, SHARE_PIECE = 1 << 30 };
static int share = SHARE_UNTRIED;

static bool may_share(int in, int out)
{
    struct stat dst;
    off_t at = lseek(in, 0, SEEK_CUR);
    return fstat(out, &dst) == 0 && dst.st_blksize > 0 && at >= 0 && at % dst.st_blksize == 0 &&
           lseek(out, 0, SEEK_CUR) == 0;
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
}

int plat_copy(int in, int out, void *buf, int len)
{
    if (share == SHARE_UNTRIED)
        share = may_share(in, out) ? SHARE_YES : SHARE_NO;
    if (share == SHARE_YES) {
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

// SPDX-License-Identifier: MIT
#include "copy_calls.h"

#include <fcntl.h>
#include <unistd.h>
#if defined(__linux__)
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/vfs.h>
#endif

#if defined(__linux__)
ssize_t copy_splice(int from, int to, size_t n)
{
    // With null offsets the file's own position advances, so the next call goes on from there; a
    // pipe end accepts no offset at all.
    return splice(from, nullptr, to, nullptr, n, SPLICE_F_MOVE);
}

ssize_t copy_range(int in, int out, size_t n)
{
    return copy_file_range(in, nullptr, out, nullptr, n, 0);
}

int copy_clone(int in, int64_t at, int64_t n, int out)
{
    file_clone_range range{};
    range.src_fd = in;
    range.src_offset = static_cast<uint64_t>(at);
    range.src_length = static_cast<uint64_t>(n);
    range.dest_offset = 0;
    return ioctl(out, FICLONERANGE, &range);
}

int copy_truncate(int fd)
{
    return ftruncate(fd, 0);
}

unsigned long copy_fs_type(int fd)
{
    struct statfs fs;
    // A failed look gives 0, which matches no entry in copies_server_side, so no range copy is
    // tried.
    return fstatfs(fd, &fs) == 0 ? static_cast<unsigned long>(fs.f_type) : 0;
}

int copy_pipe(int fds[2])
{
    return pipe2(fds, O_CLOEXEC);
}

int copy_open_unnamed(const char *dir)
{
    // O_EXCL is left out because with O_TMPFILE it would forbid the later copy_link.
    return open(dir, O_TMPFILE | O_WRONLY | O_NOCTTY | O_CLOEXEC, 0666);
}

int copy_link(const char *from, const char *to)
{
    // Without AT_SYMLINK_FOLLOW the link would be made to the /proc symlink itself, not to the
    // open file.
    return linkat(AT_FDCWD, from, AT_FDCWD, to, AT_SYMLINK_FOLLOW);
}
#endif

ssize_t copy_read(int fd, void *buf, size_t n)
{
    return read(fd, buf, n);
}

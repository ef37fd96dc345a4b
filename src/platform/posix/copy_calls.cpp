// SPDX-License-Identifier: MIT
#include "copy_calls.h"

#include <fcntl.h>
#include <unistd.h>

#if defined(__linux__)
ssize_t copy_splice(int from, int to, size_t n)
{
    return splice(from, nullptr, to, nullptr, n, SPLICE_F_MOVE);
}

ssize_t copy_range(int in, int out, size_t n)
{
    return copy_file_range(in, nullptr, out, nullptr, n, 0);
}

int copy_pipe(int fds[2])
{
    return pipe2(fds, O_CLOEXEC);
}
#endif

ssize_t copy_read(int fd, void *buf, size_t n)
{
    return read(fd, buf, n);
}

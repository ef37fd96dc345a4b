// SPDX-License-Identifier: MIT
// The copy's system calls with faults injected (faults.h), in place of the
// real ones, so that faults reach the copy that runs on Linux: its splices
// count as the input's reads and the output's writes, and can be refused
// as by a file system that takes none.
#if !defined(_WIN32)

#include "../../src/platform/posix/copy_calls.h"
#include "faults.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__linux__)
static bool is_pipe(int fd)
{
    struct stat st;
    return fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode);
}

// The refusal is asked first: a refused splice is no read.
static ssize_t fails(Op refusal, Op error, Op end)
{
    if (refusal != OP_COUNT && faulty(refusal)) {
        errno = EINVAL;
        return -1;
    }
    bool is_error = faulty(error);
    bool is_end = end != OP_COUNT && faulty(end);
    if (is_error) {
        errno = EIO;
        return -1;
    }
    return is_end ? 0 : 1;
}

ssize_t copy_splice(int from, int to, size_t n)
{
    bool from_input = is_pipe(to);
    ssize_t f = from_input ? fails(OP_NOSPLICE_IN, OP_READ, OP_EOF)
                           : fails(OP_NOSPLICE_OUT, OP_WRITE, OP_COUNT);
    if (f > 0)
        f = splice(from, nullptr, to, nullptr,
                   from_input ? static_cast<size_t>(short_read(static_cast<long>(n))) : n,
                   SPLICE_F_MOVE);
    if (from_input)
        after_input_read();
    return f;
}

// A shared range counts as a read of the input.
ssize_t copy_range(int in, int out, size_t n)
{
    ssize_t f = fails(OP_COUNT, OP_READ, OP_EOF);
    if (f > 0)
        f = copy_file_range(in, nullptr, out, nullptr,
                            static_cast<size_t>(short_read(static_cast<long>(n))), 0);
    after_input_read();
    return f;
}

int copy_pipe(int fds[2])
{
    if (faulty(OP_PIPE)) {
        errno = EMFILE;
        return -1;
    }
    return pipe2(fds, O_CLOEXEC);
}

int copy_open_unnamed(const char *dir)
{
    if (faulty(OP_NOTMPFILE)) {
        errno = EOPNOTSUPP;
        return -1;
    }
    return open(dir, O_TMPFILE | O_WRONLY | O_NOCTTY | O_CLOEXEC, 0666);
}

int copy_link(const char *from, const char *to)
{
    return linkat(AT_FDCWD, from, AT_FDCWD, to, AT_SYMLINK_FOLLOW);
}
#endif

ssize_t copy_read(int fd, void *buf, size_t n)
{
    return read(fd, buf, n);
}

#endif

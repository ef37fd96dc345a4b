// SPDX-License-Identifier: MIT
// The copy's system calls with faults injected (faults.h), in place of the
// real ones, so that faults reach the copy that runs on Linux: its splices
// count as the input's reads and the output's writes, and can be refused
// as by a file system that takes none.
#include "../../src/platform/posix/copy_calls.h"
#include "faults.h"

#include <cerrno>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>
#include <vector>

#if defined(__linux__)
static bool is_pipe(int fd)
{
    struct stat st;
    return fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode);
}

// A read of the input at its position: -1 (EIO) where it is to fail, 0
// where it is to meet the end, else 1.
static ssize_t input_read(int in)
{
    off_t at = lseek(in, 0, SEEK_CUR);
    bool is_error = faulty(OP_READ, in, at);
    bool is_end = input_ends(in, at);
    if (is_error) {
        errno = EIO;
        return -1;
    }
    return is_end ? 0 : 1;
}

static off_t at_input(int in)
{
    return lseek(in, 0, SEEK_CUR);
}

// The refusal is asked first: a refused splice is no read or write.
ssize_t copy_splice(int from, int to, size_t n)
{
    bool out_of_input = is_pipe(to);
    off_t start = out_of_input ? at_input(from) : -1;
    if (faulty(OP_NOSPLICE, out_of_input ? from : to)) {
        errno = EINVAL;
        return -1;
    }
    ssize_t f = 1;
    if (out_of_input) {
        f = input_read(from);
    } else if (faulty(OP_WRITE, to)) {
        errno = EIO;
        f = -1;
    }
    if (f > 0)
        f = splice(from, nullptr, to, nullptr,
                   out_of_input ? static_cast<size_t>(short_read(static_cast<long>(n))) : n,
                   SPLICE_F_MOVE);
    if (out_of_input)
        after_input_read(from, start);
    return f;
}

// A shared range counts as a read of the input.
ssize_t copy_range(int in, int out, size_t n)
{
    off_t at = at_input(in);
    ssize_t f = input_read(in);
    if (f > 0)
        f = copy_file_range(in, nullptr, out, nullptr,
                            static_cast<size_t>(short_read(static_cast<long>(n))), 0);
    after_input_read(in, at);
    return f;
}

int copy_clone(int in, int64_t at, int64_t n, int out)
{
    if (faulty(OP_NOCLONE, out)) {
        errno = EOPNOTSUPP;
        return -1;
    }
    if (faulty(OP_CLONE_CUT, out)) {
        // What a clone that ran out of room part way leaves: the range's
        // first half.
        std::vector<char> half(static_cast<size_t>(n / 2));
        ssize_t got = pread(in, half.data(), half.size(), at);
        if (got > 0 && pwrite(out, half.data(), static_cast<size_t>(got), 0) != got)
            return -1;
        errno = ENOSPC;
        return -1;
    }
    file_clone_range range{};
    range.src_fd = in;
    range.src_offset = static_cast<uint64_t>(at);
    range.src_length = static_cast<uint64_t>(n);
    return ioctl(out, FICLONERANGE, &range);
}

int copy_truncate(int fd)
{
    if (faulty(OP_TRUNCATE, fd)) {
        errno = EIO;
        return -1;
    }
    return ftruncate(fd, 0);
}

unsigned long copy_fs_type(int fd)
{
    if (faulty(OP_SERVER, fd))
        return 0x6969; // NFS
    struct statfs fs;
    return fstatfs(fd, &fs) == 0 ? static_cast<unsigned long>(fs.f_type) : 0;
}

int copy_pipe(int fds[2])
{
    if (faulty(OP_PIPE, -1)) {
        errno = EMFILE;
        return -1;
    }
    return pipe2(fds, O_CLOEXEC);
}

int copy_open_unnamed(const char *dir)
{
    if (faulty(OP_NOTMPFILE, -1)) {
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

// SPDX-License-Identifier: MIT
// POSIX, within the platform layer: the system calls of the copy, a seam of
// their own so that the fault-injecting build fails them where the real
// copy makes them (copy_calls.cpp is the real one).
#ifndef SFXTAIL_POSIX_COPY_CALLS_H
#define SFXTAIL_POSIX_COPY_CALLS_H

#include <cstddef>
#include <cstdint>
#include <sys/types.h>

// splice(2) of up to n bytes from `from` to `to`, one of them a pipe.
ssize_t copy_splice(int from, int to, size_t n);
// read(2), for what waits in the pipe.
ssize_t copy_read(int fd, void *buf, size_t n);
// copy_file_range(2) of up to n bytes, from and to the descriptors'
// positions.
ssize_t copy_range(int in, int out, size_t n);
// FICLONERANGE: out's first n bytes made to share in's blocks from at on;
// 0 when done, else -1 (the output may hold part of them).
int copy_clone(int in, int64_t at, int64_t n, int out);
// ftruncate(2) to nothing.
int copy_truncate(int fd);
// fstatfs(2): the magic number of fd's file system, 0 when it cannot be
// told.
unsigned long copy_fs_type(int fd);
// pipe2(2), close-on-exec.
int copy_pipe(int fds[2]);
// open(2) of a new file without a name in the folder dir (O_TMPFILE),
// for writing, close-on-exec.
int copy_open_unnamed(const char *dir);
// linkat(2) of the file that `from` (a /proc/self/fd path) opens to a new
// name; it never replaces one.
int copy_link(const char *from, const char *to);

#endif

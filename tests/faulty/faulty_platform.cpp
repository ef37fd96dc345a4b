// SPDX-License-Identifier: MIT
// The real platform layer of the build (POSIX or Windows) with faults
// injected, for the tests only. SFXTAIL_FAULT lists the calls to fail, as
// in "read=3,close=1": the third plat_read reports an error, and so on for
// seek, write, close, alloc and hole (a hole lookup that lost the file
// position). A failed close still releases the
// descriptor, as a close reporting a deferred write error does.
//
// At its exit the build also checks that the run released every file it
// opened: one left open ends the run with status 99 and a line on stderr.
#include "../../src/platform/platform.h"

[[noreturn]] void real_plat_exit(int code);

#define plat_init real_plat_init
#define plat_exit real_plat_exit
#define plat_open_read real_plat_open_read
#define plat_create_new real_plat_create_new
#define plat_read real_plat_read
#define plat_write real_plat_write
#define plat_copy real_plat_copy
#define plat_seek real_plat_seek
#define plat_close real_plat_close
#define plat_alloc_zero real_plat_alloc_zero
#define plat_find_hole real_plat_find_hole
#include "../../src/platform/posix.cpp"
#include "../../src/platform/windows.cpp"
#undef plat_init
#undef plat_exit
#undef plat_open_read
#undef plat_create_new
#undef plat_read
#undef plat_write
#undef plat_copy
#undef plat_seek
#undef plat_close
#undef plat_alloc_zero
#undef plat_find_hole

#include <cstdio>
#include <cstdlib>
#include <cstring>

enum Op { OP_READ, OP_SEEK, OP_WRITE, OP_CLOSE, OP_ALLOC, OP_HOLE, OP_COUNT };
static const char *const OP_NAMES[OP_COUNT] = {"read", "seek", "write", "close", "alloc", "hole"};
static long fail_at[OP_COUNT];
static long calls[OP_COUNT];

// True when this call of op is the one to fail.
static bool faulty(Op op)
{
    return ++calls[op] == fail_at[op];
}

enum { MAX_OPEN = 8 };
static int open_fds[MAX_OPEN];
static int open_count;

static int opened(int fd)
{
    if (fd >= 0 && open_count < MAX_OPEN)
        open_fds[open_count++] = fd;
    return fd;
}

static void released(int fd)
{
    for (int i = 0; i < open_count; i++) {
        if (open_fds[i] == fd) {
            open_fds[i] = open_fds[--open_count];
            return;
        }
    }
}

void plat_init()
{
    real_plat_init();
    const char *wanted = getenv("SFXTAIL_FAULT");
    for (const char *p = wanted != nullptr ? wanted : ""; *p != '\0';) {
        for (int op = 0; op < OP_COUNT; op++) {
            size_t len = strlen(OP_NAMES[op]);
            if (strncmp(p, OP_NAMES[op], len) == 0 && p[len] == '=')
                fail_at[op] = strtol(p + len + 1, nullptr, 10);
        }
        const char *comma = strchr(p, ',');
        p = comma != nullptr ? comma + 1 : "";
    }
}

void plat_exit(int code)
{
    if (open_count > 0) {
        fprintf(stderr, "sfxtail_faulty: %d file(s) left open at the exit\n", open_count);
        real_plat_exit(99);
    }
    real_plat_exit(code);
}

int plat_open_read(const char *path)
{
    return opened(real_plat_open_read(path));
}

int plat_create_new(const char *path)
{
    return opened(real_plat_create_new(path));
}

int plat_read(int fd, void *buf, int len)
{
    return faulty(OP_READ) ? -1 : real_plat_read(fd, buf, len);
}

int plat_write(int fd, const void *buf, int len)
{
    return faulty(OP_WRITE) ? -1 : real_plat_write(fd, buf, len);
}

// Through the buffer, so that each read and write of the copy is one that
// can be made to fail.
int plat_copy(int in, int out, void *buf, int len)
{
    return plat_copy_through(in, out, buf, len);
}

bool plat_seek(int fd, int64_t pos)
{
    return faulty(OP_SEEK) ? false : real_plat_seek(fd, pos);
}

bool plat_close(int fd)
{
    released(fd);
    bool ok = real_plat_close(fd);
    return faulty(OP_CLOSE) ? false : ok;
}

void *plat_alloc_zero(size_t len)
{
    return faulty(OP_ALLOC) ? nullptr : real_plat_alloc_zero(len);
}

int plat_find_hole(int fd, int64_t pos, int64_t *start, int64_t *end)
{
    return faulty(OP_HOLE) ? -1 : real_plat_find_hole(fd, pos, start, end);
}

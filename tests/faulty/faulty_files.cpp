// SPDX-License-Identifier: MIT
// The real files layer of the build (POSIX or Windows), compiled with its
// entry points renamed real_plat_*, and the allocation and the exit of the
// process layer, with faults injected (faults.h). At its exit the build
// also checks that the run released every file it opened: one left open
// ends the run with status 99 and a line on stderr.
#include "../../src/platform/files.h"
#include "../../src/platform/process.h"
#include "faults.h"

#include <cstdio>
#include <cstdlib>

#ifdef _WIN32
#include "../../src/platform/windows/win.h"
#endif

int real_plat_open_read(const char *path);
int real_plat_create_new(const char *path);
int real_plat_read(int fd, void *buf, int len);
int real_plat_write(int fd, const void *buf, int len);
bool real_plat_seek(int fd, int64_t pos);
int64_t real_plat_tell(int fd);
bool real_plat_stamp(int fd, FileStamp *stamp);
bool real_plat_close(int fd);
int real_plat_find_hole(int fd, int64_t pos, int64_t *start, int64_t *end);
void *real_plat_alloc_zero(size_t len);
[[noreturn]] void real_plat_exit(int code);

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

void plat_exit(int code)
{
    if (open_count > 0) {
        fprintf(stderr, "sfxtail_faulty: %d file(s) left open at the exit\n", open_count);
        real_plat_exit(99);
    }
    if (!faults_all_made())
        real_plat_exit(97);
    real_plat_exit(code);
}

void *plat_alloc_zero(size_t len)
{
    return faulty(OP_ALLOC, -1) ? nullptr : real_plat_alloc_zero(len);
}

int plat_open_read(const char *path)
{
    note_input(path);
    int fd = opened(real_plat_open_read(path));
    fault_input(fd);
    return fd;
}

int plat_create_new(const char *path)
{
#ifdef _WIN32
    if (faulty(OP_STOP, -1))
        console_stop();
#endif
    int fd = opened(real_plat_create_new(path));
    fault_output(fd);
    return fd;
}

int plat_read(int fd, void *buf, int len)
{
    // Both count every read.
    int64_t at = real_plat_tell(fd);
    bool error = faulty(OP_READ, fd, at);
    bool end = input_ends(fd, at);
    int got = error ? -1 : end ? 0 : real_plat_read(fd, buf, static_cast<int>(short_read(len)));
    after_input_read(fd, at);
    return got;
}

int plat_write(int fd, const void *buf, int len)
{
    return faulty(OP_WRITE, fd) ? -1 : real_plat_write(fd, buf, len);
}

bool plat_seek(int fd, int64_t pos)
{
    return faulty(OP_SEEK, fd, pos) ? false : real_plat_seek(fd, pos);
}

// The search starts by asking where it is.
int64_t plat_tell(int fd)
{
    fault_told(fd);
    int64_t at = real_plat_tell(fd);
    return faulty(OP_TELL, fd, at) ? -1 : at;
}

bool plat_stamp(int fd, FileStamp *stamp)
{
    bool ok = !faulty(OP_STAMP, fd) && real_plat_stamp(fd, stamp);
    if (ok && faulty(OP_GROWN, fd))
        stamp->size++;
    return ok;
}

bool plat_close(int fd)
{
    bool bad = faulty(OP_CLOSE, fd);
    released(fd);
    bool ok = real_plat_close(fd);
    return ok && !bad;
}

int plat_find_hole(int fd, int64_t pos, int64_t *start, int64_t *end)
{
    return faulty(OP_HOLE, fd, pos) ? -1 : real_plat_find_hole(fd, pos, start, end);
}

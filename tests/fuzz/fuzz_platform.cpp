// SPDX-License-Identifier: MIT
// Wrappers of the platform calls that the core makes, linked in front of
// the real POSIX layer with ld --wrap: the core's call of plat_read reaches
// the wrapper, the wrapper's call of the real one reaches the POSIX layer,
// and calls inside one of its files stay as they are. The names are the C++ symbols
// of the platform headers, which CMakeLists.txt lists for the linker.
#include "fuzz_platform.h"

#include "../../src/platform/copy.h"
#include "../../src/platform/files.h"
#include "../../src/platform/terminal.h"

#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

FuzzRun fuzz_run;

#define REAL(ret, name, sym, ...) ret name(__VA_ARGS__) __asm__("__real_" sym)
#define WRAP(ret, name, sym, ...) ret name(__VA_ARGS__) __asm__("__wrap_" sym)

REAL(int, real_open_read, "_Z14plat_open_readPKc", const char *);
REAL(int, real_create_new, "_Z15plat_create_newPKc", const char *);
REAL(int, real_read, "_Z9plat_readiPvi", int, void *, int);
REAL(int, real_copy, "_Z9plat_copyiiPvi", int, int, void *, int);
REAL(bool, real_seek, "_Z9plat_seekil", int, int64_t);
REAL(int64_t, real_tell, "_Z9plat_telli", int);
REAL(bool, real_stamp, "_Z10plat_stampiP9FileStamp", int, FileStamp *);
REAL(bool, real_close, "_Z10plat_closei", int);
REAL(bool, real_stdout_is_terminal, "_Z23plat_stdout_is_terminalv");

// True when this call is the one to fail; notes what it was.
static bool faulty(FuzzOp op, int fd = -1)
{
    if (++fuzz_run.calls != fuzz_run.fail_at)
        return false;
    fuzz_run.failed = op;
    fuzz_run.failed_fd = fd;
    fuzz_run.created_before = fuzz_run.out_fd >= 0;
    return true;
}

WRAP(int, fuzz_open_read, "_Z14plat_open_readPKc", const char *path);
int fuzz_open_read(const char *path)
{
    if (faulty(FOP_OPEN))
        return -1;
    int fd = real_open_read(path);
    fuzz_run.open_files += fd >= 0 ? 1 : 0;
    return fd;
}

WRAP(int, fuzz_create_new, "_Z15plat_create_newPKc", const char *path);
int fuzz_create_new(const char *path)
{
    if (faulty(FOP_CREATE))
        return -1;
    fuzz_run.out_fd = real_create_new(path);
    fuzz_run.open_files += fuzz_run.out_fd >= 0 ? 1 : 0;
    return fuzz_run.out_fd;
}

// As a file system that serves short pieces anywhere in the file (FUSE,
// a network file system): the length this call may move at most.
static int cut(int len)
{
    if (fuzz_run.cut_most <= 0 || len <= 1)
        return len;
    uint32_t x = fuzz_run.cut_state;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    fuzz_run.cut_state = x;
    int most = static_cast<int>(x % static_cast<uint32_t>(fuzz_run.cut_most)) + 1;
    return most < len ? most : len;
}

WRAP(int, fuzz_read, "_Z9plat_readiPvi", int fd, void *buf, int len);
int fuzz_read(int fd, void *buf, int len)
{
    return faulty(FOP_READ, fd) ? -1 : real_read(fd, buf, cut(len));
}

// A failed piece of the copy moves nothing: as a read that failed.
WRAP(int, fuzz_copy, "_Z9plat_copyiiPvi", int in, int out, void *buf, int len);
int fuzz_copy(int in, int out, void *buf, int len)
{
    return faulty(FOP_COPY, in) ? -1 : real_copy(in, out, buf, cut(len));
}

WRAP(bool, fuzz_seek, "_Z9plat_seekil", int fd, int64_t pos);
bool fuzz_seek(int fd, int64_t pos)
{
    return faulty(FOP_SEEK, fd) ? false : real_seek(fd, pos);
}

WRAP(int64_t, fuzz_tell, "_Z9plat_telli", int fd);
int64_t fuzz_tell(int fd)
{
    return faulty(FOP_TELL, fd) ? -1 : real_tell(fd);
}

WRAP(bool, fuzz_stamp, "_Z10plat_stampiP9FileStamp", int fd, FileStamp *stamp);
bool fuzz_stamp(int fd, FileStamp *stamp)
{
    return faulty(FOP_STAMP, fd) ? false : real_stamp(fd, stamp);
}

// A close that fails still releases the descriptor, as one reporting a
// deferred write error does.
WRAP(bool, fuzz_close, "_Z10plat_closei", int fd);
bool fuzz_close(int fd)
{
    bool bad = faulty(FOP_CLOSE, fd);
    bool ok = real_close(fd);
    fuzz_run.open_files -= ok ? 1 : 0;
    return ok && !bad;
}

WRAP(bool, fuzz_stdout_is_terminal, "_Z23plat_stdout_is_terminalv");
bool fuzz_stdout_is_terminal()
{
    return fuzz_run.terminal;
}

WRAP(bool, fuzz_user_reads_japanese, "_Z24plat_user_reads_japanesev");
bool fuzz_user_reads_japanese()
{
    return fuzz_run.japanese;
}

// No progress line: standard error is the fuzzer's.
WRAP(bool, fuzz_stderr_is_terminal, "_Z23plat_stderr_is_terminalv");
bool fuzz_stderr_is_terminal()
{
    return false;
}

WRAP(bool, fuzz_same_terminal, "_Z18plat_same_terminalv");
bool fuzz_same_terminal()
{
    return false;
}

bool fuzz_platform_init()
{
    setenv("LC_ALL", "C.UTF-8", 1);
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
        return false;
    int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
    int saved = dup(1);
    if (slave < 0 || saved < 0 || dup2(slave, 1) < 0)
        return false;
    bool tty = real_stdout_is_terminal();
    dup2(saved, 1);
    close(saved);
    close(slave);
    close(master);
    return tty;
}

// POSIX implementation of the platform interface.
#ifndef _WIN32

#include "platform.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

void plat_init()
{
    // A reader that went away must not end the run: writes to it fail
    // quietly instead.
    (void)signal(SIGPIPE, SIG_IGN);
    // With a standard descriptor closed, the input or the output would get
    // its number and console text would land in the archive.
    for (int fd = 0; fd <= 2; fd++) {
        if (fcntl(fd, F_GETFD) < 0 && errno == EBADF) {
            int null_fd = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
            if (null_fd >= 0 && null_fd != fd) {
                dup2(null_fd, fd);
                close(null_fd);
            }
        }
    }
}

void plat_exit(int code)
{
    _exit(code);
}

void plat_write_stdout(const char *buf, size_t len)
{
    while (len > 0) {
        ssize_t n = write(STDOUT_FILENO, buf, len);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        buf += n;
        len -= static_cast<size_t>(n);
    }
}

int plat_open_read(const char *path)
{
    // Non-blocking, so that a FIFO without a writer cannot hang the open;
    // only a regular file can be searched and copied by position.
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return -1;
    }
    int flags = fcntl(fd, F_GETFL);
    if (flags >= 0)
        fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

int plat_create_new(const char *path)
{
    // O_EXCL also refuses a symlink under the name, dangling or not.
    return open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666);
}

bool plat_exists(const char *path)
{
    struct stat st;
    return lstat(path, &st) == 0;
}

int plat_read(int fd, void *buf, int len)
{
    ssize_t n;
    do
        n = read(fd, buf, static_cast<size_t>(len));
    while (n < 0 && errno == EINTR);
    return n < 0 ? -1 : static_cast<int>(n);
}

int plat_write(int fd, const void *buf, int len)
{
    ssize_t n;
    do
        n = write(fd, buf, static_cast<size_t>(len));
    while (n < 0 && errno == EINTR);
    return n < 0 ? -1 : static_cast<int>(n);
}

bool plat_seek(int fd, int64_t pos)
{
    return lseek(fd, static_cast<off_t>(pos), SEEK_SET) >= 0;
}

int64_t plat_tell(int fd)
{
    return lseek(fd, 0, SEEK_CUR);
}

void plat_close(int fd)
{
    close(fd);
}

void *plat_alloc_zero(size_t len)
{
    return calloc(1, len);
}

void plat_free(void *p)
{
    free(p);
}

#endif

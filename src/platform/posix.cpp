// POSIX implementation of the platform interface.
#ifndef _WIN32

#include "platform.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// The output this run created, kept until the run says it stays: its name
// and the identity of the file created under it. Read by the signal
// handler, so written only with the stop signals blocked.
static char made_path[512];
static dev_t made_dev;
static ino_t made_ino;
static volatile sig_atomic_t made_pending;

static const int STOP_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};

static void stop_signals(sigset_t *set)
{
    sigemptyset(set);
    for (int sig : STOP_SIGNALS)
        sigaddset(set, sig);
}

// Removes the incomplete output, but only while its name still holds the
// file this run created (not a file put there since, nor a link to ours),
// then dies of the signal as if it had not been caught. Async-signal-safe
// calls only.
static void on_stop_signal(int sig)
{
    struct stat st;
    if (made_pending != 0 && lstat(made_path, &st) == 0 && st.st_dev == made_dev &&
        st.st_ino == made_ino)
        unlink(made_path);
    (void)signal(sig, SIG_DFL);
    (void)raise(sig); // delivered when the handler returns, the signal unblocked
}

void plat_init()
{
    // A reader that went away must not end the run: writes to it fail
    // quietly instead.
    (void)signal(SIGPIPE, SIG_IGN);
    // Past the file-size limit (ulimit -f) a write fails like one to a full
    // disk and is reported, instead of the signal ending the run unseen.
    (void)signal(SIGXFSZ, SIG_IGN);
    // A signal ignored at the start (nohup, a background job) stays ignored.
    for (int sig : STOP_SIGNALS) {
        struct sigaction old {};
        if (sigaction(sig, nullptr, &old) != 0 || old.sa_handler == SIG_IGN)
            continue;
        struct sigaction sa {};
        sa.sa_handler = on_stop_signal;
        stop_signals(&sa.sa_mask);
        sa.sa_flags = SA_RESTART;
        sigaction(sig, &sa, nullptr);
    }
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

void plat_args(int * /*argc*/, char *** /*argv*/)
{
    // Names are bytes here, passed on as they are.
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
    // Only a regular file can be searched and copied by position. Anything
    // else is refused before it is opened: opening a device acts on it (a
    // terminal allocated, a tape rewound, a writer woken on a FIFO).
    struct stat st;
    if (stat(path, &st) != 0 || !S_ISREG(st.st_mode))
        return -1;
    // The name may be swapped between the two looks, so the open file is
    // checked again; non-blocking, so that a FIFO without a writer swapped
    // in cannot hang the open.
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return -1;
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
    // Blocked, so that no stop signal falls between the creation and the
    // note of what to remove.
    sigset_t stop;
    sigset_t old;
    stop_signals(&stop);
    sigprocmask(SIG_BLOCK, &stop, &old);
    // O_EXCL also refuses a symlink under the name, dangling or not.
    int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666);
    struct stat st;
    if (fd >= 0 && strlen(path) < sizeof made_path && fstat(fd, &st) == 0) {
        strcpy(made_path, path);
        made_dev = st.st_dev;
        made_ino = st.st_ino;
        made_pending = 1;
    }
    sigprocmask(SIG_SETMASK, &old, nullptr);
    return fd;
}

void plat_keep_output()
{
    made_pending = 0;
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

bool plat_close(int fd)
{
    return close(fd) == 0;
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

// SPDX-License-Identifier: MIT
// POSIX: the process: signals, the arguments, the exit, memory, the clock,
// and the removal of an output that a stop signal interrupts.
#include "../process.h"
#include "stops.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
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

void stops_block(sigset_t *old)
{
    sigset_t stop;
    stop_signals(&stop);
    sigprocmask(SIG_BLOCK, &stop, old);
}

void stops_restore(const sigset_t *old)
{
    sigprocmask(SIG_SETMASK, old, nullptr);
}

void stops_note_output(const char *path, dev_t dev, ino_t ino)
{
    if (strlen(path) >= sizeof made_path)
        return;
    strcpy(made_path, path);
    made_dev = dev;
    made_ino = ino;
    made_pending = 1;
}

void plat_keep_output()
{
    made_pending = 0;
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
        struct sigaction old {
        };
        if (sigaction(sig, nullptr, &old) != 0 || old.sa_handler == SIG_IGN)
            continue;
        struct sigaction sa {
        };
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

int64_t plat_clock_ms()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

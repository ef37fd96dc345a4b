// SPDX-License-Identifier: MIT
// POSIX: the process: signals, the arguments, the exit, memory, the clock,
// and the removal of an output that a stop signal interrupts.
#include "../process.h"
#include "../terminal.h"
#include "stops.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// The output this run created under its name, kept until the run says it
// stays: its name, its folder held open, and the identity of the file
// created under it. Read by the signal handler, so written only with the
// stop signals blocked.
static char made_path[PATH_MAX];
static const char *made_own = made_path;
static int made_dir = -1;
static dev_t made_dev;
static ino_t made_ino;
static volatile sig_atomic_t made_pending;

// Every signal whose default ends the process and that can be caught: any
// of them would leave a partial file under the final name. SIGPIPE and
// SIGXFSZ are ignored instead (plat_init).
static const int STOP_SIGNALS[] = {
    SIGHUP,    SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF,
    SIGXCPU,   SIGILL, SIGTRAP, SIGABRT, SIGBUS,  SIGFPE,  SIGSEGV, SIGSYS,
#if defined(SIGIO)
    SIGIO,
#endif
#if defined(SIGPWR)
    SIGPWR,
#endif
#if defined(SIGSTKFLT)
    SIGSTKFLT,
#endif
};

// The process that handles one of several files, while it runs: a stop
// signal is passed on to it, which removes its output and dies of it, and
// this process then dies of it in turn.
static volatile pid_t apart_pid;

static void stop_signals(sigset_t *set)
{
    sigemptyset(set);
    for (int sig : STOP_SIGNALS)
        sigaddset(set, sig);
#if defined(SIGRTMIN) && defined(SIGRTMAX)
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; sig++)
        sigaddset(set, sig);
#endif
}

// Removes the incomplete output, but only while its name still holds the
// file this run created (not a file put there since, nor a link to ours),
// says so on a terminal, then dies of the signal as if it had not been
// caught. Async-signal-safe calls only. The look and the removal are two
// calls: a file renamed over the name between them would be removed,
// which no system call prevents.
static void on_stop_signal(int sig)
{
    // A fault of this process's own (a crash) is no stop to pass on.
    bool own_fault = sig == SIGSEGV || sig == SIGBUS || sig == SIGILL || sig == SIGFPE ||
                     sig == SIGTRAP || sig == SIGSYS || sig == SIGABRT;
    if (apart_pid > 0 && !own_fault) {
        (void)kill(apart_pid, sig);
        return;
    }
    struct stat st;
    int at = made_dir >= 0 ? made_dir : AT_FDCWD;
    const char *name = made_dir >= 0 ? made_own : made_path;
    // Kept only where the name holds it and it cannot be removed; an output
    // without a name yet goes with the process.
    bool kept = made_pending != 0 && fstatat(at, name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                st.st_dev == made_dev && st.st_ino == made_ino && unlinkat(at, name, 0) != 0;
    // On a terminal during the copy, a line that says so.
    plat_tty_write_note(!kept);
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

void stops_note_output(const char *path, int dir, dev_t dev, ino_t ino)
{
    if (strlen(path) >= sizeof made_path)
        return;
    strcpy(made_path, path);
    const char *slash = strrchr(made_path, '/');
    made_own = slash != nullptr ? slash + 1 : made_path;
    made_dir = dir;
    made_dev = dev;
    made_ino = ino;
    made_pending = 1;
}

void plat_keep_output()
{
    made_pending = 0;
    files_name_kept_output();
}

static void catch_stop_signal(int sig)
{
    // A signal ignored at the start (nohup, a background job) stays
    // ignored, and one that something before main handles (a sanitizer's
    // crash report) stays its.
    struct sigaction old {
    };
    if (sigaction(sig, nullptr, &old) != 0 || old.sa_handler != SIG_DFL ||
        (old.sa_flags & SA_SIGINFO) != 0)
        return;
    struct sigaction sa {
    };
    sa.sa_handler = on_stop_signal;
    stop_signals(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(sig, &sa, nullptr);
}

void stops_catch()
{
    static bool caught;
    if (caught)
        return;
    caught = true;
    for (int sig : STOP_SIGNALS)
        catch_stop_signal(sig);
#if defined(SIGRTMIN) && defined(SIGRTMAX)
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; sig++)
        catch_stop_signal(sig);
#endif
}

void plat_init()
{
    // A reader that went away must not end the run: writes to it fail
    // quietly instead.
    (void)signal(SIGPIPE, SIG_IGN);
    // Past the file-size limit (ulimit -f) a write fails like one to a full
    // disk and is reported, instead of the signal ending the run unseen.
    (void)signal(SIGXFSZ, SIG_IGN);
    // With a standard descriptor closed, the input or the output would get
    // its number and console text would land in the archive.
    // One call looks at all three: poll marks a closed one POLLNVAL.
    pollfd std_fds[3] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
    if (poll(std_fds, 3, 0) < 0)
        return;
    for (int fd = 0; fd <= 2; fd++) {
        if ((std_fds[fd].revents & POLLNVAL) != 0) {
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

bool plat_run_apart(int index, char **argv, void (*handle)(char *arg), int *status)
{
    stops_catch();
    // From the fork until the handler knows the new process, a stop signal
    // waits: it reaches the file's process either way.
    sigset_t old;
    stops_block(&old);
    pid_t pid = fork();
    if (pid == 0) {
        stops_restore(&old);
        handle(argv[index]);
    }
    apart_pid = pid > 0 ? pid : 0;
    stops_restore(&old);
    // Waited for without reaping it first, so that its number stays its
    // own for as long as the handler may pass a signal on to it.
    siginfo_t ended{};
    int waited = -1;
    if (pid > 0) {
        do
            waited = waitid(P_PID, static_cast<id_t>(pid), &ended, WEXITED | WNOWAIT);
        while (waited != 0 && errno == EINTR);
    }
    apart_pid = 0;
    int how = 0;
    pid_t got = -1;
    if (pid > 0 && waited == 0) {
        do
            got = waitpid(pid, &how, 0);
        while (got < 0 && errno == EINTR);
    }
    if (got == pid && WIFSIGNALED(how)) {
        // Ended by a signal: so is the run, as a shell would see it.
        int sig = WTERMSIG(how);
        (void)signal(sig, SIG_DFL);
        (void)raise(sig);
    }
    if (pid < 0 || got != pid)
        return false;
    *status = WIFEXITED(how) ? WEXITSTATUS(how) : 128 + WTERMSIG(how);
    return true;
}

bool plat_started_apart()
{
    return false;
}

const char *plat_help_switch()
{
    return nullptr;
}

int64_t plat_clock_ms()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

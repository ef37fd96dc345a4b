// SPDX-License-Identifier: MIT
// POSIX implementation of the platform interface.
#ifndef _WIN32

#include "platform.h"

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <iconv.h>
#include <iterator>
#include <langinfo.h>
#include <strings.h>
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

static void write_all(int fd, const char *buf, size_t len)
{
    while (len > 0) {
        ssize_t n = write(fd, buf, len);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        buf += n;
        len -= static_cast<size_t>(n);
    }
}

void plat_write_stdout(const char *buf, size_t len)
{
    write_all(STDOUT_FILENO, buf, len);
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

#if defined(__linux__)
// Linux moves the pages from the input to the output through a pipe, so the
// data is copied once, not into the tool and out again. Where a file system
// cannot splice (the first call tells), the bytes go through buf.
static int splice_pipe[2] = {-1, -1};
static bool no_splice;

// Writes n bytes waiting in the pipe to out; false when the write failed or
// took fewer.
static bool drain(int out, void *buf, size_t n)
{
    while (n > 0) {
        ssize_t m = splice(splice_pipe[0], nullptr, out, nullptr, n, SPLICE_F_MOVE);
        if (m < 0 && errno == EINTR)
            continue;
        if (m < 0 && errno == EINVAL && !no_splice) {
            // The output takes no splice: what is in the pipe goes by hand.
            no_splice = true;
            ssize_t r = read(splice_pipe[0], buf, n);
            return r == static_cast<ssize_t>(n) && plat_write(out, buf, static_cast<int>(n)) == r;
        }
        if (m <= 0)
            return false;
        n -= static_cast<size_t>(m);
    }
    return true;
}

static int splice_piece(int in, int out, void *buf, int len)
{
    if (!no_splice && splice_pipe[0] < 0) {
        if (pipe2(splice_pipe, O_CLOEXEC) != 0)
            no_splice = true;
        else
            (void)fcntl(splice_pipe[1], F_SETPIPE_SZ, len);
    }
    if (no_splice)
        return plat_copy_through(in, out, buf, len);
    ssize_t n;
    do
        n = splice(in, nullptr, splice_pipe[1], nullptr, static_cast<size_t>(len), SPLICE_F_MOVE);
    while (n < 0 && errno == EINTR);
    if (n < 0 && (errno == EINVAL || errno == ENOSYS)) {
        no_splice = true;
        return plat_copy_through(in, out, buf, len);
    }
    if (n <= 0)
        return n < 0 ? -1 : 0;
    return drain(out, buf, static_cast<size_t>(n)) ? static_cast<int>(n) : -1;
}

// Where the output's file system can share the input's blocks (XFS and
// btrfs can), copy_file_range shares them instead of copying. Sharing needs
// the input's position to be a multiple of the output's block size, so it
// is tried only then, in pieces of 1 GiB: few calls, and the progress still
// moves. Where the system cannot (EXDEV, EOPNOTSUPP, EINVAL, ENOSYS) or
// moves nothing, the rest goes by splice.
enum { SHARE_UNTRIED, SHARE_YES, SHARE_NO, SHARE_PIECE = 1 << 30 };
static int share = SHARE_UNTRIED;

static bool may_share(int in, int out)
{
    struct stat dst;
    off_t at = lseek(in, 0, SEEK_CUR);
    return fstat(out, &dst) == 0 && dst.st_blksize > 0 && at >= 0 && at % dst.st_blksize == 0 &&
           lseek(out, 0, SEEK_CUR) == 0;
}

// The count moved, 0 where splice is to go on, -1 on failure. Asked for
// no more than the input holds: at a file-size limit reached with the last
// byte, a call past the end would fail instead of reporting the end.
static int share_piece(int in, int out)
{
    struct stat src;
    off_t at = lseek(in, 0, SEEK_CUR);
    off_t left = fstat(in, &src) == 0 && at >= 0 ? src.st_size - at : 0;
    ssize_t n = 0;
    if (left > 0) {
        do
            n = copy_file_range(in, nullptr, out, nullptr,
                                static_cast<size_t>(std::min<off_t>(left, SHARE_PIECE)), 0);
        while (n < 0 && errno == EINTR);
    }
    if (n > 0)
        return static_cast<int>(n);
    if (n < 0 && errno != EXDEV && errno != EOPNOTSUPP && errno != EINVAL && errno != ENOSYS)
        return -1;
    share = SHARE_NO;
    return 0;
}

int plat_copy(int in, int out, void *buf, int len)
{
    if (share == SHARE_UNTRIED)
        share = may_share(in, out) ? SHARE_YES : SHARE_NO;
    if (share == SHARE_YES) {
        int moved = share_piece(in, out);
        if (moved != 0)
            return moved;
    }
    int n = splice_piece(in, out, buf, len);
    // The copy ends here, at the end of the input or at a failure: the
    // pipe lives no longer than the copy.
    if (n <= 0 && splice_pipe[0] >= 0) {
        close(splice_pipe[0]);
        close(splice_pipe[1]);
        splice_pipe[0] = splice_pipe[1] = -1;
    }
    return n;
}
#else
int plat_copy(int in, int out, void *buf, int len)
{
    return plat_copy_through(in, out, buf, len);
}
#endif

bool plat_seek(int fd, int64_t pos)
{
    return lseek(fd, static_cast<off_t>(pos), SEEK_SET) >= 0;
}

int64_t plat_tell(int fd)
{
    return lseek(fd, 0, SEEK_CUR);
}

int64_t plat_file_size(int fd)
{
    struct stat st;
    return fstat(fd, &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
}

int64_t plat_block_size(int fd)
{
    struct stat st;
    return fstat(fd, &st) == 0 && st.st_blksize > 4096 ? static_cast<int64_t>(st.st_blksize) : 4096;
}

int plat_find_hole(int fd, int64_t pos, int64_t *start, int64_t *end)
{
#if defined(SEEK_HOLE) && defined(SEEK_DATA)
    int64_t size = plat_file_size(fd);
    off_t here = lseek(fd, 0, SEEK_CUR);
    if (size < 0 || here < 0 || pos >= size)
        return 0;
    // Every file ends in a hole of no length, at its size.
    off_t hole = lseek(fd, static_cast<off_t>(pos), SEEK_HOLE);
    off_t data = hole >= 0 && hole < size ? lseek(fd, hole, SEEK_DATA) : -1;
    // No data after the hole (ENXIO): it runs to the end.
    if (hole >= 0 && hole < size && data < 0 && errno == ENXIO)
        data = static_cast<off_t>(size);
    bool found = hole >= 0 && hole < size && data > hole;
    if (lseek(fd, here, SEEK_SET) != here)
        return -1;
    if (!found)
        return 0;
    *start = hole;
    *end = data;
    return 1;
#else
    (void)fd;
    (void)pos;
    (void)start;
    (void)end;
    return 0;
#endif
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

// The terminal: Shift-JIS converted one character at a time, so that a
// character that does not convert costs only itself, and a C1 control can
// be told by what the character became.
static iconv_t tty_cd;
static bool tty_converting;
static bool tty_utf8;
static char tty_mark[8] = "?";
static size_t tty_mark_len = 1;
static char tty_buf[4096];
static size_t tty_len;

static bool is_shift_jis(const char *codeset)
{
    static const char *const names[] = {"SHIFT_JIS",   "SHIFT-JIS", "SJIS",       "CP932",
                                        "WINDOWS-31J", "MS_KANJI",  "CSSHIFTJIS", "SHIFT_JISX0213"};
    return std::any_of(std::begin(names), std::end(names),
                       [codeset](const char *name) { return strcasecmp(codeset, name) == 0; });
}

// iconv_open's failure is the descriptor (iconv_t)-1.
static bool opened(iconv_t cd)
{
    return cd != reinterpret_cast<iconv_t>(-1); // NOLINT(performance-no-int-to-ptr)
}

// U+FFFD in the terminal's encoding, where it has one; else '?'.
static void find_mark(const char *codeset)
{
    iconv_t cd = iconv_open(codeset, "UTF-8");
    if (!opened(cd))
        return;
    char in[] = "\xEF\xBF\xBD";
    char *from = in;
    size_t left = 3;
    char out[sizeof tty_mark];
    char *to = out;
    size_t room = sizeof out;
    if (iconv(cd, &from, &left, &to, &room) != static_cast<size_t>(-1) && left == 0) {
        tty_mark_len = sizeof out - room;
        memcpy(tty_mark, out, tty_mark_len);
    }
    iconv_close(cd);
}

static void tty_setup()
{
    (void)setlocale(LC_CTYPE, "");
    const char *codeset = nl_langinfo(CODESET);
    // A Shift-JIS terminal takes the bytes as they are; so does one whose
    // encoding no converter knows, as the best that can be done there.
    if (codeset == nullptr || is_shift_jis(codeset))
        return;
    tty_cd = iconv_open(codeset, "CP932");
    tty_converting = opened(tty_cd);
    if (!tty_converting)
        return;
    tty_utf8 = strcasecmp(codeset, "UTF-8") == 0 || strcasecmp(codeset, "UTF8") == 0;
    find_mark(codeset);
}

bool plat_stdout_is_terminal()
{
    static int answer = -1;
    if (answer < 0) {
        answer = isatty(STDOUT_FILENO) == 1 ? 1 : 0;
        if (answer == 1)
            tty_setup();
    }
    return answer == 1;
}

static void tty_queue(const char *bytes, size_t len)
{
    if (tty_len + len > sizeof tty_buf)
        plat_tty_flush();
    memcpy(tty_buf + tty_len, bytes, len);
    tty_len += len;
}

bool plat_tty_put(const char *ch, size_t len)
{
    auto first = static_cast<unsigned char>(ch[0]);
    if (!tty_converting) {
        // Bytes as they are, but never a lone byte of the upper half that
        // could be a C1 control or pair up with what follows it.
        if (len == 1 && first >= 0x80 && !(first >= 0xA1 && first <= 0xDF))
            return false;
        tty_queue(ch, len);
        return true;
    }
    char in[2];
    memcpy(in, ch, len);
    char *from = in;
    size_t left = len;
    char out[16];
    char *to = out;
    size_t room = sizeof out;
    size_t done = iconv(tty_cd, &from, &left, &to, &room);
    if (done == static_cast<size_t>(-1) || left != 0) {
        (void)iconv(tty_cd, nullptr, nullptr, nullptr, nullptr);
        tty_queue(tty_mark, tty_mark_len);
        return true;
    }
    size_t n = sizeof out - room;
    if (n == 0)
        return true;
    auto last = static_cast<unsigned char>(out[n - 1]);
    bool c1 = tty_utf8 ? n == 2 && static_cast<unsigned char>(out[0]) == 0xC2 && last <= 0x9F
                       : n == 1 && last >= 0x80 && last <= 0x9F;
    if (c1)
        return false;
    tty_queue(out, n);
    return true;
}

void plat_tty_flush()
{
    write_all(STDOUT_FILENO, tty_buf, tty_len);
    tty_len = 0;
}

bool plat_stderr_is_terminal()
{
    static int answer = -1;
    if (answer < 0)
        answer = isatty(STDERR_FILENO) == 1 ? 1 : 0;
    return answer == 1;
}

void plat_write_stderr(const char *buf, size_t len)
{
    write_all(STDERR_FILENO, buf, len);
}

bool plat_same_terminal()
{
    struct stat out;
    struct stat err;
    return plat_stdout_is_terminal() && plat_stderr_is_terminal() &&
           fstat(STDOUT_FILENO, &out) == 0 && fstat(STDERR_FILENO, &err) == 0 &&
           out.st_rdev == err.st_rdev;
}

int64_t plat_clock_ms()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

#endif

// SPDX-License-Identifier: MIT
#include "launch.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <pty.h>
#include <stdexcept>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

// Runs one child process with chosen streams and limits, gathers what it writes, and reduces its
// end to one number. launch opens the terminals and pipes into an Ends and forks; in_child then
// wires the descriptors, applies environment and limits, and execs. The parent drops its copies of
// the child's ends, reads each source until it ends, and only then reaps the child. Failures
// before the fork throw, while a failed step in the child shows only as exit status 125, 126 or
// 127.
std::string env_or(const char *name, const char *fallback)
{
    const char *v = getenv(name);
    return v != nullptr && *v != '\0' ? v : fallback;
}

static std::string copies_dir;

static void remove_copies()
{
    std::string cmd = "rm -rf '" + copies_dir + "'";
    (void)!system(cmd.c_str());
}

std::string program_copy(const std::string &exe, const std::string &name)
{
    if (copies_dir.empty()) {
        std::string tmpl = env_or("TMPDIR", "/tmp") + "/sfxtail-bin-XXXXXX";
        // mkdtemp replaces the X's in tmpl itself, so tmpl then holds the real folder name.
        if (mkdtemp(tmpl.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        copies_dir = tmpl;
        // mkdtemp creates the folder with mode 0700, which would keep out a run under as_nobody.
        chmod(copies_dir.c_str(), 0755);
        atexit(remove_copies);
    }
    std::string copy = copies_dir + "/" + name;
    struct stat st;
    // Only the name is looked up: a later call with the same name returns the first copy, even for
    // another exe.
    if (lstat(copy.c_str(), &st) != 0) {
        std::ifstream in(exe, std::ios::binary);
        std::ofstream out(copy, std::ios::binary);
        out << in.rdbuf();
        if (!out)
            throw std::runtime_error("cannot copy " + exe);
        out.close();
        chmod(copy.c_str(), 0755);
    }
    return copy;
}

static void open_pty(int *master, int *slave, unsigned short columns, bool lf_as_cr_lf)
{
    winsize size{24, columns, 0, 0};
    if (openpty(master, slave, nullptr, nullptr, &size) != 0)
        throw std::runtime_error("openpty failed");
    // Raw, so that the bytes read are the bytes the program wrote, but for
    // a line feed where it reaches the screen as CR LF.
    termios tio{};
    tcgetattr(*slave, &tio);
    cfmakeraw(&tio);
    // cfmakeraw clears OPOST, and ONLCR does nothing without it, so both are set, and after that
    // call.
    if (lf_as_cr_lf)
        tio.c_oflag |= OPOST | ONLCR;
    tcsetattr(*slave, TCSANOW, &tio);
}

// The descriptors of one run, parent and child ends; -1 where unused.
struct Ends {
    int term_master = -1, term_slave = -1;
    int err_master = -1, err_slave = -1;
    int out_pipe[2] = {-1, -1};
    int err_pipe[2] = {-1, -1};
};

// Sets descriptor fd of the child as the stream says. Only calls that are
// safe after fork.
static void set_stream(int fd, Stream how, const std::string &file, const Ends &e)
{
    int to = -1;
    switch (how) {
    case Stream::INHERIT:
        return;
    case Stream::CLOSED:
        close(fd);
        return;
    case Stream::DEV_NULL:
        to = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        break;
    case Stream::FILE:
        to = open(file.c_str(), fd == 0 ? O_RDONLY : O_WRONLY | O_CREAT | O_TRUNC, 0644);
        break;
    case Stream::PIPE:
        to = fd == 1 ? e.out_pipe[1] : e.err_pipe[1];
        break;
    case Stream::TERMINAL:
        to = e.term_slave;
        break;
    case Stream::OWN_TERMINAL:
        to = e.err_slave;
        break;
    }
    // Also catches an end still at -1. _exit rather than exit, here and below: exit would run the
    // inherited remove_copies and delete the folder the parent still uses.
    if (to < 0 || dup2(to, fd) < 0)
        _exit(125);
}

[[noreturn]] static void in_child(const Launch &l, const Ends &e, std::vector<char *> &argv)
{
    if (e.term_slave >= 0 || e.err_slave >= 0) {
        // Only a session leader without a controlling terminal can take one, so setsid comes
        // before TIOCSCTTY.
        setsid();
        if (e.term_slave >= 0)
            ioctl(e.term_slave, TIOCSCTTY, 0);
    }
    // Standard output and error before input: closing descriptor 0 first
    // could give a stream's new descriptor that number.
    set_stream(1, l.out, l.out_file, e);
    set_stream(2, l.err, l.err_file, e);
    set_stream(0, l.in, "", e);
    // A read end kept here would hide from the program that its reader has gone. Numbers up to 2
    // are spared because they may now be the standard streams.
    for (int fd : {e.term_master, e.term_slave, e.err_master, e.err_slave, e.out_pipe[0],
                   e.out_pipe[1], e.err_pipe[0], e.err_pipe[1]}) {
        if (fd > 2)
            close(fd);
    }
    // After the streams, so a relative out_file or err_file is found from the caller's folder, but
    // a relative program from cwd.
    if (!l.cwd.empty() && chdir(l.cwd.c_str()) != 0)
        _exit(127);
    for (const std::string &name : l.unset)
        unsetenv(name.c_str());
    for (const std::string &var : l.env)
        putenv(const_cast<char *>(var.c_str())); // lives until the exec
    // An ignored signal stays ignored across the exec, unlike a handler.
    if (l.ignore_xfsz)
        signal(SIGXFSZ, SIG_IGN);
    if (l.fsize_limit >= 0) {
        rlimit rl{static_cast<rlim_t>(l.fsize_limit), static_cast<rlim_t>(l.fsize_limit)};
        setrlimit(RLIMIT_FSIZE, &rl);
    }
    if (l.as_limit >= 0) {
        rlimit rl{static_cast<rlim_t>(l.as_limit), static_cast<rlim_t>(l.as_limit)};
        setrlimit(RLIMIT_AS, &rl);
    }
    // Group first: once setuid has given up root, setgid would be refused.
    if (l.as_nobody && (setgid(65534) != 0 || setuid(65534) != 0))
        _exit(126);
    if (l.ignore_hup)
        signal(SIGHUP, SIG_IGN);
    if (l.time_limit > 0)
        alarm(static_cast<unsigned>(l.time_limit)); // outlives the exec
    if (l.child) {
        l.child();
        _exit(0);
    }
    execv(l.program.c_str(), argv.data());
    _exit(127);
}

Launched launch(const Launch &l)
{
    Ends e;
    if (l.out == Stream::TERMINAL || l.err == Stream::TERMINAL || l.in == Stream::TERMINAL)
        open_pty(&e.term_master, &e.term_slave, l.columns, l.lf_as_cr_lf);
    if (l.err == Stream::OWN_TERMINAL)
        open_pty(&e.err_master, &e.err_slave, l.columns, l.lf_as_cr_lf);
    if ((l.out == Stream::PIPE && pipe(e.out_pipe) != 0) ||
        (l.err == Stream::PIPE && pipe(e.err_pipe) != 0))
        throw std::runtime_error("pipe failed");
    // A reader gone before the run: nobody holds the read end any more.
    if (l.out_takes == 0 && e.out_pipe[0] >= 0) {
        close(e.out_pipe[0]);
        e.out_pipe[0] = -1;
    }
    std::vector<std::string> words = l.argv;
    std::vector<char *> argv;
    // argv points into words, so words must not be resized or destroyed before the exec.
    for (auto &w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);

    pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0)
        in_child(l, e, argv);
    // While the parent held a writing end, the read loop below would never see the end of that
    // source.
    for (int fd : {e.term_slave, e.err_slave, e.out_pipe[1], e.err_pipe[1]}) {
        if (fd >= 0)
            close(fd);
    }
    // Nothing is read during this call, so a child that fills a pipe blocks until it returns;
    // waiting here for such a child to finish would hang.
    if (l.meanwhile)
        l.meanwhile(pid);

    // Read every source until it ends: a terminal reports EIO once the last
    // process holding it has gone.
    Launched r;
    struct Source {
        int fd;
        std::string *into;
        size_t takes;
    };
    std::vector<Source> sources;
    const size_t all = static_cast<size_t>(-1);
    if (e.term_master >= 0)
        sources.push_back({e.term_master, &r.terminal, all});
    if (e.out_pipe[0] >= 0)
        sources.push_back(
            {e.out_pipe[0], &r.out, l.out_takes < 0 ? all : static_cast<size_t>(l.out_takes)});
    if (e.err_pipe[0] >= 0)
        sources.push_back({e.err_pipe[0], &r.err, all});
    if (e.err_master >= 0)
        sources.push_back({e.err_master, &r.err, all});
    while (!sources.empty()) {
        std::vector<pollfd> fds;
        for (const Source &s : sources)
            fds.push_back({s.fd, POLLIN, 0});
        if (poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR)
                continue;
            throw std::runtime_error("poll failed");
        }
        // Backwards, because erasing source i shifts only those behind it, already handled; fds
        // and sources still match at the lower indexes.
        for (size_t i = fds.size(); i-- > 0;) {
            if (fds[i].revents == 0)
                continue;
            Source &s = sources[i];
            char buf[65536];
            // Never reads past the quota: with out_takes 100000, after a full read of 65536 bytes
            // at most 34464 are asked for. Reaching the quota closes the read end, as a reader
            // that leaves would.
            size_t want = std::min(sizeof buf, s.takes - s.into->size());
            ssize_t n = want == 0 ? 0 : read(s.fd, buf, want);
            if (n < 0 && errno == EINTR)
                continue;
            if (n > 0)
                s.into->append(buf, static_cast<size_t>(n));
            if (n <= 0 || s.into->size() == s.takes) {
                close(s.fd);
                sources.erase(sources.begin() + static_cast<long>(i));
            }
        }
    }
    int st = 0;
    // Reached once every source has ended, so a descendant that keeps a stream open delays this
    // even after pid has exited.
    while (waitpid(pid, &st, 0) < 0 && errno == EINTR) {
    }
    // Exit status 3 gives 3; an end by SIGKILL (9) gives 1009, beyond any exit status.
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 1000 + WTERMSIG(st);
    return r;
}

// SPDX-License-Identifier: MIT
#include "terminal.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <pty.h>
#include <regex>
#include <stdexcept>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

static std::string env_or(const char *name, const char *fallback)
{
    const char *v = getenv(name);
    return v != nullptr && *v != '\0' ? v : fallback;
}

// Wine hands the program its full path as argv[0]: the copy lies in a
// folder without a '.', so that the name the usage line shows stays whole.
static std::string wine_copy(const std::string &exe)
{
    static Sandbox bin;
    std::string copy = bin.path("sfxtail.exe");
    struct stat st;
    if (lstat(copy.c_str(), &st) != 0) {
        std::ifstream in(exe, std::ios::binary);
        std::ofstream out(copy, std::ios::binary);
        out << in.rdbuf();
        if (!out)
            throw std::runtime_error("cannot copy " + exe);
    }
    return copy;
}

static void make_pipe(int fds[2])
{
    if (pipe(fds) != 0)
        throw std::runtime_error("pipe failed");
}

TermResult run_in_terminal(const Sandbox &box, const std::vector<std::string> &args,
                           const TermOptions &opt)
{
    std::string exe = env_or("SFXTAIL_EXE", "");
    std::string wine = env_or("SFXTAIL_WINE", "");
    if (exe.empty())
        throw std::runtime_error("SFXTAIL_EXE is not set");
    std::string fake_clock = env_or("SFXTAIL_FAKE_CLOCK", "");
    if (opt.fake_clock && fake_clock.empty())
        throw std::runtime_error("SFXTAIL_FAKE_CLOCK is not set");
    std::vector<std::string> words;
    std::string prog = exe;
    if (!wine.empty()) {
        prog = wine;
        words = {wine, wine_copy(exe)};
    } else {
        words = {opt.argv0 != nullptr ? opt.argv0 : "sfxtail"};
    }
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char *> argv;
    for (auto &w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);

    int master = -1;
    int slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0)
        throw std::runtime_error("openpty failed");
    // Raw, so that the bytes read are the bytes the tool wrote.
    termios tio{};
    tcgetattr(slave, &tio);
    cfmakeraw(&tio);
    tcsetattr(slave, TCSANOW, &tio);
    int err_master = -1;
    int err_slave = -1;
    if (opt.stderr_own) {
        if (openpty(&err_master, &err_slave, nullptr, nullptr, nullptr) != 0)
            throw std::runtime_error("openpty failed");
        tcsetattr(err_slave, TCSANOW, &tio);
    }
    int out_pipe[2] = {-1, -1};
    int err_pipe[2] = {-1, -1};
    if (opt.stdout_pipe)
        make_pipe(out_pipe);
    if (opt.stderr_pipe)
        make_pipe(err_pipe);

    pid_t pid = fork();
    if (pid == 0) {
        setsid();
        ioctl(slave, TIOCSCTTY, 0);
        dup2(slave, 0);
        dup2(opt.stdout_pipe ? out_pipe[1] : slave, 1);
        if (opt.stderr_null) {
            int null_fd = open("/dev/null", O_WRONLY);
            dup2(null_fd, 2);
        } else {
            dup2(opt.stderr_pipe ? err_pipe[1] : opt.stderr_own ? err_slave : slave, 2);
        }
        for (int fd : {master, slave, out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1],
                       err_master, err_slave}) {
            if (fd > 2)
                close(fd);
        }
        if (chdir(box.dir.c_str()) != 0)
            _exit(127);
        setenv("LC_ALL", opt.locale.c_str(), 1);
        if (!opt.locpath.empty())
            setenv("LOCPATH", opt.locpath.c_str(), 1);
        setenv("TERM", "xterm", 1);
        if (opt.fake_clock) {
            setenv("LD_PRELOAD", fake_clock.c_str(), 1);
            // In a sanitized build the preloaded clock comes before the
            // sanitizer's runtime, which it neither needs nor disturbs.
            std::string asan = env_or("ASAN_OPTIONS", "");
            asan += (asan.empty() ? "" : ":") + std::string("verify_asan_link_order=0");
            setenv("ASAN_OPTIONS", asan.c_str(), 1);
        }
        if (opt.fsize_limit >= 0) {
            signal(SIGXFSZ, SIG_IGN);
            rlimit rl{static_cast<rlim_t>(opt.fsize_limit), static_cast<rlim_t>(opt.fsize_limit)};
            setrlimit(RLIMIT_FSIZE, &rl);
        }
        execv(prog.c_str(), argv.data());
        _exit(127);
    }
    close(slave);
    if (opt.stderr_own)
        close(err_slave);
    if (opt.stdout_pipe)
        close(out_pipe[1]);
    if (opt.stderr_pipe)
        close(err_pipe[1]);

    // Read all three until each ends: the terminal reports EIO once the
    // last process holding it has gone.
    TermResult r;
    struct Source {
        int fd;
        std::string *into;
    };
    std::vector<Source> open_ones = {{master, &r.screen}};
    if (opt.stdout_pipe)
        open_ones.push_back({out_pipe[0], &r.out});
    if (opt.stderr_pipe)
        open_ones.push_back({err_pipe[0], &r.err});
    if (opt.stderr_own)
        open_ones.push_back({err_master, &r.err});
    while (!open_ones.empty()) {
        std::vector<pollfd> fds;
        for (const Source &s : open_ones)
            fds.push_back({s.fd, POLLIN, 0});
        if (poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR)
                continue;
            throw std::runtime_error("poll failed");
        }
        for (size_t i = fds.size(); i-- > 0;) {
            if (fds[i].revents == 0)
                continue;
            char buf[65536];
            ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                close(fds[i].fd);
                open_ones.erase(open_ones.begin() + static_cast<long>(i));
                continue;
            }
            open_ones[i].into->append(buf, static_cast<size_t>(n));
        }
    }
    int st = 0;
    while (waitpid(pid, &st, 0) < 0 && errno == EINTR) {
    }
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 1000 + WTERMSIG(st);
    return r;
}

std::vector<std::string> screen_lines(const std::string &bytes)
{
    std::vector<std::string> lines(1);
    size_t col = 0;
    for (char c : bytes) {
        std::string &line = lines.back();
        if (c == '\n') {
            lines.emplace_back();
            col = 0;
        } else if (c == '\r') {
            col = 0;
        } else if (c == '\b') {
            col = col > 0 ? col - 1 : 0;
        } else {
            if (line.size() <= col)
                line.resize(col + 1, ' ');
            line[col++] = c;
        }
    }
    for (std::string &line : lines)
        line.erase(line.find_last_not_of(' ') + 1);
    if (lines.back().empty())
        lines.pop_back();
    return lines;
}

std::string without_wine_cursor(const std::string &bytes)
{
    static const std::regex cursor("\x1b\\[\\?25[lh]");
    static const std::regex blanks("\x1b\\[K\x1b\\[([0-9]+)C");
    std::string s = std::regex_replace(bytes, cursor, "");
    std::smatch m;
    std::string out;
    while (std::regex_search(s, m, blanks)) {
        out += m.prefix().str() + std::string(std::stoul(m[1].str()), ' ');
        s = m.suffix().str();
    }
    return out + s;
}

// SPDX-License-Identifier: MIT
#include "terminal.h"

#include <cerrno>
#include <cstdint>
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
    winsize size{24, opt.columns, 0, 0};
    if (openpty(&master, &slave, nullptr, nullptr, &size) != 0)
        throw std::runtime_error("openpty failed");
    // Raw, so that the bytes read are the bytes the tool wrote.
    termios tio{};
    tcgetattr(slave, &tio);
    cfmakeraw(&tio);
    tcsetattr(slave, TCSANOW, &tio);
    int err_master = -1;
    int err_slave = -1;
    if (opt.stderr_own) {
        if (openpty(&err_master, &err_slave, nullptr, nullptr, &size) != 0)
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
        // The locale and the language are the case's alone, whatever the
        // tests were run in.
        for (const char *name : {"LC_ALL", "LC_MESSAGES", "LANG", "LANGUAGE"})
            unsetenv(name);
        if (!opt.locale.empty())
            setenv("LC_ALL", opt.locale.c_str(), 1);
        if (!opt.language.empty())
            setenv("LANGUAGE", opt.language.c_str(), 1);
        for (const std::string &setting : opt.env)
            putenv(const_cast<char *>(setting.c_str()));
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

// The code point of the UTF-8 character at bytes[i], and its length.
static uint32_t code_point(const std::string &bytes, size_t i, size_t *len)
{
    auto b = static_cast<unsigned char>(bytes[i]);
    *len = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    if (i + *len > bytes.size())
        *len = 1;
    uint32_t cp = *len == 1 ? b : b & (0x3F >> (*len - 1));
    for (size_t k = 1; k < *len; k++)
        cp = cp << 6 | (static_cast<unsigned char>(bytes[i + k]) & 0x3F);
    return cp;
}

static bool wide(uint32_t cp)
{
    return (cp >= 0x1100 && cp <= 0x115F) || (cp >= 0x2E80 && cp <= 0xA4CF) ||
           (cp >= 0xAC00 && cp <= 0xD7A3) || (cp >= 0xF900 && cp <= 0xFAFF) ||
           (cp >= 0xFE30 && cp <= 0xFE4F) || (cp >= 0xFF00 && cp <= 0xFF60) ||
           (cp >= 0xFFE0 && cp <= 0xFFE6) || (cp >= 0x1F300 && cp <= 0x1FAFF) ||
           (cp >= 0x20000 && cp <= 0x3FFFD);
}

std::vector<std::string> screen_lines(const std::string &bytes, size_t columns)
{
    // Each cell holds a character's bytes; the second cell of a wide one
    // holds nothing.
    std::vector<std::vector<std::string>> rows(1);
    size_t row = 0;
    size_t col = 0;
    bool wrap_next = false; // the last column was written: the next one wraps
    auto down = [&] {
        if (++row == rows.size())
            rows.emplace_back();
    };
    for (size_t i = 0; i < bytes.size();) {
        char c = bytes[i];
        if (c == '\n' || c == '\r' || c == '\b') {
            if (c == '\n')
                down();
            else if (c == '\r')
                col = 0;
            else if (col > 0)
                col--;
            wrap_next = false;
            i++;
            continue;
        }
        size_t len = 1;
        size_t width = wide(code_point(bytes, i, &len)) ? 2 : 1;
        if (wrap_next || (columns > 0 && col + width > columns)) {
            down();
            col = 0;
            wrap_next = false;
        }
        std::vector<std::string> &cells = rows[row];
        if (cells.size() < col + width)
            cells.resize(col + width, " ");
        cells[col] = bytes.substr(i, len);
        if (width == 2)
            cells[col + 1].clear();
        col += width;
        if (col == columns) {
            col--;
            wrap_next = true;
        }
        i += len;
    }
    std::vector<std::string> lines;
    for (const auto &cells : rows) {
        std::string line;
        for (const std::string &cell : cells)
            line += cell;
        line.erase(line.find_last_not_of(' ') + 1);
        lines.push_back(line);
    }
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

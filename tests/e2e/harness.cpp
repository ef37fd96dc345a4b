// SPDX-License-Identifier: MIT
#include "harness.h"

#include "../support/fixtures.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

static std::string env_or(const char *name, const char *fallback)
{
    const char *v = getenv(name);
    return v != nullptr && *v != '\0' ? v : fallback;
}

bool under_wine()
{
    return !env_or("SFXTAIL_WINE", "").empty();
}

Sandbox::Sandbox()
{
    std::string tmpl = env_or("TMPDIR", "/tmp") + "/sfxtail-e2e-XXXXXX";
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (mkdtemp(buf.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    dir = buf.data();
}

static void remove_tree(const std::string &path)
{
    struct stat st;
    if (lstat(path.c_str(), &st) != 0)
        return;
    if (S_ISDIR(st.st_mode)) {
        chmod(path.c_str(), 0700);
        for (const std::string &name : dir_entries(path))
            remove_tree(path + "/" + name);
        rmdir(path.c_str());
    } else {
        unlink(path.c_str());
    }
}

Sandbox::~Sandbox()
{
    remove_tree(dir);
}

std::string Sandbox::path(const std::string &name) const
{
    return dir + "/" + name;
}

void Sandbox::write(const std::string &name, const std::string &bytes) const
{
    for (size_t slash = name.find('/'); slash != std::string::npos;
         slash = name.find('/', slash + 1))
        mkdir(path(name.substr(0, slash)).c_str(), 0755);
    std::ofstream f(path(name), std::ios::binary);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!f)
        throw std::runtime_error("cannot write " + name);
}

std::string Sandbox::read(const std::string &name) const
{
    std::ifstream f(path(name), std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

bool Sandbox::exists(const std::string &name) const
{
    struct stat st;
    return lstat(path(name).c_str(), &st) == 0;
}

std::set<std::string> Sandbox::names() const
{
    std::vector<std::string> all = dir_entries(dir);
    return {all.begin(), all.end()};
}

std::string windows_path(const std::string &posix_path)
{
    std::string w = "Z:" + posix_path;
    for (char &c : w) {
        if (c == '/')
            c = '\\';
    }
    return w;
}

static void copy_file(const std::string &from, const std::string &to)
{
    std::ifstream in(from, std::ios::binary);
    std::ofstream out(to, std::ios::binary);
    out << in.rdbuf();
    if (!out)
        throw std::runtime_error("cannot copy to " + to);
    chmod(to.c_str(), 0755);
}

// A copy of the program in a folder of its own that every user may enter.
// Wine hands the program its full path as argv[0], and this path has no
// '.' that would cut its name short; a run as another user needs a program
// it can reach, which the build folder (under a private home) may not be.
static std::string program_copy(const std::string &exe, const char *name)
{
    static Sandbox bin;
    chmod(bin.dir.c_str(), 0755);
    std::string copy = bin.path(name);
    struct stat st;
    if (lstat(copy.c_str(), &st) != 0)
        copy_file(exe, copy);
    return copy;
}

// Where a C:\ path of the batch runs lies in the Wine prefix, or a name in
// the run's folder.
static std::string exe_place(const Sandbox &box, const std::string &exe_as)
{
    if (exe_as.rfind("C:\\", 0) != 0)
        return box.path(exe_as);
    std::string p = env_or("WINEPREFIX", "") + "/drive_c";
    std::string rest = exe_as.substr(3);
    for (size_t sep = rest.find('\\'); sep != std::string::npos; sep = rest.find('\\')) {
        p += "/" + rest.substr(0, sep);
        mkdir(p.c_str(), 0755);
        rest = rest.substr(sep + 1);
    }
    return p + "/" + rest;
}

Result run_tool(const Sandbox &box, const std::vector<std::string> &args, const RunOptions &opt)
{
    bool faulty = !opt.fault.empty();
    std::string exe = env_or(faulty ? "SFXTAIL_FAULTY_EXE" : "SFXTAIL_EXE", "");
    std::string wine = env_or("SFXTAIL_WINE", "");
    if (exe.empty())
        throw std::runtime_error(faulty ? "SFXTAIL_FAULTY_EXE is not set"
                                        : "SFXTAIL_EXE is not set");
    std::string run_dir = opt.cwd.empty() ? box.dir : box.path(opt.cwd);

    std::vector<std::string> words;
    std::string prog;
    std::vector<std::string> scratch; // the batch run's files, removed after
    if (!wine.empty() && !opt.bat.empty()) {
        scratch = {run_dir + "/RUN.BAT", exe_place(box, opt.exe_as)};
        std::ofstream(scratch[0], std::ios::binary) << opt.bat;
        copy_file(exe, scratch[1]);
        prog = wine;
        words = {wine, "cmd", "/c", "RUN.BAT"};
    } else if (!wine.empty()) {
        prog = wine;
        words = {wine, program_copy(exe, faulty ? "sfxtail_faulty.exe" : "sfxtail.exe")};
    } else {
        prog = opt.as_nobody ? program_copy(exe, "sfxtail") : exe;
        words = {opt.argv0 != nullptr ? opt.argv0 : "sfxtail"};
    }
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char *> argv;
    for (auto &w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);

    int pipe_fd[2];
    if (pipe(pipe_fd) != 0)
        throw std::runtime_error("pipe failed");
    // A reader gone before the run: nobody holds the read end any more.
    if (opt.reader_takes == 0) {
        close(pipe_fd[0]);
        pipe_fd[0] = -1;
    }
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(run_dir.c_str()) != 0)
            _exit(127);
        if (opt.close_stdout)
            close(1);
        else
            dup2(pipe_fd[1], 1);
        close(pipe_fd[0]);
        close(pipe_fd[1]);
        if (opt.close_stdin)
            close(0);
        if (opt.fsize_limit >= 0) {
            // The tool itself must keep SIGXFSZ from ending it. Windows has
            // no such signal: under Wine the limit only stands in for a
            // full disk, and Wine must not die of it.
            if (!wine.empty())
                signal(SIGXFSZ, SIG_IGN);
            rlimit rl{static_cast<rlim_t>(opt.fsize_limit), static_cast<rlim_t>(opt.fsize_limit)};
            setrlimit(RLIMIT_FSIZE, &rl);
        }
        if (opt.as_nobody && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(126);
        if (opt.ignore_hup)
            signal(SIGHUP, SIG_IGN);
        if (faulty)
            setenv("SFXTAIL_FAULT", opt.fault.c_str(), 1);
        for (const std::string &var : opt.env)
            putenv(const_cast<char *>(var.c_str())); // lives until the exec
        if (!opt.stderr_to.empty()) {
            int err = open(opt.stderr_to.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (err < 0 || dup2(err, 2) < 0)
                _exit(125);
            close(err);
        }
        if (opt.time_limit > 0)
            alarm(static_cast<unsigned>(opt.time_limit)); // outlives the exec
        execv(prog.c_str(), argv.data());
        _exit(127);
    }
    close(pipe_fd[1]);
    if (opt.meanwhile)
        opt.meanwhile(pid);
    std::string all;
    char buf[65536];
    while (pipe_fd[0] >= 0) {
        size_t want = sizeof buf;
        if (opt.reader_takes >= 0)
            want = std::min(want, static_cast<size_t>(opt.reader_takes) - all.size());
        if (want == 0)
            break;
        ssize_t n = ::read(pipe_fd[0], buf, want);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        all.append(buf, static_cast<size_t>(n));
    }
    if (pipe_fd[0] >= 0)
        close(pipe_fd[0]);
    int st = 0;
    while (waitpid(pid, &st, 0) < 0 && errno == EINTR) {
    }
    for (const std::string &f : scratch)
        unlink(f.c_str());
    Result r;
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 1000 + WTERMSIG(st);
    size_t eol = all.find("\r\n");
    size_t cut = eol == std::string::npos ? all.size() : eol + 2;
    r.banner = all.substr(0, cut);
    r.out = all.substr(cut);
    return r;
}

bool banner_ok(const std::string &banner)
{
    static const std::regex form(R"(sfxtail \d+\.\d+\.\d+ [ -~]+ \[\d{4}-\d{2}-\d{2}\]\r\n)");
    return std::regex_match(banner, form);
}

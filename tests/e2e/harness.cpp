// SPDX-License-Identifier: MIT
#include "harness.h"

#include <cstdio>

#include "../support/fixtures.h"
#include "../support/launch.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Runs the tool in a temporary folder and splits what it prints into banner and rest. A test fills
// a Sandbox with input, run_tool turns its RunOptions into one Launch and waits for the result,
// and the test then reads the files left in the folder. Environment variables pick the program and
// whether it goes through Wine, and that choice decides the command line, the locale settings and
// the line end the banner must have. The Sandbox must outlive the run, since its destructor
// deletes the folder.
bool under_wine()
{
    return !env_or("SFXTAIL_WINE", "").empty();
}

Sandbox::Sandbox()
{
    std::string tmpl = env_or("TMPDIR", "/tmp") + "/sfxtail-e2e-XXXXXX";
    // mkdtemp writes the final name over the X's, so it needs a writable buffer with its own
    // terminating null.
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (mkdtemp(buf.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    dir = buf.data();
}

static void remove_tree(const std::string &path)
{
    struct stat st;
    // lstat keeps a link from being followed: the link itself is unlinked and what it points to
    // stays.
    if (lstat(path.c_str(), &st) != 0)
        return;
    if (S_ISDIR(st.st_mode)) {
        // A test may have taken away the folder's permissions; without them its entries could be
        // neither listed nor removed.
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
    // Makes each parent in turn: for "a/b/c" first "a", then "a/b". mkdir's result is ignored
    // because the folder may already exist; a real failure shows when the file is written.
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
    // A file that cannot be opened reads as an empty string, so use exists() to tell a missing
    // file from an empty one.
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

// Takes an absolute path: "/tmp/a" becomes "Z:\tmp\a".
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
    // A source that is missing or empty fails here too, since inserting no characters sets the
    // stream's fail bit.
    if (!out)
        throw std::runtime_error("cannot copy to " + to);
    chmod(to.c_str(), 0755);
}

// Where a C:\ path of the batch runs lies in the Wine prefix, or a name in
// the run's folder.
static std::string exe_place(const Sandbox &box, const std::string &exe_as)
{
    if (exe_as.rfind("C:\\", 0) != 0)
        return box.path(exe_as);
    std::string p = env_or("WINEPREFIX", "") + "/drive_c";
    std::string rest = exe_as.substr(3);
    // Makes the folders on the way: "C:\A\B\X.EXE" creates drive_c/A and drive_c/A/B and returns
    // drive_c/A/B/X.EXE. These folders stay after the run.
    for (size_t sep = rest.find('\\'); sep != std::string::npos; sep = rest.find('\\')) {
        p += "/" + rest.substr(0, sep);
        mkdir(p.c_str(), 0755);
        rest = rest.substr(sep + 1);
    }
    return p + "/" + rest;
}

// Looks through a process's open descriptors for a file whose link reads "<dir>/#..." with no
// further slash, which is how Linux shows an O_TMPFILE file. Gives the first match's size, or -1
// when there is none or the descriptors cannot be listed.
static long long unnamed_in(const std::string &proc, const std::string &dir)
{
    DIR *fds = opendir((proc + "/fd").c_str());
    if (fds == nullptr)
        return -1;
    long long size = -1;
    const std::string prefix = dir + "/#";
    for (dirent *e; size < 0 && (e = readdir(fds)) != nullptr;) {
        std::string link = proc + "/fd/" + e->d_name;
        char target[4096];
        ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
        if (n <= 0)
            continue;
        std::string t(target, static_cast<size_t>(n));
        struct stat st;
        if (t.rfind(prefix, 0) == 0 && t.find('/', prefix.size()) == std::string::npos &&
            stat(link.c_str(), &st) == 0)
            size = static_cast<long long>(st.st_size);
    }
    closedir(fds);
    return size;
}

long long written_so_far(const Sandbox &box, const std::string &name, pid_t pid)
{
    struct stat st;
    if (lstat(box.path(name).c_str(), &st) == 0)
        return static_cast<long long>(st.st_size);
    // The links under /proc show resolved paths, so a temporary folder reached through a symbolic
    // link would never match unresolved.
    char *real = realpath(box.dir.c_str(), nullptr);
    std::string dir = real != nullptr ? real : box.dir;
    free(real);
    if (pid != 0)
        return unnamed_in("/proc/" + std::to_string(pid), dir);
    DIR *procs = opendir("/proc");
    long long size = -1;
    for (dirent *e; procs != nullptr && size < 0 && (e = readdir(procs)) != nullptr;) {
        // Only entries that start with a digit are processes. One that has ended or may not be
        // inspected gives -1, and the scan goes on.
        if (e->d_name[0] >= '1' && e->d_name[0] <= '9')
            size = unnamed_in(std::string("/proc/") + e->d_name, dir);
    }
    if (procs != nullptr)
        closedir(procs);
    return size;
}

bool short_reads()
{
    return !env_or("SFXTAIL_SHORT_READ", "").empty();
}

Result run_tool(const Sandbox &box, const std::vector<std::string> &args, const RunOptions &opt)
{
    // Capped reads exist only in the fault-injecting build, so they select it even when no fault
    // is asked for.
    bool faulty = !opt.fault.empty() || short_reads();
    std::string exe = env_or(faulty ? "SFXTAIL_FAULTY_EXE" : "SFXTAIL_EXE", "");
    std::string wine = env_or("SFXTAIL_WINE", "");
    if (exe.empty())
        throw std::runtime_error(faulty ? "SFXTAIL_FAULTY_EXE is not set"
                                        : "SFXTAIL_EXE is not set");

    Launch l;
    l.cwd = opt.cwd.empty() ? box.dir : box.path(opt.cwd);
    std::vector<std::string> scratch; // the batch run's files, removed after
    if (!wine.empty() && !opt.bat.empty()) {
        scratch = {l.cwd + "/RUN.BAT", exe_place(box, opt.exe_as)};
        // The unnamed stream closes at the end of this statement, so the batch file is complete
        // before the launch.
        std::ofstream(scratch[0], std::ios::binary) << opt.bat;
        copy_file(exe, scratch[1]);
        l.program = wine;
        l.argv = {wine, "cmd", "/c", "RUN.BAT"};
    } else if (!wine.empty()) {
        l.program = wine;
        l.argv = {wine, program_copy(exe, faulty ? "sfxtail_faulty.exe" : "sfxtail.exe")};
    } else {
        l.program = opt.as_nobody ? program_copy(exe, "sfxtail") : exe;
        l.argv = {opt.argv0 != nullptr ? opt.argv0 : "sfxtail"};
    }
    l.argv.insert(l.argv.end(), args.begin(), args.end());
    l.out = opt.close_stdout ? Stream::CLOSED : Stream::PIPE;
    l.in = opt.close_stdin ? Stream::CLOSED : Stream::INHERIT;
    l.err = Stream::PIPE;
    if (!opt.stderr_to.empty()) {
        l.err = Stream::FILE;
        l.err_file = opt.stderr_to;
    }
    if (wine.empty()) {
        l.unset = {"LC_ALL", "LC_MESSAGES", "LC_CTYPE", "LANG", "LANGUAGE"};
        l.env.push_back("LC_ALL=" + (opt.locale.empty() ? std::string("C.UTF-8") : opt.locale));
        if (!opt.locpath.empty())
            l.env.push_back("LOCPATH=" + opt.locpath);
    }
    l.out_takes = opt.reader_takes;
    l.fsize_limit = opt.fsize_limit;
    l.as_limit = opt.as_limit;
    // The tool itself must keep SIGXFSZ from ending it. Windows has no such
    // signal: under Wine the limit only stands in for a full disk, and Wine
    // must not die of it.
    l.ignore_xfsz = !wine.empty() && opt.fsize_limit >= 0;
    l.as_nobody = opt.as_nobody;
    l.ignore_hup = opt.ignore_hup;
    l.time_limit = opt.time_limit;
    l.meanwhile = opt.meanwhile;
    if (faulty)
        l.env.push_back("SFXTAIL_FAULT=" + opt.fault);
    l.env.insert(l.env.end(), opt.env.begin(), opt.env.end());

    Launched got = launch(l);
    // Now and then Wine fails to start the program at all: status 1, not
    // a byte on either stream, in a few ms. The tool itself always writes
    // its banner first, so that is never its own ending; such a run is
    // made once more (runs that act meanwhile excepted), and said so.
    for (int again = 0; !wine.empty() && again < 2 && got.status == 1 && got.out.empty() &&
                        got.err.empty() && !opt.close_stdout && !opt.meanwhile;
         again++) {
        fprintf(stderr, "harness: Wine did not start the program (status 1, no output); again\n");
        got = launch(l);
    }
    // Removed only after the last attempt, as a repeated run needs them again. The copy under
    // drive_c lies outside the sandbox, whose destructor would not reach it.
    for (const std::string &f : scratch)
        unlink(f.c_str());
    Result r;
    r.status = got.status;
    // "A\nB" gives banner "A\n" and out "B". Without a newline everything is banner and out is
    // empty.
    size_t eol = got.out.find('\n');
    size_t cut = eol == std::string::npos ? got.out.size() : eol + 1;
    r.banner = got.out.substr(0, cut);
    r.out = got.out.substr(cut);
    r.err = got.err;
    return r;
}

bool banner_ok(const std::string &banner)
{
    static const std::regex form(R"(sfxtail \d+\.\d+\.\d+ [ -~]+ \[\d{4}-\d{2}-\d{2}\](\r?)\n)");
    std::smatch m;
    // The whole string must match, so an empty or unfinished banner fails. The captured CR must be
    // there under Wine and absent otherwise.
    return std::regex_match(banner, m, form) && m[1].length() == (under_wine() ? 1 : 0);
}

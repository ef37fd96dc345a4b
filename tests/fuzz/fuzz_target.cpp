// SPDX-License-Identifier: MIT
// libFuzzer target: each input is written as X.EXE in a scratch folder and
// the whole run (detection, the Windows report, the search and the copy)
// goes over it through the real POSIX file layer. plat_exit jumps back
// here instead of ending the process; the core holds nothing that would
// need unwinding, and finish() has released the files and the buffer by
// then. Any run must end with status 0 and exactly one new file, the
// input's tail from an archive header on, or with status 11 and none.
#include "../../src/driver/run.h"
#include "../../src/driver/state.h"
#include "../../src/platform/process.h"
#include "../support/fixtures.h"

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

static jmp_buf back;
static int exit_code;

void plat_exit(int code)
{
    exit_code = code;
    longjmp(back, 1);
}

static std::string root;    // the scratch folder, removed at exit
static std::string run_dir; // the tool's working folder inside it
static int console_fd;      // what the tool's standard output goes to
static int home_fd;         // the folder the fuzzer was started in

[[noreturn]] static void wrong(const char *what)
{
    fprintf(stderr, "sfxtail_fuzz: %s (status %d)\n", what, exit_code);
    abort();
}

static void clear_run_dir()
{
    for (const std::string &name : dir_entries(run_dir))
        remove((run_dir + "/" + name).c_str());
}

static void remove_root()
{
    clear_run_dir();
    rmdir(run_dir.c_str());
    unlink((root + "/console").c_str());
    rmdir(root.c_str());
}

static std::string slurp_fd(int fd)
{
    std::string bytes;
    char buf[65536];
    off_t pos = 0;
    for (;;) {
        ssize_t n = pread(fd, buf, sizeof buf, pos);
        if (n <= 0)
            return bytes;
        bytes.append(buf, static_cast<size_t>(n));
        pos += n;
    }
}

static std::string slurp(const std::string &name)
{
    int fd = open((run_dir + "/" + name).c_str(), O_RDONLY);
    if (fd < 0)
        wrong("cannot read a file the run left");
    std::string bytes = slurp_fd(fd);
    close(fd);
    return bytes;
}

// Which of the lowest descriptors are open: a run that keeps a file open
// changes that, as the tool opens at most two files.
static std::vector<bool> open_fds()
{
    std::vector<bool> open(64);
    for (int fd = 0; fd < 64; fd++)
        open[static_cast<size_t>(fd)] = fcntl(fd, F_GETFD) != -1;
    return open;
}

static bool ends_with(const std::string &s, const std::string &end)
{
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    plat_init();
    const char *tmp = getenv("TMPDIR");
    std::string tmpl =
        std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/sfxtail-fuzz-XXXXXX";
    if (mkdtemp(tmpl.data()) == nullptr)
        wrong("mkdtemp failed");
    root = tmpl;
    run_dir = root + "/run";
    home_fd = open(".", O_RDONLY | O_DIRECTORY);
    if (home_fd < 0 || mkdir(run_dir.c_str(), 0700) != 0)
        wrong("cannot make the working folder");
    atexit(remove_root);
    // The tool's console goes to a file; libFuzzer reports on stderr.
    console_fd = open((root + "/console").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    if (console_fd < 0 || dup2(console_fd, 1) < 0)
        wrong("cannot redirect standard output");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string input(reinterpret_cast<const char *>(data), size);
    clear_run_dir();
    int fd = open((run_dir + "/X.EXE").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd < 0 || write(fd, input.data(), input.size()) != static_cast<ssize_t>(input.size()))
        wrong("cannot write the input");
    close(fd);
    if (ftruncate(1, 0) != 0)
        wrong("cannot empty the console");
    lseek(1, 0, SEEK_SET);

    // What a fresh process starts with.
    memset(prog_name, 0, sizeof prog_name);
    memset(in_name, 0, sizeof in_name);
    memset(out_name, 0, sizeof out_name);
    in_fd = -1;
    out_fd = -1;
    work_buf = nullptr;
    exit_code = -1;
    const std::vector<bool> fds = open_fds();

    static char arg0[] = "sfxtail";
    static char arg1[] = "X.EXE";
    static char *argv[] = {arg0, arg1, nullptr};
    // The tool works in its folder; the fuzzer's own paths stay relative
    // to where it was started.
    if (chdir(run_dir.c_str()) != 0)
        wrong("cannot enter the working folder");
    if (setjmp(back) == 0)
        run_main(2, argv);
    if (fchdir(home_fd) != 0)
        wrong("cannot return from the working folder");

    if (open_fds() != fds)
        wrong("the run left a file open");

    std::vector<std::string> names = dir_entries(run_dir);
    if (slurp("X.EXE") != input)
        wrong("the input changed");
    if (exit_code == 11) {
        if (names.size() != 1)
            wrong("a run that found no archive left a file");
        return 0;
    }
    if (exit_code != 0)
        wrong("a run on a regular file ended with neither 0 nor 11");
    if (names.size() != 2)
        wrong("a successful run did not leave exactly one new file");
    std::string made = names[0] == "X.EXE" ? names[1] : names[0];
    std::string out = slurp(made);
    if (out.size() < 5 || !ends_with(input, out))
        wrong("the archive is not a tail of the input");
    auto b = [&out](size_t i) { return static_cast<uint8_t>(out[i]); };
    if (made == "X.LZH") {
        if (out.compare(2, 3, "-lh") != 0)
            wrong("X.LZH does not start at an LZH header");
    } else if (made == "X.ARJ") {
        if (b(0) != 0x60 || b(1) != 0xEA || b(3) != 0x00 || b(4) < 30 || b(4) > 34)
            wrong("X.ARJ does not start at an ARJ header");
    } else {
        wrong("a file of an unexpected name was made");
    }
    if (!ends_with(slurp_fd(console_fd), made + " OK!\r\n"))
        wrong("a successful run did not say so last");
    return 0;
}

// SPDX-License-Identifier: MIT
// Runs the built tool as a user would, in a scratch folder of its own.
#ifndef SFXTAIL_TEST_HARNESS_H
#define SFXTAIL_TEST_HARNESS_H

#include <functional>
#include <set>
#include <string>
#include <sys/types.h>
#include <vector>

// A fresh temporary folder, removed with everything in it afterwards.
struct Sandbox {
    std::string dir;
    Sandbox();
    ~Sandbox();
    Sandbox(const Sandbox &) = delete;
    Sandbox &operator=(const Sandbox &) = delete;
    std::string path(const std::string &name) const;
    void write(const std::string &name, const std::string &bytes) const;
    std::string read(const std::string &name) const;
    bool exists(const std::string &name) const; // any object, links too
    std::set<std::string> names() const;
};

struct RunOptions {
    const char *argv0 = nullptr; // default: "sfxtail"; POSIX build only
    long long fsize_limit = -1;  // RLIMIT_FSIZE (the tool's own SIGXFSZ handling)
    long long as_limit = -1;     // RLIMIT_AS: how much address space the run may take
    bool close_stdout = false;   // start with descriptor 1 closed
    bool close_stdin = false;    // start with descriptor 0 closed
    bool as_nobody = false;      // drop root for the run
    int reader_takes = -1;       // stdout's reader takes this many bytes and goes; -1: all
    bool ignore_hup = false;     // start with SIGHUP ignored, as nohup does
    int time_limit = 0;          // seconds before SIGALRM ends the run; 0: none
    std::string cwd;             // run in this folder of the sandbox
    // Runs the fault-injecting build (SFXTAIL_FAULTY_EXE) instead, with
    // this as its SFXTAIL_FAULT.
    std::string fault;
    // Set in the tool's environment, as "NAME=VALUE".
    std::vector<std::string> env;
    // Standard error goes to this file (an absolute path) instead of the
    // test's own.
    std::string stderr_to;
    // Called with the tool's process id while it runs; returns when done.
    std::function<void(pid_t)> meanwhile;
    // Windows build only: run this batch file through cmd, with the tool
    // copied to exe_as (a name in the sandbox, or a C:\ path in the prefix),
    // so that argv[0] is what the batch file types.
    std::string bat;
    std::string exe_as;
};

struct Result {
    int status = -1;    // exit status, or 1000 + signal number
    std::string banner; // the first line, CR LF included
    std::string out;    // everything after it
};

Result run_tool(const Sandbox &box, const std::vector<std::string> &args,
                const RunOptions &opt = {});

// True when the runs have every read capped (SFXTAIL_SHORT_READ), which
// the fault-injecting build does: they must come out the same.
bool short_reads();

// How much of a run's output is written so far: the size of the file
// under name in the sandbox, or else of a file without a name (O_TMPFILE)
// in the sandbox's folder that process pid holds open (0: any process);
// -1 while there is neither.
long long written_so_far(const Sandbox &box, const std::string &name, pid_t pid = 0);

// True when the tool under test is the Windows build run through Wine.
bool under_wine();
// The sandbox as the Windows build sees it: Z:\tmp\... under Wine.
std::string windows_path(const std::string &posix_path);

// The banner's form: "sfxtail X.Y.Z <words> [YYYY-MM-DD]" and CR LF.
bool banner_ok(const std::string &banner);

#endif

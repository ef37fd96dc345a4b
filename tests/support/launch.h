// SPDX-License-Identifier: MIT
// The one way the tests start a process: its arguments, folder and
// environment, each standard stream (inherited, closed, /dev/null, a file,
// a pipe read into the result, or a pseudo-terminal), and its limits.
#ifndef SFXTAIL_TEST_LAUNCH_H
#define SFXTAIL_TEST_LAUNCH_H

#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

enum class Stream {
    INHERIT,
    CLOSED,
    DEV_NULL,
    FILE,         // out_file or err_file, created anew
    PIPE,         // read into Launched::out or ::err
    TERMINAL,     // the one shared pseudo-terminal, read into ::terminal
    OWN_TERMINAL, // standard error on a terminal of its own, into ::err
};

struct Launch {
    std::string program;           // the file executed
    std::vector<std::string> argv; // argv[0] included
    // Instead of a program: run in the child, which then exits with 0.
    std::function<void()> child;
    std::string cwd;                // empty: the test's own
    std::vector<std::string> unset; // names taken out of the environment
    std::vector<std::string> env;   // NAME=VALUE, set after the unsets
    Stream in = Stream::INHERIT;
    Stream out = Stream::PIPE;
    Stream err = Stream::INHERIT;
    std::string out_file;
    std::string err_file;
    unsigned short columns = 80; // the terminals' width; 0: none told
    // The terminals show an LF as CR LF, as a user's does (POSIX programs
    // write LF); Wine's console writes CR LF itself.
    bool lf_as_cr_lf = true;
    int out_takes = -1;          // the pipe's reader takes this many bytes and goes; -1: all
    long long fsize_limit = -1;  // RLIMIT_FSIZE
    long long as_limit = -1;     // RLIMIT_AS
    bool ignore_xfsz = false;    // start with SIGXFSZ ignored
    bool ignore_hup = false;     // start with SIGHUP ignored, as nohup does
    bool as_nobody = false;      // drop root for the run (user and group 65534)
    int time_limit = 0;          // seconds before SIGALRM ends the run; 0: none
    // Called with the process id once it runs, before anything is read;
    // returns when done.
    std::function<void(pid_t)> meanwhile;
};

struct Launched {
    int status = -1;      // exit status, or 1000 + signal number
    std::string terminal; // every byte that reached the shared terminal
    std::string out;      // standard output, from its pipe
    std::string err;      // standard error, from its pipe or own terminal
};

Launched launch(const Launch &l);

// The variable's value, or the fallback where it is unset or empty.
std::string env_or(const char *name, const char *fallback);

// A copy of the program in a folder of its own that every user may enter,
// made once per process and kept under that name: a run as another user
// needs a program it can reach, and under Wine argv[0] is the program's
// full path, which must hold no '.' but the name's own.
std::string program_copy(const std::string &exe, const std::string &name);

#endif

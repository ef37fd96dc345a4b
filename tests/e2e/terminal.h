// SPDX-License-Identifier: MIT
// Runs the built tool with its standard output, and standard error, on a
// pseudo-terminal of 80 columns, as on a user's screen, in a UTF-8 locale.
#ifndef SFXTAIL_TEST_TERMINAL_H
#define SFXTAIL_TEST_TERMINAL_H

#include "harness.h"

#include <functional>
#include <string>
#include <vector>

struct TermOptions {
    bool stdout_pipe = false;   // standard output on a pipe instead
    bool stderr_pipe = false;   // standard error on a pipe instead
    bool stderr_null = false;   // standard error on /dev/null
    bool stderr_own = false;    // standard error on a terminal of its own
    bool fake_clock = false;    // a clock that moves 100 ms at each reading
    bool no_converter = false;  // a C library whose iconv_open always fails
    long long fsize_limit = -1; // RLIMIT_FSIZE, with SIGXFSZ ignored
    const char *argv0 = nullptr;
    std::string locale = "C.UTF-8"; // LC_ALL; empty: unset
    std::string locpath;            // LOCPATH, where it is not the system's
    std::string language;           // LANGUAGE; empty: unset
    // NAME=value, set last. LANG and LC_MESSAGES are unset unless set here.
    std::vector<std::string> env;
    unsigned short columns = 80; // the terminals' width; 0: none told
    // Called with the tool's process id while it runs; returns when done.
    std::function<void(pid_t)> meanwhile;
};

struct TermResult {
    int status = -1;    // exit status, or 1000 + signal number
    std::string screen; // every byte that reached the terminal
    std::string out;    // standard output, when on a pipe
    std::string err;    // standard error, when on a pipe or its own terminal
};

TermResult run_in_terminal(const Sandbox &box, const std::vector<std::string> &args,
                           const TermOptions &opt = {});

// What a terminal of that width shows after the UTF-8 bytes: its rows,
// each without trailing blanks. A carriage return goes back to the row's
// start, a line feed down a row, a backspace one column left; any other
// character takes the next column, two for an East Asian wide one, and
// one that no longer fits goes on at the start of the next row (0 columns:
// rows of any length).
std::vector<std::string> screen_lines(const std::string &bytes, size_t columns = 80);

// The Windows build's console under Wine wraps each write in its own
// cursor hide/show and draws trailing blanks as erase-and-move; this turns
// those back into the text written. Other bytes are left alone.
std::string without_wine_cursor(const std::string &bytes);

#endif

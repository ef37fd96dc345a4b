// SPDX-License-Identifier: MIT
// The fuzz target's platform seam: the real POSIX layer, with the calls the
// core makes to it for files and for the console's form taken over at link
// time (ld --wrap, see CMakeLists.txt), so that a run can be given a
// terminal, a reader's language and one failing file call.
#ifndef SFXTAIL_FUZZ_PLATFORM_H
#define SFXTAIL_FUZZ_PLATFORM_H

#include <cstdint>

enum FuzzOp {
    FOP_NONE,
    FOP_OPEN,
    FOP_CREATE,
    FOP_READ,
    FOP_COPY,
    FOP_SEEK,
    FOP_TELL,
    FOP_STAMP,
    FOP_CLOSE,
};

struct FuzzRun {
    // Set by the target before the run.
    bool terminal; // standard output answers as a terminal
    bool japanese; // the reader reads Japanese
    // The file call to fail, counting from 1 the opens, creations, reads,
    // copies, seeks, position asks, size looks and closes the core makes
    // (the existence test has no failure of its own); 0 for none.
    long fail_at;
    // Set by the layer during the run.
    long calls;
    FuzzOp failed;       // the call that was failed, FOP_NONE if none was
    int failed_fd;       // its descriptor, for a close
    bool created_before; // whether the output had been created by then
    int out_fd;          // what the creation returned, -1 before it
    int open_files;      // opened and not closed yet
    // Set by the target: reads and copies of the input cut short, each to
    // a length from 1 to cut_most drawn from cut_state; 0 for whole ones.
    int cut_most;
    uint32_t cut_state;
};
extern FuzzRun fuzz_run;

// Prepares the terminal form once (a UTF-8 locale, the converter the real
// layer opens when it first finds a terminal), with a pseudo-terminal
// standing in for standard output meanwhile; false when none can be had.
bool fuzz_platform_init();

#endif

// SPDX-License-Identifier: MIT
#ifndef SFXTAIL_RUN_H
#define SFXTAIL_RUN_H

// Every module's state as a fresh process has it: what run_main does first,
// so that a process that makes run after run (the fuzz target) meets in
// each what a run of its own would.
void run_start();
// One whole run over the command line; never returns.
[[noreturn]] void run_main(int argc, char **argv);

#endif

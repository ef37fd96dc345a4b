// SPDX-License-Identifier: MIT
#ifndef SFXTAIL_RUN_H
#define SFXTAIL_RUN_H

// One whole run over the command line; never returns.
[[noreturn]] void run_main(int argc, char **argv);

#endif

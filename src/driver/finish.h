// SPDX-License-Identifier: MIT
// The end of a run, whichever way it ends.
#ifndef SFXTAIL_FINISH_H
#define SFXTAIL_FINISH_H

// Releases the input, the output and the buffer, in that order, writes out
// the console and exits with the code.
[[noreturn]] void finish(int code);

#endif

// SPDX-License-Identifier: MIT
// The progress line on standard error, during the copy. It knows nothing
// of the console: the caller writes out standard output before the copy
// and says what its open line takes, and the console erases the progress
// line before its next output.
#ifndef SFXTAIL_PROGRESS_H
#define SFXTAIL_PROGRESS_H

#include <cstdint>

// A run starts with no progress line.
void progress_start();
// The copy starts. open_columns: what standard output's open line takes
// on standard error's terminal (0 where it is elsewhere). When standard
// error is a terminal and the copy has run for a second, a line there
// shows the copy's progress beside it, until the next output erases it.
void progress_begin(int open_columns);
// After each piece of the copy.
void progress_show(int64_t done, int64_t total);
// Erases the progress line if one is shown; true if it was. The terminal
// line it took then holds nothing of what was printed on it before.
bool progress_clear();

#endif

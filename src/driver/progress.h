// SPDX-License-Identifier: MIT
// The progress line on standard error, between the console and the copy.
#ifndef SFXTAIL_PROGRESS_H
#define SFXTAIL_PROGRESS_H

#include <cstdint>

// The copy's progress: called with 0 before the copy starts, which writes
// out what has been printed, and then after each piece. When standard error
// is a terminal and the copy has run for a second, a line there shows it,
// until the next output erases it.
void con_progress(int64_t done, int64_t total);

// Erases the progress line if one is shown; true if it was. The terminal
// line it took then holds nothing of what was printed on it before.
bool progress_clear();

#endif

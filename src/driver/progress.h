// SPDX-License-Identifier: MIT
// The progress line on standard error, between the console and the copy.
#ifndef SFXTAIL_PROGRESS_H
#define SFXTAIL_PROGRESS_H

// Erases the progress line if one is shown; true if it was. The terminal
// line it took then holds nothing of what was printed on it before.
bool progress_clear();

// The columns that standard output's open line (everything since its last
// line end) takes on the terminal; more than any terminal is wide when it
// could not be kept whole for showing again.
int open_line_columns();

#endif

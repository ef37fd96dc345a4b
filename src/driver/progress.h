// SPDX-License-Identifier: MIT
// The progress line on standard error, between the console and the copy.
#ifndef SFXTAIL_PROGRESS_H
#define SFXTAIL_PROGRESS_H

// Erases the progress line if one is shown; true if it was. The terminal
// line it took then holds nothing of what was printed on it before.
bool progress_clear();

#endif

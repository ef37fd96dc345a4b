// SPDX-License-Identifier: MIT
// The terminal's open line (everything since its last line end), kept so
// that it can be shown again where the progress line, which takes the
// whole terminal line, has been erased: shown again by feeding what is kept
// to a fresh filter, which then holds just what the first one held.
#ifndef SFXTAIL_LINE_MEMORY_H
#define SFXTAIL_LINE_MEMORY_H

#include "console_filter.h"

// A line end: nothing is kept from here on.
void line_forget();
void line_keep_byte(char c, ConSource src);
void line_keep_name(const char *name);
// Where the filter showed what it held back (filter_end).
void line_keep_end();
// False when the line did not fit and cannot be shown again.
bool line_whole();
// Feeds the line kept to f.
void line_replay(ConFilter *f);

#endif

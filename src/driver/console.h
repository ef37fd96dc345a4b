// SPDX-License-Identifier: MIT
// Standard output, in one of two forms chosen at the first output.
// Redirected (a file, a pipe, a device): a text stream of the bytes as they
// are, every LF as CR LF, buffered until the process ends.
// A terminal: the same text in the terminal's own encoding, where bytes that
// come from outside (the %s arguments and single characters: names and the
// stub's texts) show control bytes in an escaped form, "\x1b", and can never
// drive the terminal; the formats and line texts are the tool's own.
#ifndef SFXTAIL_CONSOLE_H
#define SFXTAIL_CONSOLE_H

#include <cstdint>

// Formatted output: each %s or %Ns (right-aligned in N columns) takes the
// next argument; nothing is added.
void con_fmt(const char *fmt, const char *a = nullptr, const char *b = nullptr);
// Line output: the text and one line end.
void con_line(const char *text);
// Single-character output.
void con_char(char c);
void con_flush();

// The copy's progress: called with 0 before the copy starts, which writes
// out what has been printed, and then after each piece. When standard error
// is a terminal and the copy has run for a second, a line there shows it,
// until the next output erases it.
void con_progress(int64_t done, int64_t total);

#endif

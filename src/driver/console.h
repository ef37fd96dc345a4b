// SPDX-License-Identifier: MIT
// Standard output, in one of two forms chosen at the first output.
// Redirected (a file, a pipe, a device): a text stream of the bytes as they
// are, every LF as CR LF, buffered until the process ends; names in the
// form the platform gives them there.
// A terminal: each text in its own encoding (the tool's texts and the
// file's in Shift-JIS, names in the system's own) converted to the
// terminal's. What comes from outside (names and the stub's texts) shows
// control bytes in an escaped form, "\x1b", and can never drive the
// terminal; only an LF, or a CR LF, of the stub's texts ends the line there,
// just where the redirected form ends it.
#ifndef SFXTAIL_CONSOLE_H
#define SFXTAIL_CONSOLE_H

#include <cstdint>

// Formatted output: each %s or %Ns (right-aligned in N columns) takes the
// next argument, a text from the file; nothing is added.
void con_fmt(const char *fmt, const char *a = nullptr, const char *b = nullptr);
// The same where the first %s is a name (an argument, the output's name,
// the program's name) and a second one a text from the file.
void con_name(const char *fmt, const char *name, const char *text = nullptr);
// Line output: the text and one line end.
void con_line(const char *text);
// Single-character output, a byte of a text from the file.
void con_char(char c);
void con_flush();
// Ends the open line, if anything is on it, in the text for a reader: a
// stub's text that has no line end of its own gets one. The exact bytes
// stay as they are.
void con_end_line();
// What follows is an error: what was printed is written out first, so
// that a terminal shows both in order, and the rest goes where the
// platform puts errors (standard error on POSIX).
void con_errors();
// The one rule for what a terminal is never handed from a text or a name,
// by the code point of the character: a control but the tab (C0, DEL, C1)
// or bytes that are no character. Such a character shows escaped, "\x1b".
bool con_escapes(uint32_t code);
// Whether standard output is a terminal (asked once per run).
bool con_is_terminal();
// A run starts by forgetting the answer: it is asked again at the first
// output, also where one process makes run after run (the fuzz target).
void con_start();
// The columns that standard output's open line (everything since its last
// line end) takes on the terminal; more than any terminal is wide when it
// could not be kept whole for showing again.
int con_open_line_columns();

#endif

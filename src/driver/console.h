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
// just where the redirected form ends it (console_filter.h).
#ifndef SFXTAIL_CONSOLE_H
#define SFXTAIL_CONSOLE_H

// Formatted output of the tool's own: a %s or %Ns (right-aligned in N
// columns) takes the argument, a text of the tool's too (a label).
void con_fmt(const char *fmt, const char *own);
// The same where the first %s is a name (an argument, the output's name,
// the program's name) and a second one a text from the file.
void con_name(const char *fmt, const char *name, const char *text = nullptr);
// Line output: the text and one line end.
void con_line(const char *text);
// Single-character output, a byte of a text from the file.
void con_char(char c);
// Writes out what is buffered; on a terminal, what the filter held back
// first (a lone lead byte, a CR).
void con_flush();
// Whether standard output is a terminal (asked once per run).
bool con_is_terminal();
// A run starts afresh: the form is asked again at the first output, also
// where one process makes run after run (the fuzz target), and nothing is
// held or kept from an earlier run.
void con_start();
// The columns that standard output's open line (everything since its last
// line end) takes on standard error's terminal: 0 where standard output
// is not that terminal; more than any terminal is wide when the line could
// not be kept whole for showing again.
int con_open_line_columns();

#endif

// SPDX-License-Identifier: MIT
// Standard output and standard error, to the operating system: raw bytes
// where they are redirected, converted text on a terminal, its width, and
// the user's language.
#ifndef SFXTAIL_PLATFORM_TERMINAL_H
#define SFXTAIL_PLATFORM_TERMINAL_H

#include <cstddef>

// Console: raw bytes to standard output. Line-end translation is done by
// the caller so that every build produces the same bytes. Errors (a closed
// stream, a reader that went away) are ignored: the run must go on.
void plat_write_stdout(const char *buf, size_t len);

// Terminal form of standard output. The answer is taken once, at the first
// call, which also prepares the conversion to the terminal's encoding.
bool plat_stdout_is_terminal();
// Queues one Shift-JIS character (one byte, or a lead and a trail byte) for
// the terminal, in the terminal's own encoding; one that does not convert
// shows as a replacement mark. Returns the columns it takes on the screen,
// or -1, with nothing queued, for a character that would reach the
// terminal as a C1 control: the caller shows it in its escaped form.
int plat_tty_put(const char *ch, size_t len);
// Queues the first character of a name (left bytes of it at s) for the
// terminal. Returns the bytes it took, with *cols the columns it takes, or
// -1 with nothing queued: those bytes are no character (an invalid
// sequence, one byte) or a control character, for the caller to escape.
size_t plat_tty_name_char(const char *s, size_t left, int *cols);
// A name in its redirected form: the bytes that stand for the first of
// the left bytes at name, whole characters only, into out (len of them);
// returns the bytes of name used. On Windows Shift-JIS, '?' for each
// character it cannot hold.
size_t plat_name_bytes(const char *name, size_t left, char *out, size_t room, size_t *len);
// Whether the user reads Japanese: the language a terminal shows the
// tool's messages in.
bool plat_user_reads_japanese();
// Writes out what plat_tty_put queued. Queued text is only ever whole
// characters, so no write splits one.
void plat_tty_flush();

// Standard error, for the progress display only: whether it is a terminal
// (asked once), and raw bytes to it.
bool plat_stderr_is_terminal();
// The width of standard error's terminal in columns; 0 where unknown.
int plat_stderr_columns();
// Whether standard output and standard error are one and the same terminal.
bool plat_same_terminal();
void plat_write_stderr(const char *buf, size_t len);
#endif

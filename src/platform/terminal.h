// SPDX-License-Identifier: MIT
// Standard output and standard error, to the operating system: raw bytes
// where they are redirected, converted text on a terminal, its width, and
// the user's language.
#ifndef SFXTAIL_PLATFORM_TERMINAL_H
#define SFXTAIL_PLATFORM_TERMINAL_H

#include <cstddef>
#include <cstdint>

// Console: raw bytes to standard output. Line-end translation is done by
// the caller so that every build produces the same bytes. Errors (a closed
// stream, a reader that went away) are ignored: the run must go on.
void plat_write_stdout(const char *buf, size_t len);

// Whether standard output is a terminal. The answer is taken once.
bool plat_stdout_is_terminal();
// Whether standard output takes text converted for a reader (the terminal
// form below) rather than the exact bytes. On POSIX every destination
// does, so that a log or a pipe holds what the terminal shows; on Windows
// only the console, since callers of a Windows console program read its
// redirected bytes. The first call prepares the conversion.
bool plat_stdout_converted();
// Writes out what is queued; from then on the terminal form goes where
// errors go (standard error on POSIX; on Windows standard output still, as
// the redirected form does), or, with false, to standard output again.
void plat_tty_errors(bool errors);
// One character made ready for the terminal: the bytes the platform will
// write for it, in the terminal's own form, the columns it takes there, and
// the code point it stands for. The console decides by that code point
// whether the character is shown or escaped; the platform never does.
enum : uint32_t { PLAT_NO_CODE = 0xFFFFFFFFU }; // bytes that are no character
struct TtyChar {
    uint32_t code;
    int columns;
    size_t len;
    char bytes[16];
};
// One Shift-JIS character (one byte, or a lead and a trail byte). One that
// does not convert becomes a replacement mark, code U+FFFD; on a terminal
// that takes Shift-JIS as it is, a lone upper-half byte that could pair up
// with what follows is no character.
void plat_tty_text_char(const char *ch, size_t len, TtyChar *c);
// The first character of a name (left bytes of it at s), in the system's
// own encoding; returns the bytes it takes (1, with code PLAT_NO_CODE,
// where they are no character).
size_t plat_tty_name_char(const char *s, size_t left, TtyChar *c);
// Queues a character made by one of the two.
void plat_tty_queue(const TtyChar *c);
// The line end of the terminal form: LF on POSIX, the line end of text
// there, which a terminal shows as one; CR LF on the Windows console.
extern const char PLAT_TTY_LINE_END[];
// A name in its redirected form: the bytes that stand for the first of
// the left bytes at name, whole characters only, into out (len of them);
// returns the bytes of name used. On Windows Shift-JIS, '?' for each
// character it cannot hold.
size_t plat_name_bytes(const char *name, size_t left, char *out, size_t room, size_t *len);
// Whether the user reads Japanese: the language a terminal shows the
// tool's messages in.
bool plat_user_reads_japanese();
// Writes out what plat_tty_queue queued. Queued text is only ever whole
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

// The line that a stop signal (Ctrl-C, Ctrl-Break, the console closed, a
// hang-up) writes on standard error's terminal during the copy, made
// before it: note 0 where the output was removed, note 1 where it was
// not. plat_tty_note_queue adds a character to the note that the last
// plat_tty_note_begin began; one that does not fit drops the note.
void plat_tty_note_begin(int which);
void plat_tty_note_queue(const TtyChar *c);
// Whether the stop handler writes the note; off until armed.
void plat_tty_note_arm(bool armed);
// Called by the stop handler, after the removal: writes the note, if it is
// armed, with async-signal-safe calls only.
void plat_tty_write_note(bool removed);

// The reason for a failure, in the system's words and the user's language
// (strerror, FormatMessageW), for the message that reports it. Taken
// right where the core finds the failure, before any other call can
// change it: the system's last error, or one that the core names.
enum PlatReason { PLAT_LAST_ERROR, PLAT_EXISTS, PLAT_NAME_TOO_LONG };
void plat_take_reason(PlatReason which);
// The reason taken, in the system's own encoding (on POSIX the locale's,
// on Windows UTF-8), without a closing period; empty where there is none.
const char *plat_reason_text();
#endif

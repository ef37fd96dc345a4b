// SPDX-License-Identifier: MIT
// Diagnostic codes, the message catalogue and the one way a run ends early.
#ifndef SFXTAIL_MESSAGES_H
#define SFXTAIL_MESSAGES_H

enum {
    ERR_USAGE = 1,
    ERR_IN_OPEN = 10,
    ERR_NOT_SFX = 11,
    ERR_NO_ARCHIVE = 12, // in the catalogue, raised by nothing
    ERR_OUT_OPEN = 20,
    ERR_OUT_EXISTS = 21,
    ERR_OUT_WRITE = 22,
    ERR_NO_MEMORY = 30,
    SHOW_NOTE = 289,
};

// Shift-JIS texts, the bytes of the redirected form, exposed for the
// catalogue's decoding test.
extern const char MSG_OPEN[];
extern const char MSG_NOT_SFX[];
extern const char MSG_NO_ARCHIVE[];
extern const char MSG_EXISTS[];
extern const char MSG_WRITE[];
extern const char MSG_NO_MEMORY[];
extern const char MSG_USAGE[];
extern const char MSG_NOTE[];
extern const char MSG_YIKES[];

// Prints the message of the code with the name it takes: every message
// but the note is an error, and goes where errors go (console.h); those of
// codes 10, 20, 21 and 22 end with the reason taken (platform/terminal.h).
void print_message(int code);
// Prints the message of the code and ends the run with it (finish.h).
[[noreturn]] void fail(int code);
// Code 10 for a name longer than the system takes, which the name buffers
// were not made to hold: the message names it, with that reason.
[[noreturn]] void fail_name_too_long(const char *name);
// Before the copy: what a stop signal during it says (console.h).
void prepare_interruption();
// The code's message without a reason, where the failure's reason was not
// kept.
[[noreturn]] void fail_unexplained(int code);
// Code 22 where the output's name no longer holds what was written.
[[noreturn]] void fail_output_moved();
// Code 21, after the warning of a failed copy, where the output's name was
// taken while the copy ran.
[[noreturn]] void fail_name_taken();
// Code 22 where the input changed while it was copied, which the system
// does not call a failure.
[[noreturn]] void fail_input_changed();

#endif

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

// The texts a terminal shows in the reader's language: the warning before
// code 22's message, and code 10's message with a name of the caller's.
const char *yikes_text();
const char *open_failed_text();

// Prints the message of the code with the name it takes.
void print_message(int code);
// Prints the message of the code and ends the run with it (finish.h).
[[noreturn]] void fail(int code);

#endif

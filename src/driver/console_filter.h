// SPDX-License-Identifier: MIT
// The terminal form's filter: fed the bytes of texts and names with where
// each comes from, it hands a sink whole characters and the escaped form of
// what a terminal is never handed. Its state is a small struct, so that a
// run, a replay of the open line and a test each start one afresh.
#ifndef SFXTAIL_CONSOLE_FILTER_H
#define SFXTAIL_CONSOLE_FILTER_H

#include "../platform/terminal.h"

#include <cstddef>
#include <cstdint>

// Where a byte comes from: the tool's own text, a text read from the file,
// or a name, which is not Shift-JIS but the system's own form.
enum ConSource { SRC_OWN, SRC_FILE, SRC_NAME };

// Where the characters go: on a run the platform (plat_tty_text_char,
// plat_tty_name_char, plat_tty_queue), in the tests a stub.
struct ConSink {
    void (*text_char)(const char *ch, size_t len, TtyChar *c);
    size_t (*name_char)(const char *s, size_t left, TtyChar *c);
    void (*queue)(const TtyChar *c);
};

// Bytes are grouped into Shift-JIS characters before they are handed on,
// so a double-byte character is never cut in two; a lead byte pairs only
// with a trail byte from the same source, so no outside byte can swallow
// the tool's own text or the other way round. A CR from the file waits for
// the next byte: only a CR LF, or an LF, ends the line.
struct ConFilter {
    const ConSink *sink;
    int lead; // a lead byte waiting for its trail; -1 for none
    ConSource lead_source;
    bool cr;     // a CR from the file waiting for an LF
    int columns; // what the open line takes on the terminal
};

void filter_start(ConFilter *f, const ConSink *sink);
// One byte of a text (SRC_OWN or SRC_FILE); true where it ended the line.
bool filter_byte(ConFilter *f, char c, ConSource src);
// A whole name, character by character as the system reads it.
void filter_name(ConFilter *f, const char *name);
// Shows what is held back (a lead byte, a CR) as it is, since nothing can
// complete it any more; true if there was something.
bool filter_end(ConFilter *f);

// The one rule for what a terminal is never handed from a text or a name,
// by the code point of the character: a control but the tab (C0, DEL, C1)
// or bytes that are no character. Such a character shows escaped, "\x1b".
bool con_escapes(uint32_t code);

#endif

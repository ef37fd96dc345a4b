// SPDX-License-Identifier: MIT
#include "console_filter.h"

#include <cstring>

void filter_start(ConFilter *f, const ConSink *sink)
{
    f->sink = sink;
    f->lead = -1;
    f->lead_source = SRC_OWN;
    f->cr = false;
    f->columns = 0;
}

bool con_escapes(uint32_t code)
{
    return code == PLAT_NO_CODE || (code < 0x20 && code != '\t') || (code >= 0x7F && code <= 0x9F);
}

static bool sjis_lead(unsigned char b)
{
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

static bool sjis_trail(unsigned char b)
{
    return b >= 0x40 && b <= 0xFC && b != 0x7F;
}

static void queue(ConFilter *f, const TtyChar *c)
{
    f->sink->queue(c);
    f->columns += c->columns;
}

// Shown where the character is one a terminal may be handed; false, with
// nothing shown, where it is to be escaped.
static bool put(ConFilter *f, const char *ch, size_t len)
{
    TtyChar c;
    f->sink->text_char(ch, len, &c);
    if (con_escapes(c.code))
        return false;
    queue(f, &c);
    return true;
}

// The escaped form of bytes: for each a backslash, 'x' and two hex digits.
static void escape(ConFilter *f, const char *bytes, size_t len)
{
    static const char hex[] = "0123456789abcdef";
    for (size_t i = 0; i < len; i++) {
        auto b = static_cast<unsigned char>(bytes[i]);
        const char text[4] = {'\\', 'x', hex[b >> 4], hex[b & 15]};
        for (char c : text)
            (void)put(f, &c, 1);
    }
}

static void show(ConFilter *f, const char *ch, size_t len)
{
    if (!put(f, ch, len))
        escape(f, ch, len);
}

// The tool's own line end, the one control it hands the terminal.
static void line_end(ConFilter *f)
{
    static const char END[] = "\r\n";
    for (size_t i = 0; i < 2; i++) {
        TtyChar c;
        f->sink->text_char(END + i, 1, &c);
        f->sink->queue(&c);
    }
    f->columns = 0;
}

bool filter_end(ConFilter *f)
{
    bool held = f->cr || f->lead >= 0;
    if (f->cr) {
        f->cr = false;
        escape(f, "\r", 1);
    }
    if (f->lead >= 0) {
        const char lone = static_cast<char>(f->lead);
        f->lead = -1;
        show(f, &lone, 1);
    }
    return held;
}

bool filter_byte(ConFilter *f, char c, ConSource src)
{
    auto b = static_cast<unsigned char>(c);
    if (f->cr && src == SRC_FILE && c == '\n') {
        f->cr = false;
        line_end(f);
        return true;
    }
    if (f->lead >= 0 && src == f->lead_source && sjis_trail(b)) {
        const char pair[2] = {static_cast<char>(f->lead), c};
        f->lead = -1;
        show(f, pair, 2);
        return false;
    }
    (void)filter_end(f);
    if (c == '\n') {
        line_end(f);
        return true;
    }
    if (src == SRC_FILE && c == '\r') {
        f->cr = true;
        return false;
    }
    // Every other control byte, from outside or not, is shown escaped by
    // show, never obeyed.
    if (sjis_lead(b)) {
        f->lead = b;
        f->lead_source = src;
        return false;
    }
    show(f, &c, 1);
    return false;
}

void filter_name(ConFilter *f, const char *name)
{
    (void)filter_end(f);
    for (size_t left = strlen(name); left > 0;) {
        TtyChar c;
        size_t used = f->sink->name_char(name, left, &c);
        if (con_escapes(c.code))
            escape(f, name, used);
        else
            queue(f, &c);
        name += used;
        left -= used;
    }
}

// SPDX-License-Identifier: MIT
#include "line_memory.h"

#include "state.h"

#include <cstring>

// The bytes and, for each, its source; a name ends in a NUL. It holds the
// longest line there is (a name, " is ", the identification text escaped,
// the output's name); one that did not fit is never covered, as if it were
// too wide.
enum : unsigned char { KEPT_END = SRC_NAME + 1 };
static char line_bytes[NAME_SIZE + OUT_NAME_SIZE + 512];
static unsigned char line_kind[sizeof line_bytes];
static size_t line_len;
static bool line_lost;

void line_forget()
{
    line_len = 0;
    line_lost = false;
}

static void keep(const char *bytes, size_t len, unsigned char kind)
{
    if (line_len + len > sizeof line_bytes) {
        line_lost = true;
        return;
    }
    memcpy(line_bytes + line_len, bytes, len);
    memset(line_kind + line_len, kind, len);
    line_len += len;
}

void line_keep_byte(char c, ConSource src)
{
    keep(&c, 1, static_cast<unsigned char>(src));
}

void line_keep_name(const char *name)
{
    keep(name, strlen(name) + 1, SRC_NAME);
}

void line_keep_end()
{
    keep("", 1, KEPT_END);
}

bool line_whole()
{
    return !line_lost;
}

void line_replay(ConFilter *f)
{
    for (size_t i = 0; i < line_len; i++) {
        if (line_kind[i] == KEPT_END) {
            (void)filter_end(f);
        } else if (line_kind[i] == SRC_NAME) {
            filter_name(f, line_bytes + i);
            i += strlen(line_bytes + i);
        } else {
            (void)filter_byte(f, line_bytes[i], static_cast<ConSource>(line_kind[i]));
        }
    }
}

// SPDX-License-Identifier: MIT
#include "faults.h"

#include <cstdlib>
#include <cstring>

static const char *const OP_NAMES[OP_COUNT] = {
    "read", "seek",        "tell",         "stamp", "write", "close",   "alloc",     "eof", "grown",
    "pipe", "nosplice_in", "nosplice_out", "stop",  "hole",  "rewrite", "notmpfile", "run"};
static long fail_at[OP_COUNT];
static long calls[OP_COUNT];

// Read at the first call, before the tool has made any.
static void read_faults()
{
    static bool done;
    if (done)
        return;
    done = true;
    const char *wanted = getenv("SFXTAIL_FAULT");
    for (const char *p = wanted != nullptr ? wanted : ""; *p != '\0';) {
        for (int op = 0; op < OP_COUNT; op++) {
            size_t len = strlen(OP_NAMES[op]);
            if (strncmp(p, OP_NAMES[op], len) == 0 && p[len] == '=')
                fail_at[op] = strtol(p + len + 1, nullptr, 10);
        }
        const char *comma = strchr(p, ',');
        p = comma != nullptr ? comma + 1 : "";
    }
}

long short_read(long len)
{
    static long cap = -1;
    if (cap < 0) {
        const char *n = getenv("SFXTAIL_SHORT_READ");
        cap = n != nullptr ? strtol(n, nullptr, 10) : 0;
    }
    return cap > 0 && len > cap ? cap : len;
}

bool faulty(Op op)
{
    read_faults();
    return ++calls[op] == fail_at[op];
}

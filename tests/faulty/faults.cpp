// SPDX-License-Identifier: MIT
#include "faults.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Decides which of the wrapped system calls are to fail. The fault list is parsed from the
// environment once, at the first question asked, into a fixed table. The wrappers report the
// input's and output's descriptors as they come to exist, and those two numbers and the searching
// flag place a call in the search, the copy or either file. Each question then advances the count
// of every fault it matches, and at the exit those counts show which faults were never reached.
enum Place { PLACE_OFFSET, PLACE_SEARCH, PLACE_COPY, PLACE_IN, PLACE_OUT, PLACE_BUFFER };

// In the order of Op, since an index found here is cast to Op.
static const char *const OP_NAMES[OP_COUNT] = {
    "read",      "eof",      "write",  "seek",      "tell",     "stamp", "grown",
    "close",     "hole",     "alloc",  "pipe",      "nosplice", "stop",  "noclone",
    "clone_cut", "truncate", "server", "notmpfile", "rewrite",  "run"};
// PLACE_OFFSET has no word, as it is written as a number; the lookup starts after it.
static const char *const PLACE_NAMES[] = {"", "search", "copy", "in", "out", "buffer"};

// Where each call can be made, one bit for each place.
static const unsigned PLACES[OP_COUNT] = {
    /* read */ 1 << PLACE_OFFSET | 1 << PLACE_SEARCH | 1 << PLACE_COPY | 1 << PLACE_IN,
    /* eof */ 1 << PLACE_OFFSET | 1 << PLACE_SEARCH | 1 << PLACE_COPY | 1 << PLACE_IN,
    /* write */ 1 << PLACE_OUT,
    /* seek */ 1 << PLACE_OFFSET | 1 << PLACE_SEARCH | 1 << PLACE_COPY | 1 << PLACE_IN,
    /* tell */ 1 << PLACE_OFFSET | 1 << PLACE_SEARCH | 1 << PLACE_COPY | 1 << PLACE_IN,
    /* stamp */ 1 << PLACE_COPY | 1 << PLACE_IN,
    /* grown */ 1 << PLACE_COPY | 1 << PLACE_IN,
    /* close */ 1 << PLACE_IN | 1 << PLACE_OUT,
    /* hole */ 1 << PLACE_SEARCH | 1 << PLACE_IN,
    /* alloc */ 1 << PLACE_BUFFER,
    /* pipe */ 1 << PLACE_COPY,
    /* nosplice */ 1 << PLACE_IN | 1 << PLACE_OUT,
    /* stop */ 1 << PLACE_OUT,
    /* noclone */ 1 << PLACE_OUT,
    /* clone_cut */ 1 << PLACE_OUT,
    /* truncate */ 1 << PLACE_OUT,
    /* server */ 1 << PLACE_OUT,
    /* notmpfile */ 1 << PLACE_OUT,
    /* rewrite */ 1 << PLACE_OFFSET | 1 << PLACE_SEARCH | 1 << PLACE_COPY | 1 << PLACE_IN,
    /* run */ 1 << PLACE_OFFSET | 1 << PLACE_SEARCH | 1 << PLACE_COPY | 1 << PLACE_IN,
};

struct Fault {
    Op op;
    Place place;
    long long offset; // PLACE_OFFSET
    long nth;         // the call there to fail, from 1
    // Only calls that match both op and place are counted.
    long seen;        // calls there so far
    const char *text; // as asked for, for the messages
};

enum { MAX_FAULTS = 8 };
static Fault faults[MAX_FAULTS];
static int fault_count;

static int in_fd = -1;
static int out_fd = -1;
static bool searching;

[[noreturn]] static void not_understood(const char *text)
{
    fprintf(stderr, "sfxtail_faulty: SFXTAIL_FAULT: not understood: %s\n", text);
    // Ends at once without passing through plat_exit, so status 98 is not replaced by its checks.
    _Exit(98);
}

// One "CALL@PLACE[:N]" of len bytes at text.
static void parse_one(const char *text, size_t len)
{
    // Static, because each fault's text points into its copy until the exit.
    static char copies[MAX_FAULTS][64];
    if (fault_count == MAX_FAULTS || len >= sizeof copies[0])
        not_understood(text);
    char *s = copies[fault_count];
    memcpy(s, text, len);
    s[len] = '\0';
    Fault f{OP_COUNT, PLACE_OFFSET, -1, 1, 0, s};
    const char *at = strchr(s, '@');
    // Without an '@' the loop is skipped and op stays OP_COUNT, which is refused below. Lengths
    // are compared too, so a mere prefix of a name does not match.
    for (int op = 0; at != nullptr && op < OP_COUNT; op++) {
        if (strlen(OP_NAMES[op]) == static_cast<size_t>(at - s) &&
            strncmp(s, OP_NAMES[op], static_cast<size_t>(at - s)) == 0)
            f.op = static_cast<Op>(op);
    }
    if (f.op == OP_COUNT)
        not_understood(s);
    const char *place = at + 1;
    const char *colon = strchr(place, ':');
    size_t place_len = colon != nullptr ? static_cast<size_t>(colon - place) : strlen(place);
    char *end = nullptr;
    if (place_len > 0 && place[0] >= '0' && place[0] <= '9') {
        f.offset = strtoll(place, &end, 10);
        // The number must fill the whole place: "36:2" stops at the colon and passes, "36x" does
        // not.
        if (end != place + place_len)
            not_understood(s);
    } else {
        int found = -1;
        for (int p = PLACE_SEARCH; p <= PLACE_BUFFER; p++) {
            if (strlen(PLACE_NAMES[p]) == place_len &&
                strncmp(place, PLACE_NAMES[p], place_len) == 0)
                found = p;
        }
        if (found < 0)
            not_understood(s);
        f.place = static_cast<Place>(found);
    }
    if (colon != nullptr) {
        f.nth = strtol(colon + 1, &end, 10);
        if (end == colon + 1 || *end != '\0' || f.nth < 1)
            not_understood(s);
    }
    if ((PLACES[f.op] & 1U << f.place) == 0)
        not_understood(s);
    faults[fault_count++] = f;
}

// Read at the first call, before the tool has made any.
static void read_faults()
{
    static bool done;
    if (done)
        return;
    done = true;
    const char *wanted = getenv("SFXTAIL_FAULT");
    for (const char *p = wanted != nullptr ? wanted : ""; *p != '\0';) {
        const char *comma = strchr(p, ',');
        size_t len = comma != nullptr ? static_cast<size_t>(comma - p) : strlen(p);
        parse_one(p, len);
        // A comma at the very end is accepted, but an empty piece before a comma is refused for
        // want of an '@'.
        p = comma != nullptr ? comma + 1 : p + len;
    }
}

void fault_input(int fd)
{
    // A failed open leaves the descriptor already noted in place.
    if (fd >= 0)
        in_fd = fd;
}

void fault_output(int fd)
{
    if (fd >= 0)
        out_fd = fd;
}

void fault_told(int fd)
{
    if (fd >= 0 && fd == in_fd && out_fd < 0)
        searching = true;
}

static bool is_at(const Fault &f, Op op, int fd, int64_t offset)
{
    if (f.op != op)
        return false;
    bool input = fd >= 0 && fd == in_fd;
    switch (f.place) {
    case PLACE_OFFSET:
        return input && offset == f.offset;
    case PLACE_SEARCH:
        return input && searching && out_fd < 0;
    case PLACE_COPY:
        // A negative fd is let through for the pipe, which is asked about before it has a
        // descriptor.
        return out_fd >= 0 && (input || fd < 0);
    case PLACE_IN:
        return input;
    case PLACE_OUT:
        // These two are asked before the output exists, so no descriptor could match.
        return (fd >= 0 && fd == out_fd) || op == OP_STOP || op == OP_NOTMPFILE;
    case PLACE_BUFFER:
        return true;
    }
    return false;
}

bool faulty(Op op, int fd, int64_t offset)
{
    read_faults();
    bool fail = false;
    for (int i = 0; i < fault_count; i++) {
        // Equality makes a fault fire once: with N = 2 the first and third calls go through. The
        // loop does not stop at a hit, so other faults matching the same call are counted too.
        if (is_at(faults[i], op, fd, offset) && ++faults[i].seen == faults[i].nth)
            fail = true;
    }
    return fail;
}

bool input_ends(int fd, int64_t offset)
{
    // Kept between calls: after an eof at 36, a read at 40 also meets the end, while one at 20
    // does not.
    static int64_t end_at = -1;
    if (faulty(OP_EOF, fd, offset))
        end_at = offset;
    return end_at >= 0 && fd == in_fd && offset >= end_at;
}

long short_read(long len)
{
    static long cap = -1;
    // Negative means the variable has not been read yet; 0 means no cap. With a cap of 7, a len of
    // 100 becomes 7 and a len of 5 stays 5.
    if (cap < 0) {
        const char *n = getenv("SFXTAIL_SHORT_READ");
        cap = n != nullptr ? strtol(n, nullptr, 10) : 0;
    }
    return cap > 0 && len > cap ? cap : len;
}

bool faults_all_made()
{
    // A run that asked about no call still has its list parsed here, so its faults are reported as
    // unreached.
    read_faults();
    bool all = true;
    for (int i = 0; i < fault_count; i++) {
        if (faults[i].seen < faults[i].nth) {
            fprintf(stderr, "sfxtail_faulty: %s was never reached\n", faults[i].text);
            all = false;
        }
    }
    return all;
}

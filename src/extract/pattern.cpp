#include "pattern.h"

#include <cstring>

static int element(const int *pattern, int i)
{
    return pattern[i];
}

static int element(const char *pattern, int i)
{
    uint8_t c = static_cast<uint8_t>(pattern[i]);
    return c == 0 ? static_cast<int>(PAT_END) : c;
}

template <typename Pattern>
static bool step(Pattern pattern, int &count, uint8_t byte)
{
    int want = element(pattern, count);
    if (want == PAT_ANY || want == byte)
        count++;
    else
        count = 0;
    return element(pattern, count) == PAT_END;
}

bool match_step(const int *pattern, int &count, uint8_t byte)
{
    return step(pattern, count, byte);
}

bool match_step(const char *pattern, int &count, uint8_t byte)
{
    return step(pattern, count, byte);
}

int match_scan(const int *pattern, int &count, const uint8_t *buf, int len)
{
    // With no match under way, a byte other than the first element leaves
    // the count at 0, so memchr may skip it. PAT_ANY takes every byte and
    // PAT_END (the empty pattern) completes on any, so neither is skipped.
    int first = pattern[0];
    bool skip = first >= 0 && first <= 255;
    for (int i = 0; i < len; i++) {
        if (skip && count == 0) {
            const void *hit = memchr(buf + i, first, static_cast<size_t>(len - i));
            if (hit == nullptr)
                return -1;
            i = static_cast<int>(static_cast<const uint8_t *>(hit) - buf);
        }
        if (match_step(pattern, count, buf[i]))
            return i;
    }
    return -1;
}

#include "pattern.h"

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
    for (int i = 0; i < len; i++) {
        if (match_step(pattern, count, buf[i]))
            return i;
    }
    return -1;
}

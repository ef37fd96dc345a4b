// SPDX-License-Identifier: MIT
// Preloaded into the tool for the progress tests: each reading of the
// monotonic clock is 100 ms after the one before, so that what the display
// does is the same on every machine and at every load.
#include <ctime>

extern "C" int clock_gettime(clockid_t /*clock*/, struct timespec *ts)
{
    static long long readings;
    long long ms = ++readings * 100;
    ts->tv_sec = static_cast<time_t>(ms / 1000);
    ts->tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
    return 0;
}

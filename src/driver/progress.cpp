// SPDX-License-Identifier: MIT
#include "progress.h"
#include "../platform/process.h"
#include "../platform/terminal.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

enum {
    SHOW_AFTER_MS = 1000, // a short copy shows nothing
    REDRAW_MS = 250,
};

static int64_t started = -1; // -1: no copy, or standard error is no terminal
static int64_t drawn_at;
static size_t shown_width; // 0: nothing shown
static int64_t open_line;  // the columns of standard output's open line

void progress_start()
{
    started = -1;
    drawn_at = 0;
    shown_width = 0;
    open_line = 0;
}

// "812.5 MiB": one decimal from KiB on.
static void size_text(char *out, size_t room, int64_t bytes)
{
    static const char *const units[] = {"KiB", "MiB", "GiB", "TiB", "PiB"};
    if (bytes < 1024) {
        (void)snprintf(out, room, "%" PRId64 " B", bytes);
        return;
    }
    double v = static_cast<double>(bytes) / 1024;
    size_t unit = 0;
    while (v >= 1024 && unit + 1 < sizeof units / sizeof units[0]) {
        v /= 1024;
        unit++;
    }
    (void)snprintf(out, room, "%.1f %s", v, units[unit]);
}

// The whole line is written each time, from its start, padded with blanks
// over what a longer one left; only CR and blanks, so any terminal or
// console takes it.
static void draw(int64_t done, int64_t total, int64_t elapsed_ms)
{
    char now[32];
    char all[32];
    char rate[32];
    size_text(now, sizeof now, done);
    size_text(all, sizeof all, total);
    size_text(rate, sizeof rate, elapsed_ms > 0 ? done * 1000 / elapsed_ms : done);
    int64_t percent = total > 0 ? done * 100 / total : 100;
    if (percent > 100)
        percent = 100;
    char line[128];
    int n = snprintf(line, sizeof line, "\r%s of %s, %" PRId64 "%%, %s/s", now, all, percent, rate);
    if (n < 0)
        return;
    auto width = static_cast<size_t>(n) < sizeof line ? static_cast<size_t>(n) : sizeof line - 1;
    while (width < shown_width + 1 && width + 1 < sizeof line)
        line[width++] = ' ';
    // Drawn only beside an open line that stays on one terminal line with
    // it, so that the CR goes back to where that line starts and showing it
    // again covers all that the progress did. A wrapped line would be
    // shown twice; where the width is unknown nothing is drawn.
    int64_t columns = plat_stderr_columns();
    if (open_line + static_cast<int64_t>(width - 1) >= columns)
        return;
    plat_write_stderr(line, width);
    shown_width = width - 1;
}

void progress_begin(int open_columns)
{
    open_line = open_columns;
    started = plat_clock_ms();
}

void progress_show(int64_t done, int64_t total)
{
    if (started < 0)
        return;
    int64_t now = plat_clock_ms();
    if (now - started < SHOW_AFTER_MS || (shown_width > 0 && now - drawn_at < REDRAW_MS))
        return;
    // Asked only once there is something to show: a short copy asks nothing.
    if (!plat_stderr_is_terminal()) {
        started = -1;
        return;
    }
    drawn_at = now;
    draw(done, total, now - started);
}

bool progress_clear()
{
    if (shown_width == 0)
        return false;
    char blank[130];
    size_t n = shown_width < sizeof blank - 2 ? shown_width : sizeof blank - 2;
    blank[0] = '\r';
    memset(blank + 1, ' ', n);
    blank[n + 1] = '\r';
    plat_write_stderr(blank, n + 2);
    shown_width = 0;
    started = -1;
    return true;
}

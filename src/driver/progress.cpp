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

// Drawn after standard output's open line, on the same terminal line, and
// taken back to where that line ends with backspaces, so that the name
// stays in view and nothing needs showing again; blanks cover what a
// longer one left. Only backspaces and blanks move it, so any terminal or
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
    char text[96];
    int n = snprintf(text, sizeof text, "%s of %s, %" PRId64 "%%, %s/s", now, all, percent, rate);
    if (n < 0)
        return;
    size_t width = static_cast<size_t>(n) < sizeof text ? static_cast<size_t>(n) : sizeof text - 1;
    size_t cover = width > shown_width ? width : shown_width;
    // Drawn only where it stays on the open line's terminal line, clear of
    // its last column, so that backspaces reach all of it; where the width
    // is unknown nothing is drawn.
    if (open_line + static_cast<int64_t>(cover) >= plat_stderr_columns())
        return;
    char line[4 * sizeof text];
    size_t len = 0;
    memset(line, '\b', shown_width);
    len += shown_width;
    memcpy(line + len, text, width);
    len += width;
    memset(line + len, ' ', cover - width);
    len += cover - width;
    memset(line + len, '\b', cover - width);
    len += cover - width;
    plat_write_stderr(line, len);
    shown_width = width;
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
    char blank[3 * 96];
    size_t n = shown_width;
    memset(blank, '\b', n);
    memset(blank + n, ' ', n);
    memset(blank + 2 * n, '\b', n);
    plat_write_stderr(blank, 3 * n);
    shown_width = 0;
    started = -1;
    return true;
}

// SPDX-License-Identifier: MIT
#include "console.h"

#include "../platform/terminal.h"
#include "console_filter.h"
#include "line_memory.h"
#include "progress.h"

#include <climits>
#include <cstring>

// The redirected form's bytes, written out when full and at the end.
static char con_buf[4096];
static size_t con_len;

// -1 until the first output asks which form standard output takes.
static int con_terminal = -1;

// The terminal form: the platform is the sink of the filter.
static const ConSink PLATFORM = {plat_tty_text_char, plat_tty_name_char, plat_tty_queue};
static ConFilter tty = {&PLATFORM, -1, SRC_OWN, false, 0};

bool con_is_terminal()
{
    if (con_terminal < 0)
        con_terminal = plat_stdout_is_terminal() ? 1 : 0;
    return con_terminal == 1;
}

void con_start()
{
    con_terminal = -1;
    con_len = 0;
    filter_start(&tty, &PLATFORM);
    line_forget();
}

int con_open_line_columns()
{
    if (!con_is_terminal() || !plat_same_terminal())
        return 0;
    return line_whole() ? tty.columns : INT_MAX;
}

// Output after the copy first takes the progress line away, and shows the
// open line again where the progress line covered it.
static void end_progress()
{
    if (!progress_clear() || !con_is_terminal() || !plat_same_terminal() || !line_whole())
        return;
    filter_start(&tty, &PLATFORM);
    line_replay(&tty);
}

static void put_byte(char c, ConSource src)
{
    end_progress();
    if (con_is_terminal()) {
        line_keep_byte(c, src);
        if (filter_byte(&tty, c, src))
            line_forget();
        return;
    }
    if (con_len + 2 > sizeof con_buf)
        con_flush();
    if (c == '\n')
        con_buf[con_len++] = '\r';
    con_buf[con_len++] = c;
}

static void put_name(const char *name)
{
    end_progress();
    if (con_is_terminal()) {
        line_keep_name(name);
        filter_name(&tty, name);
        return;
    }
    // In pieces, since nothing bounds a name that is refused as too long.
    for (size_t left = strlen(name); left > 0;) {
        char bytes[512];
        size_t len = 0;
        size_t used = plat_name_bytes(name, left, bytes, sizeof bytes, &len);
        for (size_t i = 0; i < len; i++)
            put_byte(bytes[i], SRC_NAME);
        name += used;
        left -= used;
    }
}

void con_flush()
{
    end_progress();
    if (con_is_terminal()) {
        if (filter_end(&tty))
            line_keep_end();
        plat_tty_flush();
        return;
    }
    plat_write_stdout(con_buf, con_len);
    con_len = 0;
}

static void put_text(const char *s, ConSource src)
{
    for (; *s != '\0'; s++)
        put_byte(*s, src);
}

void con_char(char c)
{
    put_byte(c, SRC_FILE);
}

void con_line(const char *text)
{
    put_text(text, SRC_OWN);
    put_byte('\n', SRC_OWN);
}

// Each %s or %Ns (right-aligned in N columns) takes the next argument: the
// first from the source given, the second a text from the file; nothing is
// added.
static void format(const char *fmt, const char *first, ConSource first_source, const char *second)
{
    const char *args[2] = {first, second};
    int next = 0;
    for (const char *p = fmt; *p != '\0'; p++) {
        if (*p != '%') {
            put_byte(*p, SRC_OWN);
            continue;
        }
        size_t width = 0;
        while (p[1] >= '0' && p[1] <= '9')
            width = width * 10 + static_cast<size_t>(*++p - '0');
        if (p[1] != 's')
            continue; // the catalogue holds %s and %Ns only
        p++;
        const char *arg = next < 2 && args[next] != nullptr ? args[next] : "";
        ConSource src = next == 0 ? first_source : SRC_FILE;
        next++;
        for (size_t len = strlen(arg); len < width; len++)
            put_byte(' ', SRC_OWN);
        if (src == SRC_NAME)
            put_name(arg);
        else
            put_text(arg, src);
    }
}

void con_fmt(const char *fmt, const char *own)
{
    format(fmt, own, SRC_OWN, nullptr);
}

void con_name(const char *fmt, const char *name, const char *text)
{
    format(fmt, name, SRC_NAME, text);
}

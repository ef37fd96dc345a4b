// SPDX-License-Identifier: MIT
#include "console.h"

#include "../platform/platform.h"
#include "progress.h"

#include <cstring>

static char con_buf[4096];
static size_t con_len;

// -1 until the first output asks which form standard output takes.
static int con_terminal = -1;

static bool on_terminal()
{
    if (con_terminal < 0)
        con_terminal = plat_stdout_is_terminal() ? 1 : 0;
    return con_terminal == 1;
}

// Terminal form. Bytes are grouped into Shift-JIS characters before they are
// handed on, so a double-byte character is never cut in two; a lead byte
// pairs only with a trail byte from the same source, so no outside byte can
// swallow the tool's own text or the other way round.
static int tty_lead = -1;
static bool tty_lead_outside;

// The open line (everything since the tool's last line end), to show again
// after the progress line, which takes the whole terminal line, is erased.
static char line_bytes[512];
static bool line_outside[512];
static size_t line_len;
static bool replaying;

static bool sjis_lead(unsigned char b)
{
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

static bool sjis_trail(unsigned char b)
{
    return b >= 0x40 && b <= 0xFC && b != 0x7F;
}

// The escaped form of a byte: a backslash, 'x' and two hex digits.
static void tty_escape(const char *bytes, size_t len)
{
    static const char hex[] = "0123456789abcdef";
    for (size_t i = 0; i < len; i++) {
        auto b = static_cast<unsigned char>(bytes[i]);
        const char text[4] = {'\\', 'x', hex[b >> 4], hex[b & 15]};
        for (char c : text)
            (void)plat_tty_put(&c, 1);
    }
}

static void tty_show(const char *ch, size_t len)
{
    if (!plat_tty_put(ch, len))
        tty_escape(ch, len);
}

static void tty_end_lead()
{
    if (tty_lead < 0)
        return;
    const char lone = static_cast<char>(tty_lead);
    tty_lead = -1;
    tty_show(&lone, 1);
}

static void tty_byte(char c, bool outside)
{
    auto b = static_cast<unsigned char>(c);
    if (tty_lead >= 0) {
        if (outside == tty_lead_outside && sjis_trail(b)) {
            const char pair[2] = {static_cast<char>(tty_lead), c};
            tty_lead = -1;
            tty_show(pair, 2);
            return;
        }
        tty_end_lead();
    }
    // From outside, every control byte is shown, not obeyed: a line end
    // there is the file's byte, not the tool's. A tab does no harm.
    if (outside && ((b < 0x20 && b != '\t') || b == 0x7F)) {
        tty_escape(&c, 1);
        return;
    }
    if (sjis_lead(b)) {
        tty_lead = b;
        tty_lead_outside = outside;
        return;
    }
    if (c == '\n')
        tty_show("\r", 1);
    tty_show(&c, 1);
}

static void remember(char c, bool outside)
{
    if (!outside && c == '\n') {
        line_len = 0;
    } else if (line_len < sizeof line_bytes) {
        line_bytes[line_len] = c;
        line_outside[line_len] = outside;
        line_len++;
    }
}

// Output after the copy first takes the progress line away, and shows the
// open line again where the progress line covered it.
static void end_progress()
{
    if (!progress_clear() || !on_terminal() || !plat_same_terminal())
        return;
    replaying = true;
    for (size_t i = 0; i < line_len; i++)
        tty_byte(line_bytes[i], line_outside[i]);
    replaying = false;
}

static void put_byte(char c, bool outside)
{
    end_progress();
    if (on_terminal()) {
        if (!replaying)
            remember(c, outside);
        tty_byte(c, outside);
        return;
    }
    if (con_len + 2 > sizeof con_buf)
        con_flush();
    if (c == '\n')
        con_buf[con_len++] = '\r';
    con_buf[con_len++] = c;
}

void con_flush()
{
    end_progress();
    if (on_terminal()) {
        tty_end_lead();
        plat_tty_flush();
        return;
    }
    plat_write_stdout(con_buf, con_len);
    con_len = 0;
}

static void put_text(const char *s, bool outside)
{
    for (; *s != '\0'; s++)
        put_byte(*s, outside);
}

void con_char(char c)
{
    put_byte(c, true);
}

void con_line(const char *text)
{
    put_text(text, false);
    put_byte('\n', false);
}

void con_fmt(const char *fmt, const char *a, const char *b)
{
    const char *args[2] = {a, b};
    int next = 0;
    for (const char *p = fmt; *p != '\0'; p++) {
        if (*p != '%') {
            put_byte(*p, false);
            continue;
        }
        size_t width = 0;
        while (p[1] >= '0' && p[1] <= '9')
            width = width * 10 + static_cast<size_t>(*++p - '0');
        if (p[1] != 's')
            continue; // the catalogue holds %s and %Ns only
        p++;
        const char *arg = next < 2 && args[next] != nullptr ? args[next] : "";
        next++;
        for (size_t len = strlen(arg); len < width; len++)
            put_byte(' ', false);
        put_text(arg, true);
    }
}

// SPDX-License-Identifier: MIT
#include "console.h"

#include "../platform/terminal.h"
#include "progress.h"
#include "state.h"

#include <climits>
#include <cstring>

static char con_buf[4096];
static size_t con_len;

// -1 until the first output asks which form standard output takes.
static int con_terminal = -1;

bool con_is_terminal()
{
    if (con_terminal < 0)
        con_terminal = plat_stdout_converted() ? 1 : 0;
    return con_terminal == 1;
}

void con_start()
{
    con_terminal = -1;
}

// Where a byte comes from: the tool's own text, a text read from the file,
// or a name, which is not Shift-JIS but the system's own form.
enum Source { SRC_OWN, SRC_FILE, SRC_NAME };

// Terminal form. Bytes are grouped into Shift-JIS characters before they are
// handed on, so a double-byte character is never cut in two; a lead byte
// pairs only with a trail byte from the same source, so no outside byte can
// swallow the tool's own text or the other way round. A CR from the file
// waits for the next byte: only a CR LF ends the line.
static int tty_lead = -1;
static Source tty_lead_source;
static bool tty_cr;

// The open line, to show again after the progress line, which takes the
// whole terminal line, is erased: its bytes and their sources, a name
// ending in a NUL. It holds the longest there is (a name, " is ", the
// identification text escaped, the output's name); one that did not fit
// is never covered, as if it were too wide.
static char line_bytes[NAME_SIZE + OUT_NAME_SIZE + 512];
static Source line_source[sizeof line_bytes];
static size_t line_len;
static bool line_lost;
static int line_cols;
static bool replaying;
// Something was shown since the last line end.
static bool line_open;

static bool sjis_lead(unsigned char b)
{
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

static bool sjis_trail(unsigned char b)
{
    return b >= 0x40 && b <= 0xFC && b != 0x7F;
}

int con_open_line_columns()
{
    return line_lost ? INT_MAX : line_cols;
}

bool con_escapes(uint32_t code)
{
    return code == PLAT_NO_CODE || (code < 0x20 && code != '\t') || (code >= 0x7F && code <= 0x9F);
}

// Shown where the character is one a terminal may be handed; false, with
// nothing shown, where it is to be escaped.
static bool tty_put(const char *ch, size_t len)
{
    TtyChar c;
    plat_tty_text_char(ch, len, &c);
    if (con_escapes(c.code))
        return false;
    plat_tty_queue(&c);
    line_cols += c.columns;
    line_open = true;
    return true;
}

// The escaped form of a byte: a backslash, 'x' and two hex digits.
static void tty_escape(const char *bytes, size_t len)
{
    static const char hex[] = "0123456789abcdef";
    for (size_t i = 0; i < len; i++) {
        auto b = static_cast<unsigned char>(bytes[i]);
        const char text[4] = {'\\', 'x', hex[b >> 4], hex[b & 15]};
        for (char c : text)
            (void)tty_put(&c, 1);
    }
}

static void tty_show(const char *ch, size_t len)
{
    if (!tty_put(ch, len))
        tty_escape(ch, len);
}

static void tty_line_end()
{
    plat_tty_line_end();
    line_open = false;
    line_cols = 0;
    if (!replaying) {
        line_len = 0;
        line_lost = false;
    }
}

// What is still held back (a lead byte, a CR) shows as it is once the next
// byte cannot complete it.
static void tty_end_pending()
{
    if (tty_cr) {
        tty_cr = false;
        tty_escape("\r", 1);
    }
    if (tty_lead < 0)
        return;
    const char lone = static_cast<char>(tty_lead);
    tty_lead = -1;
    tty_show(&lone, 1);
}

static void tty_byte(char c, Source src)
{
    auto b = static_cast<unsigned char>(c);
    if (tty_cr && src == SRC_FILE && c == '\n') {
        tty_cr = false;
        tty_line_end();
        return;
    }
    if (tty_lead >= 0 && src == tty_lead_source && sjis_trail(b)) {
        const char pair[2] = {static_cast<char>(tty_lead), c};
        tty_lead = -1;
        tty_show(pair, 2);
        return;
    }
    tty_end_pending();
    if (c == '\n') {
        tty_line_end();
        return;
    }
    if (src == SRC_FILE && c == '\r') {
        tty_cr = true;
        return;
    }
    // Every other control byte, from outside or not, is shown escaped by
    // tty_show, never obeyed.
    if (sjis_lead(b)) {
        tty_lead = b;
        tty_lead_source = src;
        return;
    }
    tty_show(&c, 1);
}

// A name, character by character as the system reads it; what is no
// character, or a control character, shows escaped.
static void tty_name(const char *name)
{
    tty_end_pending();
    for (size_t left = strlen(name); left > 0;) {
        TtyChar c;
        size_t used = plat_tty_name_char(name, left, &c);
        if (con_escapes(c.code)) {
            tty_escape(name, used);
        } else {
            plat_tty_queue(&c);
            line_cols += c.columns;
            line_open = true;
        }
        name += used;
        left -= used;
    }
}

static void remember(const char *bytes, size_t len, Source src)
{
    if (line_len + len > sizeof line_bytes) {
        line_lost = true;
        return;
    }
    memcpy(line_bytes + line_len, bytes, len);
    for (size_t i = 0; i < len; i++)
        line_source[line_len + i] = src;
    line_len += len;
}

static void replay()
{
    if (line_lost)
        return;
    replaying = true;
    line_cols = 0;
    for (size_t i = 0; i < line_len; i++) {
        if (line_source[i] != SRC_NAME) {
            tty_byte(line_bytes[i], line_source[i]);
            continue;
        }
        tty_name(line_bytes + i);
        i += strlen(line_bytes + i);
    }
    replaying = false;
}

// Output after the copy first takes the progress line away, and shows the
// open line again where the progress line covered it.
static void end_progress()
{
    if (!progress_clear() || !con_is_terminal() || !plat_same_terminal())
        return;
    replay();
}

static void put_byte(char c, Source src)
{
    end_progress();
    if (con_is_terminal()) {
        if (!replaying)
            remember(&c, 1, src);
        tty_byte(c, src);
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
        remember(name, strlen(name) + 1, SRC_NAME);
        tty_name(name);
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

void con_end_line()
{
    end_progress();
    if (!con_is_terminal())
        return;
    tty_end_pending();
    if (line_open)
        tty_line_end();
}

void con_errors()
{
    con_flush();
    if (con_is_terminal())
        plat_tty_errors();
}

void con_flush()
{
    end_progress();
    if (con_is_terminal()) {
        tty_end_pending();
        plat_tty_flush();
        return;
    }
    plat_write_stdout(con_buf, con_len);
    con_len = 0;
}

static void put_text(const char *s, Source src)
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

static void format(const char *fmt, const char *a, const char *b, bool a_is_name)
{
    const char *args[2] = {a, b};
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
        bool name = next == 0 && a_is_name;
        next++;
        for (size_t len = strlen(arg); len < width; len++)
            put_byte(' ', SRC_OWN);
        if (name)
            put_name(arg);
        else
            put_text(arg, SRC_FILE);
    }
}

void con_fmt(const char *fmt, const char *a, const char *b)
{
    format(fmt, a, b, false);
}

void con_name(const char *fmt, const char *name, const char *text)
{
    format(fmt, name, text, true);
}

#include "console.h"

#include "../platform/platform.h"

#include <cstring>

static char con_buf[4096];
static size_t con_len;

void con_flush()
{
    plat_write_stdout(con_buf, con_len);
    con_len = 0;
}

static void put_byte(char c)
{
    if (con_len + 2 > sizeof con_buf)
        con_flush();
    if (c == '\n')
        con_buf[con_len++] = '\r';
    con_buf[con_len++] = c;
}

static void put_text(const char *s)
{
    for (; *s != '\0'; s++)
        put_byte(*s);
}

void con_char(char c)
{
    put_byte(c);
}

void con_line(const char *text)
{
    put_text(text);
    put_byte('\n');
}

void con_fmt(const char *fmt, const char *a, const char *b)
{
    const char *args[2] = {a, b};
    int next = 0;
    for (const char *p = fmt; *p != '\0'; p++) {
        if (*p != '%') {
            put_byte(*p);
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
            put_byte(' ');
        put_text(arg);
    }
}

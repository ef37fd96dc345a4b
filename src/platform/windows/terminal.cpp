// SPDX-License-Identifier: MIT
// Windows: standard output and standard error, redirected or on the
// console, and the user's language.
#include "../terminal.h"

// The system's headers alone: the stop handler of process.cpp writes this
// file's note, so nothing here may use that file's.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstring>
#include <io.h>

// Every text of the tool is Shift-JIS, whatever the system's code page;
// names are carried in UTF-8, which holds every name Windows allows.
enum { TEXT_CP = 932 };

bool plat_user_reads_japanese()
{
    return PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_JAPANESE;
}

// The length of the UTF-8 sequence that a lead byte starts; 1 for a
// byte that starts none.
static size_t utf8_length(unsigned char b)
{
    if (b >= 0xF0 && b <= 0xF4)
        return 4;
    if (b >= 0xE0)
        return b <= 0xEF ? 3 : 1;
    return b >= 0xC2 && b <= 0xDF ? 2 : 1;
}

// One character of a name in UTF-16 (one or two units); 0 if the bytes are
// none.
static int name_char(const char *s, size_t left, size_t *used, wchar_t w[2])
{
    size_t n = utf8_length(static_cast<unsigned char>(s[0]));
    *used = n <= left ? n : 1;
    if (n > left)
        return 0;
    int units = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, s, static_cast<int>(n), w, 2);
    return units > 0 ? units : 0;
}

size_t plat_name_bytes(const char *name, size_t left, char *out, size_t room, size_t *len)
{
    // Shift-JIS where it holds the character exactly, else '?': never a
    // best fit, so full-width SETUP never reads as SETUP.
    size_t done = 0;
    *len = 0;
    while (done < left && *len + 2 <= room) {
        size_t used = 1;
        wchar_t w[2];
        int units = name_char(name + done, left - done, &used, w);
        char bytes[4];
        BOOL defaulted = FALSE;
        int n = units == 0 ? 0
                           : WideCharToMultiByte(TEXT_CP, WC_NO_BEST_FIT_CHARS, w, units, bytes,
                                                 sizeof bytes, "?", &defaulted);
        wchar_t back[2];
        bool exact =
            n > 0 && n <= 2 && defaulted == FALSE &&
            MultiByteToWideChar(TEXT_CP, MB_ERR_INVALID_CHARS, bytes, n, back, 2) == units &&
            memcmp(back, w, static_cast<size_t>(units) * sizeof(wchar_t)) == 0;
        if (exact) {
            memcpy(out + *len, bytes, static_cast<size_t>(n));
            *len += static_cast<size_t>(n);
        } else {
            out[(*len)++] = '?';
        }
        done += used;
    }
    return done;
}

void plat_write_stdout(const char *buf, size_t len)
{
    // Pieces well below the size some consoles refuse in a single write.
    const size_t piece = 16384;
    while (len > 0) {
        unsigned int want = static_cast<unsigned int>(len < piece ? len : piece);
        int n = _write(1, buf, want);
        if (n <= 0)
            return;
        buf += n;
        len -= static_cast<size_t>(n);
    }
}

// The console: Shift-JIS turned into UTF-16 and written with WriteConsoleW,
// so that it reads right whatever the console's code page.
static wchar_t tty_buf[2048];
static size_t tty_len;

static bool is_console(DWORD which)
{
    HANDLE h = GetStdHandle(which);
    DWORD mode = 0;
    return h != nullptr && h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode) != 0;
}

bool plat_stdout_is_terminal()
{
    static int answer = -1;
    if (answer < 0)
        answer = is_console(STD_OUTPUT_HANDLE) ? 1 : 0;
    return answer == 1;
}

bool plat_stdout_converted()
{
    return plat_stdout_is_terminal();
}

void plat_tty_errors(bool /*errors*/)
{
    plat_tty_flush();
}

// Columns a console gives a character: two for the wide ones of East
// Asian scripts and those beyond the first plane, else one.
static int console_columns(const wchar_t *w, int units)
{
    if (units == 2)
        return 2;
    wchar_t c = w[0];
    bool wide = (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) ||
                (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
                (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
                (c >= 0xFFE0 && c <= 0xFFE6);
    return wide ? 2 : 1;
}

static void tty_queue(const wchar_t *w, int n)
{
    if (tty_len + static_cast<size_t>(n) > sizeof tty_buf / sizeof tty_buf[0])
        plat_tty_flush();
    for (int i = 0; i < n; i++)
        tty_buf[tty_len++] = w[i];
}

// The UTF-16 units held as the character's bytes, and their code point.
static void hold(TtyChar *c, const wchar_t *w, int units)
{
    memcpy(c->bytes, w, static_cast<size_t>(units) * sizeof(wchar_t));
    c->len = static_cast<size_t>(units) * sizeof(wchar_t);
    c->columns = console_columns(w, units);
    c->code = units == 2 ? 0x10000 + ((static_cast<uint32_t>(w[0]) - 0xD800) << 10) +
                               (static_cast<uint32_t>(w[1]) - 0xDC00)
                         : w[0];
}

void plat_tty_text_char(const char *ch, size_t len, TtyChar *c)
{
    wchar_t w[2];
    int n = MultiByteToWideChar(TEXT_CP, MB_ERR_INVALID_CHARS, ch, static_cast<int>(len), w, 2);
    if (n <= 0) {
        w[0] = 0xFFFD;
        n = 1;
    }
    hold(c, w, n);
}

size_t plat_tty_name_char(const char *s, size_t left, TtyChar *c)
{
    size_t used = 1;
    wchar_t w[2];
    int units = name_char(s, left, &used, w);
    if (units == 0) {
        w[0] = 0xFFFD;
        hold(c, w, 1);
        c->code = PLAT_NO_CODE;
        return used;
    }
    hold(c, w, units);
    return used;
}

void plat_tty_queue(const TtyChar *c)
{
    wchar_t w[2];
    memcpy(w, c->bytes, c->len);
    tty_queue(w, static_cast<int>(c->len / sizeof(wchar_t)));
}

const char PLAT_TTY_LINE_END[] = "\r\n";

void plat_tty_flush()
{
    HANDLE h = GetStdHandle(STD_OUTPUT_HANDLE);
    const wchar_t *p = tty_buf;
    size_t left = tty_len;
    tty_len = 0;
    while (left > 0) {
        DWORD written = 0;
        if (WriteConsoleW(h, p, static_cast<DWORD>(left), &written, nullptr) == 0 || written == 0)
            return;
        p += written;
        left -= written;
    }
}

bool plat_stderr_is_terminal()
{
    static int answer = -1;
    if (answer < 0)
        answer = is_console(STD_ERROR_HANDLE) ? 1 : 0;
    return answer == 1;
}

void plat_write_stderr(const char *buf, size_t len)
{
    HANDLE h = GetStdHandle(STD_ERROR_HANDLE);
    DWORD written = 0;
    (void)WriteFile(h, buf, static_cast<DWORD>(len), &written, nullptr);
}

int plat_stderr_columns()
{
    // Lines wrap at the width of the screen buffer.
    CONSOLE_SCREEN_BUFFER_INFO info;
    return GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &info) != 0 ? info.dwSize.X
                                                                                  : 0;
}

// Read by the console handler, on a thread of its own: the notes are whole
// before they are armed.
static wchar_t notes[2][4096];
static size_t note_len[2];
static int note_which;
static volatile LONG note_armed;
static const size_t NOTE_LOST = static_cast<size_t>(-1);

void plat_tty_note_begin(int which)
{
    note_which = which;
    note_len[which] = 0;
}

void plat_tty_note_queue(const TtyChar *c)
{
    size_t &len = note_len[note_which];
    size_t units = c->len / sizeof(wchar_t);
    if (len == NOTE_LOST)
        return;
    if (len + units > sizeof notes[0] / sizeof notes[0][0]) {
        len = NOTE_LOST;
        return;
    }
    memcpy(notes[note_which] + len, c->bytes, c->len);
    len += units;
}

void plat_tty_note_arm(bool armed)
{
    bool whole = note_len[0] != NOTE_LOST && note_len[1] != NOTE_LOST;
    InterlockedExchange(&note_armed, armed && whole ? 1 : 0);
}

void plat_tty_write_note(bool removed)
{
    if (note_armed == 0)
        return;
    const int which = removed ? 0 : 1;
    DWORD written = 0;
    (void)WriteConsoleW(GetStdHandle(STD_ERROR_HANDLE), notes[which],
                        static_cast<DWORD>(note_len[which]), &written, nullptr);
}

static DWORD reason_code;
static char reason_text[512];

void plat_take_reason(PlatReason which)
{
    reason_code = which == PLAT_EXISTS          ? ERROR_FILE_EXISTS
                  : which == PLAT_NAME_TOO_LONG ? ERROR_FILENAME_EXCED_RANGE
                                                : GetLastError();
}

const char *plat_reason_text()
{
    reason_text[0] = '\0';
    if (reason_code == 0)
        return reason_text;
    // In the user's language; the system's texts end in a period and a
    // line end, which the message puts itself.
    wchar_t wide[256];
    DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                             reason_code, 0, wide, 256, nullptr);
    while (n > 0 && (wide[n - 1] == L'\r' || wide[n - 1] == L'\n' || wide[n - 1] == L' ' ||
                     wide[n - 1] == L'.' || wide[n - 1] == 0x3002))
        n--;
    int len = n == 0 ? 0
                     : WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(n), reason_text,
                                           sizeof reason_text - 1, nullptr, nullptr);
    reason_text[len > 0 ? len : 0] = '\0';
    return reason_text;
}

bool plat_same_terminal()
{
    // A process has one console at most.
    return plat_stdout_is_terminal() && plat_stderr_is_terminal();
}

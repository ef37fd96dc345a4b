// SPDX-License-Identifier: MIT
// POSIX: standard output and standard error, redirected or on a terminal,
// and the user's language.
#include "../terminal.h"

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <iconv.h>
#include <iterator>
#include <langinfo.h>
#include <strings.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

// Set and not empty.
static const char *env_value(const char *name)
{
    const char *v = getenv(name);
    return v != nullptr && *v != '\0' ? v : nullptr;
}

static bool tty_shows_kana();

bool plat_user_reads_japanese()
{
    // As gettext chooses: LANGUAGE, a list, counts only when the messages'
    // locale is not the C one (C.UTF-8 is the C locale too).
    const char *locale = env_value("LC_ALL");
    if (locale == nullptr)
        locale = env_value("LC_MESSAGES");
    if (locale == nullptr)
        locale = env_value("LANG");
    bool c_locale = locale == nullptr || strcmp(locale, "POSIX") == 0 || strcmp(locale, "C") == 0 ||
                    strncmp(locale, "C.", 2) == 0;
    const char *language = c_locale ? nullptr : env_value("LANGUAGE");
    if (language == nullptr)
        language = locale;
    if (language == nullptr || strncmp(language, "ja", 2) != 0)
        return false;
    // Japanese that the terminal would show as '?' reads no better than
    // English does.
    return !plat_stdout_converted() || tty_shows_kana();
}

static void write_all(int fd, const char *buf, size_t len)
{
    while (len > 0) {
        ssize_t n = write(fd, buf, len);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        buf += n;
        len -= static_cast<size_t>(n);
    }
}

void plat_write_stdout(const char *buf, size_t len)
{
    write_all(STDOUT_FILENO, buf, len);
}

// The terminal: Shift-JIS converted one character at a time, so that a
// character that does not convert costs only itself; and converted once
// more to a code point (glibc's wchar_t), for the console to judge.
static iconv_t tty_cd;
static iconv_t code_cd;
static bool coding;
static bool tty_converting;
static bool tty_kana = true; // whether the terminal's encoding has Japanese
static char tty_mark[8] = "?";
static size_t tty_mark_len = 1;
static char tty_buf[4096];
static size_t tty_len;

static bool is_shift_jis(const char *codeset)
{
    static const char *const names[] = {"SHIFT_JIS",   "SHIFT-JIS", "SJIS",       "CP932",
                                        "WINDOWS-31J", "MS_KANJI",  "CSSHIFTJIS", "SHIFT_JISX0213"};
    return std::any_of(std::begin(names), std::end(names),
                       [codeset](const char *name) { return strcasecmp(codeset, name) == 0; });
}

// iconv_open's failure is the descriptor (iconv_t)-1.
static bool opened(iconv_t cd)
{
    return cd != reinterpret_cast<iconv_t>(-1); // NOLINT(performance-no-int-to-ptr)
}

// U+FFFD in the terminal's encoding, where it has one; else '?'.
static void find_mark(const char *codeset)
{
    iconv_t cd = iconv_open(codeset, "UTF-8");
    if (!opened(cd))
        return;
    char in[] = "\xEF\xBF\xBD";
    char *from = in;
    size_t left = 3;
    char out[sizeof tty_mark];
    char *to = out;
    size_t room = sizeof out;
    if (iconv(cd, &from, &left, &to, &room) != static_cast<size_t>(-1) && left == 0) {
        tty_mark_len = sizeof out - room;
        memcpy(tty_mark, out, tty_mark_len);
    }
    iconv_close(cd);
}

// The terminal's encoding, where it is not Shift-JIS; else empty.
static char tty_codeset[64];

// The locale's character type, taken for the first character that is not
// ASCII: loading it touches more memory than the rest of a small run.
static void tty_setup()
{
    static bool ready;
    if (ready)
        return;
    ready = true;
    (void)setlocale(LC_CTYPE, "");
    const char *codeset = nl_langinfo(CODESET);
    if (codeset != nullptr && !is_shift_jis(codeset) && strlen(codeset) < sizeof tty_codeset)
        strcpy(tty_codeset, codeset);
}

// The converters, opened for the first character that is not ASCII: a run
// whose texts are ASCII alone (the English ones, most names) loads none.
static void open_converters()
{
    static bool ready;
    if (ready)
        return;
    ready = true;
    tty_setup();
    code_cd = iconv_open("WCHAR_T", "CP932");
    coding = opened(code_cd);
    // A Shift-JIS terminal takes the bytes as they are; so does one whose
    // encoding no converter knows, as the best that can be done there.
    const char *codeset = tty_codeset;
    if (codeset[0] == '\0')
        return;
    tty_cd = iconv_open(codeset, "CP932");
    tty_converting = opened(tty_cd);
    if (!tty_converting)
        return;
    find_mark(codeset);
    // "あ" as a probe: an encoding without kana (ASCII, where the locale
    // named is not installed; Latin-1) shows no Japanese.
    char probe[] = "\x82\xa0";
    char *from = probe;
    size_t left = 2;
    char out[8];
    char *to = out;
    size_t room = sizeof out;
    tty_kana = iconv(tty_cd, &from, &left, &to, &room) != static_cast<size_t>(-1) && left == 0;
    (void)iconv(tty_cd, nullptr, nullptr, nullptr, nullptr);
}

static bool tty_shows_kana()
{
    open_converters();
    return tty_kana;
}

bool plat_stdout_is_terminal()
{
    static int answer = -1;
    if (answer < 0)
        answer = isatty(STDOUT_FILENO) == 1 ? 1 : 0;
    return answer == 1;
}

bool plat_stdout_converted()
{
    return true;
}

static int tty_fd = STDOUT_FILENO;

void plat_tty_errors(bool errors)
{
    plat_tty_flush();
    tty_fd = errors ? STDERR_FILENO : STDOUT_FILENO;
}

static void tty_queue(const char *bytes, size_t len)
{
    if (tty_len + len > sizeof tty_buf)
        plat_tty_flush();
    memcpy(tty_buf + tty_len, bytes, len);
    tty_len += len;
}

// The columns the terminal gives these bytes of its encoding.
static int columns_of(const char *bytes, size_t len)
{
    mbstate_t state{};
    int cols = 0;
    while (len > 0) {
        wchar_t wc = 0;
        size_t n = mbrtowc(&wc, bytes, len, &state);
        if (n == 0 || n > len)
            return cols + static_cast<int>(len);
        int w = wcwidth(wc);
        cols += w < 0 ? 1 : w;
        bytes += n;
        len -= n;
    }
    return cols;
}

// The code point of a Shift-JIS character; U+FFFD where it has none.
static uint32_t code_of(const char *ch, size_t len)
{
    auto first = static_cast<unsigned char>(ch[0]);
    if (len == 1 && first < 0x80)
        return first;
    // Without the converter nothing tells what the bytes are: none goes to
    // the terminal raw (0x9B is the 8-bit CSI there).
    open_converters();
    if (!coding)
        return PLAT_NO_CODE;
    char in[2];
    memcpy(in, ch, len);
    char *from = in;
    size_t left = len;
    wchar_t wc = 0;
    char *to = reinterpret_cast<char *>(&wc);
    size_t room = sizeof wc;
    if (iconv(code_cd, &from, &left, &to, &room) == static_cast<size_t>(-1) || left != 0) {
        (void)iconv(code_cd, nullptr, nullptr, nullptr, nullptr);
        return 0xFFFD;
    }
    return static_cast<uint32_t>(wc);
}

static void hold(TtyChar *c, const char *bytes, size_t len, int columns)
{
    c->len = len < sizeof c->bytes ? len : sizeof c->bytes;
    memcpy(c->bytes, bytes, c->len);
    c->columns = columns;
}

void plat_tty_text_char(const char *ch, size_t len, TtyChar *c)
{
    auto first = static_cast<unsigned char>(ch[0]);
    // ASCII is itself in every encoding a locale may have.
    if (len == 1 && first < 0x80) {
        c->code = first;
        hold(c, ch, 1, 1);
        return;
    }
    open_converters();
    if (!tty_converting) {
        // Bytes as they are, but a lone byte of the upper half could pair
        // up with what follows it (and without the converter, every byte
        // of the upper half is escaped: code_of).
        bool lone = len == 1 && first >= 0x80 && !(first >= 0xA1 && first <= 0xDF);
        c->code = lone ? PLAT_NO_CODE : code_of(ch, len);
        hold(c, ch, len, static_cast<int>(len));
        return;
    }
    char in[2];
    memcpy(in, ch, len);
    char *from = in;
    size_t left = len;
    char out[16];
    char *to = out;
    size_t room = sizeof out;
    size_t done = iconv(tty_cd, &from, &left, &to, &room);
    if (done == static_cast<size_t>(-1) || left != 0) {
        (void)iconv(tty_cd, nullptr, nullptr, nullptr, nullptr);
        c->code = 0xFFFD;
        hold(c, tty_mark, tty_mark_len, columns_of(tty_mark, tty_mark_len));
        return;
    }
    size_t n = sizeof out - room;
    c->code = code_of(ch, len);
    hold(c, out, n, columns_of(out, n));
}

size_t plat_tty_name_char(const char *s, size_t left, TtyChar *c)
{
    auto first = static_cast<unsigned char>(s[0]);
    if (first < 0x80) {
        c->code = first;
        hold(c, s, 1, 1);
        return 1;
    }
    // The name is already in the terminal's encoding: the locale's.
    tty_setup();
    mbstate_t state{};
    wchar_t wc = 0;
    size_t n = mbrtowc(&wc, s, left, &state);
    if (n == 0 || n > left) {
        c->code = PLAT_NO_CODE;
        hold(c, s, 1, 1);
        return 1;
    }
    // glibc's wchar_t is the code point in every locale; it decodes forms
    // past U+10FFFF too (F4 90.., F8..), which are no character.
    c->code = static_cast<uint32_t>(static_cast<int32_t>(wc));
    if (c->code > 0x10FFFF) {
        c->code = PLAT_NO_CODE;
        hold(c, s, 1, 1);
        return 1;
    }
    int w = wcwidth(wc);
    hold(c, s, n, w < 0 ? 1 : w);
    return n;
}

void plat_tty_queue(const TtyChar *c)
{
    tty_queue(c->bytes, c->len);
}

const char PLAT_TTY_LINE_END[] = "\n";

size_t plat_name_bytes(const char *name, size_t left, char *out, size_t room, size_t *len)
{
    *len = left < room ? left : room;
    memcpy(out, name, *len);
    return *len;
}

void plat_tty_flush()
{
    write_all(tty_fd, tty_buf, tty_len);
    tty_len = 0;
}

bool plat_stderr_is_terminal()
{
    static int answer = -1;
    if (answer < 0)
        answer = isatty(STDERR_FILENO) == 1 ? 1 : 0;
    return answer == 1;
}

void plat_write_stderr(const char *buf, size_t len)
{
    write_all(STDERR_FILENO, buf, len);
}

int plat_stderr_columns()
{
    winsize ws{};
    return ioctl(STDERR_FILENO, TIOCGWINSZ, &ws) == 0 ? ws.ws_col : 0;
}

// Read by the signal handler: the notes are whole before they are armed.
static char notes[2][8192];
static size_t note_len[2];
static int note_which;
static volatile sig_atomic_t note_armed;

void plat_tty_note_begin(int which)
{
    note_which = which;
    note_len[which] = 0;
}

void plat_tty_note_queue(const TtyChar *c)
{
    size_t &len = note_len[note_which];
    if (len == SIZE_MAX)
        return;
    if (len + c->len > sizeof notes[0]) {
        len = SIZE_MAX;
        return;
    }
    memcpy(notes[note_which] + len, c->bytes, c->len);
    len += c->len;
}

void plat_tty_note_arm(bool armed)
{
    note_armed = armed && note_len[0] != SIZE_MAX && note_len[1] != SIZE_MAX ? 1 : 0;
}

void plat_tty_write_note(bool removed)
{
    if (note_armed == 0)
        return;
    const int which = removed ? 0 : 1;
    const char *p = notes[which];
    size_t left = note_len[which];
    while (left > 0) {
        ssize_t n = write(STDERR_FILENO, p, left);
        if (n <= 0)
            return;
        p += n;
        left -= static_cast<size_t>(n);
    }
}

static int reason_errno;
static char reason_text[256];

void plat_take_reason(PlatReason which)
{
    reason_errno = which == PLAT_EXISTS          ? EEXIST
                   : which == PLAT_NAME_TOO_LONG ? ENAMETOOLONG
                                                 : errno;
}

const char *plat_reason_text()
{
    if (reason_errno == 0)
        return "";
    // In the terminal's character set, and in the language of the tool's
    // own texts: Japanese as the C library has it, else its own English.
    (void)plat_stdout_converted();
    if (plat_user_reads_japanese())
        (void)setlocale(LC_MESSAGES, "");
    const char *text = strerror(reason_errno);
    size_t len = strlen(text);
    if (len >= sizeof reason_text)
        len = sizeof reason_text - 1;
    memcpy(reason_text, text, len);
    while (len > 0 && (reason_text[len - 1] == '.' || reason_text[len - 1] == ' '))
        len--;
    reason_text[len] = '\0';
    return reason_text;
}

bool plat_same_terminal()
{
    struct stat out;
    struct stat err;
    return plat_stdout_is_terminal() && plat_stderr_is_terminal() &&
           fstat(STDOUT_FILENO, &out) == 0 && fstat(STDERR_FILENO, &err) == 0 &&
           out.st_rdev == err.st_rdev;
}

// SPDX-License-Identifier: MIT
// Windows implementation of the platform interface.
#ifdef _WIN32

#include "platform.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <sys/types.h>

// SetFileInformationByHandle, for removing an interrupted output.
#if !defined(_WIN32_WINNT) || _WIN32_WINNT < 0x0600
#undef _WIN32_WINNT
#define _WIN32_WINNT 0x0600
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

// The mingw-w64 start-up code reads this before main: zero hands the
// command line over as typed, so that "*.EXE" is a name, not a pattern the
// runtime expands. The runtime's own default depends on how the toolchain
// was configured; defining it here makes every build behave alike.
extern "C" {
int _dowildcard = 0;
}

// Every text of the tool is Shift-JIS, whatever the system's code page;
// names are carried in UTF-8, which holds every name Windows allows.
enum { TEXT_CP = 932 };

// The output this run created and may still have to remove: its name, the
// open handle and the file's identity. Read by the console handler, which
// runs on a thread of its own.
static wchar_t made_path[512];
static HANDLE made_handle = INVALID_HANDLE_VALUE;
static int made_fd = -1;
static BY_HANDLE_FILE_INFORMATION made_id;
static volatile LONG made_pending;
// Held while the output is created and noted, and by the handler while it
// looks: it sees either the new file's handle, or that no file was made,
// and then none will be.
static SRWLOCK made_lock = SRWLOCK_INIT;
static bool stopping;

// Deleted through the run's own handle, so by identity, not by name; the
// file goes when the process ends and its handles close.
static void delete_through(HANDLE h)
{
    FILE_DISPOSITION_INFO gone{};
    gone.DeleteFile = TRUE;
    SetFileInformationByHandle(h, FileDispositionInfo, &gone, sizeof gone);
}

static void set_pending(LONG pending)
{
    AcquireSRWLockExclusive(&made_lock);
    InterlockedExchange(&made_pending, pending);
    ReleaseSRWLockExclusive(&made_lock);
}

static void remove_made()
{
    if (made_pending == 0)
        return;
    // Only while the name still holds the file this run created: the
    // identity of what the name opens now must be that of the handle.
    HANDLE now = CreateFileW(
        made_path, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (now == INVALID_HANDLE_VALUE)
        return;
    BY_HANDLE_FILE_INFORMATION info;
    bool same = GetFileInformationByHandle(now, &info) != 0 &&
                info.dwVolumeSerialNumber == made_id.dwVolumeSerialNumber &&
                info.nFileIndexHigh == made_id.nFileIndexHigh &&
                info.nFileIndexLow == made_id.nFileIndexLow;
    CloseHandle(now);
    if (same)
        delete_through(made_handle);
}

static BOOL WINAPI on_console_event(DWORD event)
{
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT || event == CTRL_CLOSE_EVENT) {
        AcquireSRWLockExclusive(&made_lock);
        stopping = true;
        remove_made();
        ReleaseSRWLockExclusive(&made_lock);
    }
    // The next handler, the system's, ends the process as it always does
    // (STATUS_CONTROL_C_EXIT).
    return FALSE;
}

void plat_init()
{
    // The caller already writes CR LF; in text mode the runtime would turn
    // each LF into another CR LF and could stop at a 0x1A byte.
    // The runtime keeps descriptors 0..2 reserved even when the process was
    // started without standard handles, so unlike POSIX no later open can
    // take their numbers; writes to a missing stdout just fail.
    _setmode(1, _O_BINARY);
    SetConsoleCtrlHandler(on_console_event, TRUE);
}

// The runtime's own split of the wide command line, the same rules it
// applies for main (quotes, backslashes, argv[0] as typed), without
// wildcard expansion.
struct WideStartup {
    int new_mode;
};
extern "C" int __wgetmainargs(int *argc, wchar_t ***argv, wchar_t ***env, int do_wildcard,
                              WideStartup *info);

// Arguments that UTF-8 cannot carry (a lone surrogate), as the bytes the
// core got for them. Such a name is never opened: what it would open is
// some other file.
static char **lost_names;
static int lost_count;
// Without the wide command line the runtime's narrow one, best-fit mapped,
// is all there is: none of its names is opened.
static bool narrow_only;

static bool is_lost(const char *path)
{
    if (narrow_only)
        return true;
    for (int i = 0; i < lost_count; i++) {
        if (strcmp(lost_names[i], path) == 0)
            return true;
    }
    return false;
}

// The UTF-8 bytes of a wide name, and whether they give it back exactly.
static char *to_utf8(const wchar_t *wide, bool *exact)
{
    int len =
        WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide, -1, nullptr, 0, nullptr, nullptr);
    *exact = len > 0;
    if (!*exact)
        len = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    char *bytes = static_cast<char *>(calloc(len > 0 ? static_cast<size_t>(len) : 1, 1));
    if (bytes != nullptr && len > 0)
        (void)WideCharToMultiByte(CP_UTF8, 0, wide, -1, bytes, len, nullptr, nullptr);
    return bytes;
}

void plat_args(int *argc, char ***argv)
{
    int wide_argc = 0;
    wchar_t **wide_argv = nullptr;
    wchar_t **wide_env = nullptr;
    WideStartup info{0};
    narrow_only = true;
    if (__wgetmainargs(&wide_argc, &wide_argv, &wide_env, 0, &info) != 0 || wide_argv == nullptr)
        return;
    size_t count = static_cast<size_t>(wide_argc);
    char **bytes = static_cast<char **>(calloc(count + 1, sizeof(char *)));
    lost_names = static_cast<char **>(calloc(count + 1, sizeof(char *)));
    if (bytes == nullptr || lost_names == nullptr)
        return;
    for (size_t i = 0; i < count; i++) {
        bool exact = false;
        bytes[i] = to_utf8(wide_argv[i], &exact);
        if (bytes[i] == nullptr)
            return;
        if (!exact)
            lost_names[lost_count++] = bytes[i];
    }
    narrow_only = false;
    *argc = wide_argc;
    *argv = bytes;
}

const char *plat_base_name(const char *path)
{
    // UTF-8 holds no separator byte inside a character.
    const char *own = path;
    for (const char *p = path; *p != '\0'; p++) {
        if (*p == '\\' || *p == '/' || *p == ':')
            own = p + 1;
    }
    return own;
}

bool plat_user_reads_japanese()
{
    return PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_JAPANESE;
}

// The wide form of a name the core holds; false for a name that has none
// or stands for an argument UTF-8 could not carry.
static bool wide_name(const char *path, wchar_t *wide, int size)
{
    if (is_lost(path))
        return false;
    return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, wide, size) > 0;
}

// The length of the UTF-8 character that starts with this byte; 1 for a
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

void plat_exit(int code)
{
    // The whole status reaches the parent (GetExitCodeProcess, %ERRORLEVEL%),
    // not only its low byte.
    _exit(code);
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

// Keeps fd only if it names a regular file: devices (NUL, CON, COM1) and
// pipes open like files but cannot be searched or written as ones.
static int regular_only(int fd)
{
    if (fd < 0)
        return -1;
    struct _stati64 st;
    if (GetFileType(reinterpret_cast<HANDLE>(_get_osfhandle(fd))) != FILE_TYPE_DISK ||
        _fstati64(fd, &st) != 0 || (st.st_mode & _S_IFMT) != _S_IFREG) {
        _close(fd);
        return -1;
    }
    return fd;
}

static bool is_sep(wchar_t c)
{
    return c == L'\\' || c == L'/';
}

// A path into a device namespace rather than onto a file system, as the
// system reads it, a '/' counting as a backslash: "\\.\" and "\??\" always,
// "\\?\" unless a drive path ("X:\") or "UNC\" follows it. GLOBALROOT,
// the device tree's root, is only reached through one of these.
static bool device_path(const wchar_t *p)
{
    if (!is_sep(p[0]))
        return false;
    if (is_sep(p[1]) && p[2] == L'.' && is_sep(p[3]))
        return true;
    if (p[1] == L'?' && p[2] == L'?' && is_sep(p[3]))
        return true;
    if (!(is_sep(p[1]) && p[2] == L'?' && is_sep(p[3])))
        return false;
    const wchar_t *rest = p + 4;
    bool drive = iswalpha(rest[0]) != 0 && rest[1] == L':' && is_sep(rest[2]);
    bool unc = _wcsnicmp(rest, L"UNC", 3) == 0 && is_sep(rest[3]);
    return !drive && !unc;
}

int plat_open_read(const char *path)
{
    wchar_t wide[512];
    if (!wide_name(path, wide, 512))
        return -1;
    // Refused before they are opened, or even looked at, since opening a
    // device acts on it (a serial line's control lines): device paths, the
    // names the system turns into devices (COM1, CON.EXE on older systems),
    // which its full form shows, and directories. What slips through is
    // still refused on the open descriptor.
    if (device_path(wide))
        return -1;
    wchar_t full[600];
    DWORD full_len = GetFullPathNameW(wide, 600, full, nullptr);
    if (full_len == 0 || full_len >= 600 || device_path(full))
        return -1;
    DWORD attrs = GetFileAttributesW(wide);
    if (attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return -1;
    return regular_only(_wopen(wide, _O_RDONLY | _O_BINARY | _O_NOINHERIT));
}

int plat_create_new(const char *path)
{
    wchar_t wide[512];
    if (!wide_name(path, wide, 512))
        return -1;
    // CREATE_NEW fails on any existing file or directory. DELETE access lets
    // an interrupted run remove the file through its own handle, and
    // FILE_SHARE_DELETE lets others rename it meanwhile, as on POSIX.
    AcquireSRWLockExclusive(&made_lock);
    HANDLE h = INVALID_HANDLE_VALUE;
    if (!stopping)
        h = CreateFileW(wide, GENERIC_WRITE | DELETE,
                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                        FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE && GetFileInformationByHandle(h, &made_id) != 0) {
        wcscpy(made_path, wide);
        made_handle = h;
        InterlockedExchange(&made_pending, 1);
    }
    ReleaseSRWLockExclusive(&made_lock);
    if (h == INVALID_HANDLE_VALUE)
        return -1;
    int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), 0);
    if (fd < 0) {
        // Created but unusable: not left behind as an empty file.
        set_pending(0);
        delete_through(h);
        CloseHandle(h);
        return -1;
    }
    _setmode(fd, _O_BINARY);
    // A device name (NUL.ARJ on older systems) is not a file that gets
    // created: writing there would report success for nothing.
    int file_fd = regular_only(fd);
    if (file_fd < 0)
        set_pending(0);
    else
        made_fd = file_fd;
    return file_fd;
}

void plat_keep_output()
{
    set_pending(0);
}

bool plat_exists(const char *path)
{
    wchar_t wide[512];
    if (!wide_name(path, wide, 512))
        return false;
    // GetFileAttributesW answers for files and directories alike, hidden
    // and system ones included, and takes the name literally. _wstati64 is
    // not used: the classic runtime implements it with FindFirstFile, which
    // treats '*' and '?' as wildcards and fails on some existing paths
    // (a trailing separator, a drive root).
    if (GetFileAttributesW(wide) != INVALID_FILE_ATTRIBUTES)
        return true;
    // A file held open without sharing (pagefile.sys) exists all the same.
    return GetLastError() == ERROR_SHARING_VIOLATION;
}

int plat_read(int fd, void *buf, int len)
{
    int n = _read(fd, buf, static_cast<unsigned int>(len));
    return n < 0 ? -1 : n;
}

int plat_write(int fd, const void *buf, int len)
{
    int n = _write(fd, buf, static_cast<unsigned int>(len));
    return n < 0 ? -1 : n;
}

int plat_copy(int in, int out, void *buf, int len)
{
    return plat_copy_through(in, out, buf, len);
}

bool plat_seek(int fd, int64_t pos)
{
    return _lseeki64(fd, pos, SEEK_SET) >= 0;
}

int64_t plat_tell(int fd)
{
    return _telli64(fd);
}

bool plat_stamp(int fd, FileStamp *stamp)
{
    HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    LARGE_INTEGER size;
    FILETIME written;
    if (h == INVALID_HANDLE_VALUE || GetFileSizeEx(h, &size) == 0 ||
        GetFileTime(h, nullptr, nullptr, &written) == 0)
        return false;
    stamp->size = size.QuadPart;
    // 100-nanosecond ticks.
    stamp->changed_ns = static_cast<int64_t>((static_cast<uint64_t>(written.dwHighDateTime) << 32) |
                                             written.dwLowDateTime) *
                        100;
    return true;
}

bool plat_close(int fd)
{
    // Closed, the output is whole or its failure is reported: it stays, and
    // the handle the console handler would delete through is gone.
    if (fd == made_fd) {
        set_pending(0);
        made_fd = -1;
    }
    return _close(fd) == 0;
}

void *plat_alloc_zero(size_t len)
{
    return calloc(1, len);
}

void plat_free(void *p)
{
    free(p);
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

int plat_tty_put(const char *ch, size_t len)
{
    wchar_t w[2];
    int n = MultiByteToWideChar(TEXT_CP, MB_ERR_INVALID_CHARS, ch, static_cast<int>(len), w, 2);
    if (n <= 0) {
        w[0] = 0xFFFD;
        n = 1;
    } else if (n == 1 && w[0] >= 0x80 && w[0] <= 0x9F) {
        return -1;
    }
    tty_queue(w, n);
    return console_columns(w, n);
}

size_t plat_tty_name_char(const char *s, size_t left, int *cols)
{
    size_t used = 1;
    wchar_t w[2];
    int units = name_char(s, left, &used, w);
    *cols = -1;
    if (units == 0 ||
        (units == 1 && ((w[0] < 0x20 && w[0] != '\t') || (w[0] >= 0x7F && w[0] <= 0x9F))))
        return used;
    tty_queue(w, units);
    *cols = console_columns(w, units);
    return used;
}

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

bool plat_same_terminal()
{
    // A process has one console at most.
    return plat_stdout_is_terminal() && plat_stderr_is_terminal();
}

int64_t plat_clock_ms()
{
    return static_cast<int64_t>(GetTickCount64());
}

#endif

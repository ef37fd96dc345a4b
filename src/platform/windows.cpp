// SPDX-License-Identifier: MIT
// Windows implementation of the platform interface.
#ifdef _WIN32

#include "platform.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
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

// Every text of the tool is Shift-JIS, whatever the system's code page.
enum { NAME_CP = 932 };

// The output this run created and may still have to remove: its name, the
// open handle and the file's identity. Read by the console handler, which
// runs on a thread of its own.
static wchar_t made_path[512];
static HANDLE made_handle = INVALID_HANDLE_VALUE;
static int made_fd = -1;
static BY_HANDLE_FILE_INFORMATION made_id;
static volatile LONG made_pending;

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
    if (!same)
        return;
    // Deleted through the run's own handle, so by identity, not by name;
    // the file goes when the process ends and its handles close.
    FILE_DISPOSITION_INFO gone{};
    gone.DeleteFile = TRUE;
    SetFileInformationByHandle(made_handle, FileDispositionInfo, &gone, sizeof gone);
}

static BOOL WINAPI on_console_event(DWORD event)
{
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT || event == CTRL_CLOSE_EVENT)
        remove_made();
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

// Arguments that Shift-JIS cannot hold exactly, as the bytes the core got
// for them ('?' where a character was lost). Such a name is never opened:
// what it would open is some other file.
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

// The Shift-JIS bytes of a wide name, and whether they give it back
// exactly. No best-fit mapping: full-width SETUP must not become SETUP.
static char *to_name_cp(const wchar_t *wide, bool *exact)
{
    // '?' for a character that has no Shift-JIS form: no Windows name
    // holds one, and the message shows where it stood.
    const char *lost = "?";
    BOOL defaulted = FALSE;
    int len =
        WideCharToMultiByte(NAME_CP, WC_NO_BEST_FIT_CHARS, wide, -1, nullptr, 0, lost, &defaulted);
    char *bytes = static_cast<char *>(calloc(len > 0 ? static_cast<size_t>(len) : 1, 1));
    if (bytes == nullptr)
        return nullptr;
    *exact = len > 0 &&
             WideCharToMultiByte(NAME_CP, WC_NO_BEST_FIT_CHARS, wide, -1, bytes, len, lost,
                                 &defaulted) == len &&
             defaulted == FALSE;
    if (*exact) {
        int back = MultiByteToWideChar(NAME_CP, MB_ERR_INVALID_CHARS, bytes, -1, nullptr, 0);
        wchar_t *again = static_cast<wchar_t *>(
            calloc(back > 0 ? static_cast<size_t>(back) : 1, sizeof(wchar_t)));
        *exact =
            again != nullptr && back > 0 &&
            MultiByteToWideChar(NAME_CP, MB_ERR_INVALID_CHARS, bytes, -1, again, back) == back &&
            wcscmp(again, wide) == 0;
        free(again);
    }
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
        bytes[i] = to_name_cp(wide_argv[i], &exact);
        if (bytes[i] == nullptr)
            return;
        if (!exact)
            lost_names[lost_count++] = bytes[i];
    }
    narrow_only = false;
    *argc = wide_argc;
    *argv = bytes;
}

// The wide form of a name the core holds; false for a name that has none
// or stands for an argument Shift-JIS could not hold.
static bool wide_name(const char *path, wchar_t *wide, int size)
{
    if (is_lost(path))
        return false;
    return MultiByteToWideChar(NAME_CP, MB_ERR_INVALID_CHARS, path, -1, wide, size) > 0;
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
    if (_fstati64(fd, &st) != 0 || (st.st_mode & _S_IFMT) != _S_IFREG) {
        _close(fd);
        return -1;
    }
    return fd;
}

int plat_open_read(const char *path)
{
    wchar_t wide[512];
    if (!wide_name(path, wide, 512))
        return -1;
    // Refused before they are opened, since opening a device acts on it (a
    // serial line's control lines): directories, and the names the system
    // turns into devices (COM1, CON.EXE on older systems, \\.\ paths),
    // which its full form shows. What slips through is still refused on
    // the open descriptor.
    DWORD attrs = GetFileAttributesW(wide);
    if (attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return -1;
    wchar_t full[600];
    DWORD full_len = GetFullPathNameW(wide, 600, full, nullptr);
    if (full_len > 0 && full_len < 600 && wcsncmp(full, L"\\\\.\\", 4) == 0)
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
    HANDLE h = CreateFileW(wide, GENERIC_WRITE | DELETE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return -1;
    int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), 0);
    if (fd < 0) {
        CloseHandle(h);
        return -1;
    }
    _setmode(fd, _O_BINARY);
    // A device name (NUL.ARJ on older systems) is not a file that gets
    // created: writing there would report success for nothing.
    fd = regular_only(fd);
    if (fd >= 0 && GetFileInformationByHandle(h, &made_id) != 0) {
        wcscpy(made_path, wide);
        made_handle = h;
        made_fd = fd;
        InterlockedExchange(&made_pending, 1);
    }
    return fd;
}

void plat_keep_output()
{
    InterlockedExchange(&made_pending, 0);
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

int64_t plat_file_size(int fd)
{
    return _filelengthi64(fd);
}

int64_t plat_block_size(int /*fd*/)
{
    return 4096;
}

// Sparse files are read as zeros, as they are.
int plat_find_hole(int /*fd*/, int64_t /*pos*/, int64_t * /*start*/, int64_t * /*end*/)
{
    return 0;
}

bool plat_close(int fd)
{
    // Closed, the output is whole or its failure is reported: it stays, and
    // the handle the console handler would delete through is gone.
    if (fd == made_fd) {
        InterlockedExchange(&made_pending, 0);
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

bool plat_tty_put(const char *ch, size_t len)
{
    wchar_t w[2];
    int n = MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, ch, static_cast<int>(len), w, 2);
    if (n <= 0) {
        w[0] = 0xFFFD;
        n = 1;
    } else if (n == 1 && w[0] >= 0x80 && w[0] <= 0x9F) {
        return false;
    }
    if (tty_len + static_cast<size_t>(n) > sizeof tty_buf / sizeof tty_buf[0])
        plat_tty_flush();
    for (int i = 0; i < n; i++)
        tty_buf[tty_len++] = w[i];
    return true;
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

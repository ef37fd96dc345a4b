// Windows implementation of the platform interface.
#ifdef _WIN32

#include "platform.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <sys/types.h>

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

void plat_init()
{
    // The caller already writes CR LF; in text mode the runtime would turn
    // each LF into another CR LF and could stop at a 0x1A byte.
    // The runtime keeps descriptors 0..2 reserved even when the process was
    // started without standard handles, so unlike POSIX no later open can
    // take their numbers; writes to a missing stdout just fail.
    _setmode(1, _O_BINARY);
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
    // A directory cannot be opened this way at all.
    return regular_only(_open(path, _O_RDONLY | _O_BINARY | _O_NOINHERIT));
}

int plat_create_new(const char *path)
{
    // _O_EXCL maps to CREATE_NEW, which fails on any existing file or
    // directory. A device name (NUL.ARJ on older systems) is not a file
    // that gets created: writing there would report success for nothing.
    return regular_only(_open(path, _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                              _S_IREAD | _S_IWRITE));
}

bool plat_exists(const char *path)
{
    // GetFileAttributesA answers for files and directories alike, hidden
    // and system ones included, and takes the name literally. _stati64 is
    // not used: the classic runtime implements it with FindFirstFile, which
    // treats '*' and '?' as wildcards and fails on some existing paths
    // (a trailing separator, a drive root).
    if (GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES)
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

void plat_close(int fd)
{
    _close(fd);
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

int64_t plat_clock_ms()
{
    return static_cast<int64_t>(GetTickCount64());
}

#endif

// SPDX-License-Identifier: MIT
// Windows: the process: the console handler, the wide command line, the
// exit, memory, the clock, and the removal of an interrupted output.
#include "../process.h"
#include "win.h"

#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <fcntl.h>
#include <io.h>

// The mingw-w64 start-up code reads this before main: zero hands the
// command line over as typed, so that "*.EXE" is a name, not a pattern the
// runtime expands. The runtime's own default depends on how the toolchain
// was configured; defining it here makes every build behave alike.
extern "C" {
int _dowildcard = 0;
}

// The output this run created and may still have to remove: its name, the
// open handle and the file's identity. Read by the console handler, which
// runs on a thread of its own.
static wchar_t made_path[32768]; // the longest name the wide calls take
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
// file goes when the process ends and its handles close, however it ends.
static bool delete_through(HANDLE h, bool deleted)
{
    FILE_DISPOSITION_INFO gone{};
    gone.DeleteFile = deleted ? TRUE : FALSE;
    return SetFileInformationByHandle(h, FileDispositionInfo, &gone, sizeof gone) != 0;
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
        (void)delete_through(made_handle, true);
}

void console_stop()
{
    AcquireSRWLockExclusive(&made_lock);
    stopping = true;
    remove_made();
    ReleaseSRWLockExclusive(&made_lock);
}

BOOL WINAPI on_console_event(DWORD event)
{
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT)
        return FALSE;
    console_stop();
    // Ended here, as the system's own handler ends an interrupted program,
    // with the status that says so; the lock stays held, so no output is
    // made or kept meanwhile. The output goes as the handles close.
    AcquireSRWLockExclusive(&made_lock);
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(STATUS_CONTROL_C_EXIT));
    return TRUE;
}

HANDLE output_create(const wchar_t *path)
{
    // CREATE_NEW fails on any existing file or directory. DELETE access lets
    // an interrupted run remove the file through its own handle, and
    // FILE_SHARE_DELETE lets others rename it meanwhile, as on POSIX.
    AcquireSRWLockExclusive(&made_lock);
    HANDLE h = INVALID_HANDLE_VALUE;
    if (!stopping)
        h = CreateFileW(path, GENERIC_WRITE | DELETE,
                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                        FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE && GetFileInformationByHandle(h, &made_id) != 0) {
        wcscpy(made_path, path);
        made_handle = h;
        InterlockedExchange(&made_pending, 1);
        // Gone with the process until it is kept, also when the process is
        // killed or crashes; the removal by name stays for a file system
        // that refuses the mark.
        (void)delete_through(h, true);
    }
    ReleaseSRWLockExclusive(&made_lock);
    return h;
}

void output_descriptor(int fd)
{
    made_fd = fd;
}

void output_dropped(HANDLE h, bool remove)
{
    set_pending(0);
    (void)delete_through(h, remove);
}

bool output_kept(int fd)
{
    AcquireSRWLockExclusive(&made_lock);
    bool kept = true;
    if (fd == made_fd && made_pending != 0) {
        kept = delete_through(made_handle, false);
        InterlockedExchange(&made_pending, 0);
    }
    ReleaseSRWLockExclusive(&made_lock);
    return kept;
}

void output_closing(int fd)
{
    // Closed, the output is whole or its failure is reported: it stays, and
    // the handle the console handler would delete through is gone.
    if (fd == made_fd) {
        set_pending(0);
        made_fd = -1;
    }
}

void plat_keep_output()
{
    (void)output_kept(made_fd);
    set_pending(0);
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
// wildcard expansion. The name is the runtime's, reserved as it is.
struct WideStartup {
    int new_mode;
};
extern "C" int __wgetmainargs( // NOLINT(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)
    int *argc, wchar_t ***argv, wchar_t ***env, int do_wildcard, WideStartup *info);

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

// The wide arguments, as the files' processes get them again, and whether
// this process is one of those: started with the mark before its one
// argument, which no file name can be (Windows names hold no '<').
static wchar_t **wide_args;
static bool apart;
static const wchar_t APART_MARK[] = L"<apart>";

void plat_args(int *argc, char ***argv)
{
    int wide_argc = 0;
    wchar_t **wide_argv = nullptr;
    wchar_t **wide_env = nullptr;
    WideStartup info{0};
    narrow_only = true;
    if (__wgetmainargs(&wide_argc, &wide_argv, &wide_env, 0, &info) != 0 || wide_argv == nullptr)
        return;
    if (wide_argc == 3 && wcscmp(wide_argv[1], APART_MARK) == 0) {
        apart = true;
        wide_argv[1] = wide_argv[2];
        wide_argv[2] = nullptr;
        wide_argc = 2;
    }
    wide_args = wide_argv;
    size_t count = static_cast<size_t>(wide_argc);
    char **bytes = static_cast<char **>(calloc(count + 1, sizeof(char *)));
    lost_names = static_cast<char **>(calloc(count + 1, sizeof(char *)));
    for (size_t i = 0; bytes != nullptr && lost_names != nullptr && i < count; i++) {
        bool exact = false;
        bytes[i] = to_utf8(wide_argv[i], &exact);
        if (bytes[i] == nullptr) {
            // Out of memory at the start: no wide name is kept, and the
            // narrow ones are never opened.
            for (size_t made = 0; made < i; made++)
                free(bytes[made]);
            free(bytes);
            bytes = nullptr;
        } else if (!exact) {
            lost_names[lost_count++] = bytes[i];
        }
    }
    if (bytes == nullptr || lost_names == nullptr) {
        free(bytes);
        free(lost_names);
        lost_names = nullptr;
        lost_count = 0;
        return;
    }
    narrow_only = false;
    *argc = wide_argc;
    *argv = bytes;
}

// The wide form of a name the core holds; false for a name that has none
// or stands for an argument UTF-8 could not carry.
bool wide_name(const char *path, wchar_t *wide, int size)
{
    if (is_lost(path))
        return false;
    return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, wide, size) > 0;
}

// A command line of up to the system's 32767 characters, built in place.
static wchar_t command[32768];
static size_t command_len;
static wchar_t self[32768];

static bool put_command(wchar_t c, size_t n = 1)
{
    if (command_len + n >= sizeof command / sizeof command[0])
        return false;
    for (; n > 0; n--)
        command[command_len++] = c;
    return true;
}

// An argument as the runtime's split reads it back: in quotes, with each
// quote and the backslashes before a quote or the end doubled and escaped.
static bool put_quoted(const wchar_t *arg)
{
    bool fits = put_command(L'"');
    for (const wchar_t *p = arg; fits; p++) {
        size_t slashes = 0;
        while (*p == L'\\') {
            slashes++;
            p++;
        }
        if (*p == L'\0')
            return put_command(L'\\', slashes * 2) && put_command(L'"');
        if (*p == L'"')
            fits = put_command(L'\\', slashes * 2 + 1) && put_command(L'"');
        else
            fits = put_command(L'\\', slashes) && put_command(*p);
    }
    return false;
}

bool plat_run_apart(int index, char ** /*argv*/, void (* /*handle*/)(char *arg), int *status)
{
    if (wide_args == nullptr)
        return false;
    DWORD self_len = GetModuleFileNameW(nullptr, self, sizeof self / sizeof self[0]);
    if (self_len == 0 || self_len >= sizeof self / sizeof self[0])
        return false;
    // argv[0] as it was typed, so that the usage line names the program
    // alike; the runtime takes it up to the next quote, unescaped.
    command_len = 0;
    bool fits = put_command(L'"');
    for (const wchar_t *p = wide_args[0]; fits && *p != L'\0'; p++)
        fits = put_command(*p);
    fits = fits && put_command(L'"') && put_command(L' ');
    for (const wchar_t *p = APART_MARK; fits && *p != L'\0'; p++)
        fits = put_command(*p);
    fits = fits && put_command(L' ') && put_quoted(wide_args[index]);
    if (!fits)
        return false;
    command[command_len] = L'\0';

    // The standard handles go to the file's process as they are.
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    const HANDLE standard[] = {si.hStdInput, si.hStdOutput, si.hStdError};
    for (HANDLE h : standard) {
        if (h != nullptr && h != INVALID_HANDLE_VALUE)
            (void)SetHandleInformation(h, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    }
    PROCESS_INFORMATION pi{};
    if (CreateProcessW(self, command, nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi) == 0)
        return false;
    CloseHandle(pi.hThread);
    DWORD code = 0;
    bool ended = WaitForSingleObject(pi.hProcess, INFINITE) == WAIT_OBJECT_0 &&
                 GetExitCodeProcess(pi.hProcess, &code) != 0;
    CloseHandle(pi.hProcess);
    // The whole code, as %ERRORLEVEL% holds it (STATUS_CONTROL_C_EXIT too).
    *status = static_cast<int>(code);
    return ended;
}

bool plat_started_apart()
{
    return apart;
}

const char *plat_help_switch()
{
    return "/?";
}

void plat_exit(int code)
{
    // The whole status reaches the parent (GetExitCodeProcess, %ERRORLEVEL%),
    // not only its low byte.
    _exit(code);
}

int64_t plat_clock_ms()
{
    return static_cast<int64_t>(GetTickCount64());
}

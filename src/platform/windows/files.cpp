// SPDX-License-Identifier: MIT
// Windows: files by descriptor, opened by their wide names: the input only
// where it is a disk file reached through no device path, the output only
// where nothing is; reads, writes, positions.
#include "../files.h"
#include "win.h"

#include <cstdio>
#include <cwctype>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <sys/types.h>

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

// The system's handle of a descriptor, which the runtime hands over as an
// integer (INVALID_HANDLE_VALUE's where there is none).
static HANDLE os_handle(int fd)
{
    return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); // NOLINT(performance-no-int-to-ptr)
}

// Keeps fd only if it names a regular file: devices (NUL, CON, COM1) and
// pipes open like files but cannot be searched or written as ones.
static int regular_only(int fd)
{
    if (fd < 0)
        return -1;
    struct _stati64 st;
    if (GetFileType(os_handle(fd)) != FILE_TYPE_DISK || _fstati64(fd, &st) != 0 ||
        (st.st_mode & _S_IFMT) != _S_IFREG) {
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

// A name in the forms the system works with: as given, wide; its full
// path; and, for a long one, that in the \\?\ form. Static, so that only
// the pages a name fills are ever touched.
enum { WIDE_SIZE = 32768 };
static wchar_t given[WIDE_SIZE];
static wchar_t full[WIDE_SIZE];
static wchar_t verbatim[WIDE_SIZE];

// The wide form, in given; its full path, in full. A name without a wide
// form or too long for the system fails as the system fails such a name.
static bool given_name(const char *path)
{
    if (wide_name(path, given, WIDE_SIZE))
        return true;
    if (GetLastError() == ERROR_INSUFFICIENT_BUFFER)
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return false;
}

static bool full_name()
{
    DWORD len = GetFullPathNameW(given, WIDE_SIZE, full, nullptr);
    if (len >= WIDE_SIZE)
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return len != 0 && len < WIDE_SIZE;
}

// The name the file calls get: as given where its full path is shorter
// than MAX_PATH, the old limit that the calls apply to plain paths (so
// that such a name is taken just as the system always took it); else the
// full path in the \\?\ form (\\?\UNC\ for a share), which they take
// up to 32767 characters. Null where that does not fit.
static const wchar_t *call_name()
{
    size_t len = wcslen(full);
    if (len < MAX_PATH || wcsncmp(full, L"\\\\?\\", 4) == 0)
        return len < MAX_PATH ? given : full;
    bool share = is_sep(full[0]) && is_sep(full[1]);
    const wchar_t *prefix = share ? L"\\\\?\\UNC" : L"\\\\?\\";
    const wchar_t *rest = share ? full + 1 : full;
    if (wcslen(prefix) + wcslen(rest) >= WIDE_SIZE) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return nullptr;
    }
    wcscpy(verbatim, prefix);
    wcscat(verbatim, rest);
    return verbatim;
}

int plat_open_read(const char *path)
{
    // Refused before they are opened, or even looked at, since opening a
    // device acts on it (a serial line's control lines): device paths, the
    // names the system turns into devices (COM1, CON.EXE on older systems),
    // which its full form shows, and directories. What slips through is
    // still refused on the open descriptor.
    if (!given_name(path) || device_path(given) || !full_name() || device_path(full))
        return -1;
    const wchar_t *name = call_name();
    if (name == nullptr)
        return -1;
    DWORD attrs = GetFileAttributesW(name);
    if (attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return -1;
    // _O_SEQUENTIAL opens with FILE_FLAG_SEQUENTIAL_SCAN: the system reads
    // further ahead.
    return regular_only(_wopen(name, _O_RDONLY | _O_BINARY | _O_NOINHERIT | _O_SEQUENTIAL));
}

int plat_create_new(const char *path)
{
    const wchar_t *wide = given_name(path) && full_name() ? call_name() : nullptr;
    if (wide == nullptr)
        return -1;
    HANDLE h = output_create(wide);
    if (h == INVALID_HANDLE_VALUE)
        return -1;
    int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), 0);
    if (fd < 0) {
        // Created but unusable: not left behind as an empty file.
        output_dropped(h, true);
        CloseHandle(h);
        return -1;
    }
    _setmode(fd, _O_BINARY);
    // A device name (NUL.ARJ on older systems) is not a file that gets
    // created: writing there would report success for nothing.
    int file_fd = regular_only(fd);
    if (file_fd < 0)
        output_dropped(h, false);
    else
        output_descriptor(file_fd);
    return file_fd;
}

int plat_name_output(int fd)
{
    // The name it had all along; the mark that would delete it goes.
    return output_kept(fd) ? 1 : -1;
}

bool plat_output_in_place(int fd, const char *path)
{
    const wchar_t *wide = given_name(path) && full_name() ? call_name() : nullptr;
    if (wide == nullptr)
        return false;
    HANDLE own = os_handle(fd);
    HANDLE named = CreateFileW(
        wide, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (own == INVALID_HANDLE_VALUE || named == INVALID_HANDLE_VALUE)
        return false;
    BY_HANDLE_FILE_INFORMATION a;
    BY_HANDLE_FILE_INFORMATION b;
    bool same =
        GetFileInformationByHandle(own, &a) != 0 && GetFileInformationByHandle(named, &b) != 0 &&
        a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
        a.nFileIndexLow == b.nFileIndexLow && a.nNumberOfLinks > 0;
    CloseHandle(named);
    return same;
}

bool plat_exists(const char *path)
{
    const wchar_t *wide = given_name(path) && full_name() ? call_name() : nullptr;
    if (wide == nullptr)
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

bool plat_seek(int fd, int64_t pos)
{
    return _lseeki64(fd, pos, SEEK_SET) >= 0;
}

int64_t plat_tell(int fd)
{
    return _telli64(fd);
}

static int64_t ticks_ns(int64_t ticks)
{
    // 100-nanosecond ticks.
    return ticks * 100;
}

bool plat_stamp(int fd, FileStamp *stamp)
{
    HANDLE h = os_handle(fd);
    BY_HANDLE_FILE_INFORMATION id;
    FILE_BASIC_INFO times;
    LARGE_INTEGER size;
    // The change time is the basic information's only: a write, a rename
    // and an attribute change move it, and no program can set it back.
    if (h == INVALID_HANDLE_VALUE || GetFileInformationByHandle(h, &id) == 0 ||
        GetFileInformationByHandleEx(h, FileBasicInfo, &times, sizeof times) == 0 ||
        GetFileSizeEx(h, &size) == 0)
        return false;
    stamp->device = id.dwVolumeSerialNumber;
    stamp->file = static_cast<uint64_t>(id.nFileIndexHigh) << 32 | id.nFileIndexLow;
    stamp->size = size.QuadPart;
    stamp->modified_ns = ticks_ns(times.LastWriteTime.QuadPart);
    stamp->changed_ns = ticks_ns(times.ChangeTime.QuadPart);
    return true;
}

int64_t plat_file_size(int fd)
{
    return _filelengthi64(fd);
}

int64_t plat_block_size(int /*fd*/)
{
    return 4096;
}

void plat_will_read_through(int /*fd*/) {}

// Sparse files are read as zeros, as they are.
int plat_find_hole(int /*fd*/, int64_t /*pos*/, int64_t * /*start*/, int64_t * /*end*/)
{
    return 0;
}

bool plat_close(int fd)
{
    output_closing(fd);
    return _close(fd) == 0;
}

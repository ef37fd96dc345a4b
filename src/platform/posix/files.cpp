// SPDX-License-Identifier: MIT
// POSIX: files by descriptor: the input opened only where it is a regular
// file, the output created only where nothing is, reads, writes, positions.
#include "../files.h"
#include "../terminal.h"
#include "copy_calls.h"
#include "stops.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

const char *plat_base_name(const char *path)
{
    const char *slash = strrchr(path, '/');
    return slash != nullptr ? slash + 1 : path;
}

// Closes fd, if one is given, and fails: with the system's reason where
// the look failed, else the reason the message gives for what is no
// regular file (a directory, or what cannot be read by position).
static int not_regular(int fd, bool looked, const struct stat &st)
{
    int why = !looked ? errno : S_ISDIR(st.st_mode) ? EISDIR : ESPIPE;
    if (fd >= 0)
        close(fd);
    errno = why;
    return -1;
}

// Today's way where the system has no O_PATH or no /proc: refused before
// the open when the name is no regular file, and checked again on the open
// file, since the name may be swapped between the two looks. Non-blocking,
// so that a FIFO swapped in without a writer cannot hang the open; one with
// a writer is woken all the same, which only the way below prevents.
static int open_checked_twice(const char *path)
{
    struct stat st;
    if (stat(path, &st) != 0)
        return -1;
    if (!S_ISREG(st.st_mode))
        return not_regular(-1, true, st);
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    bool looked = fstat(fd, &st) == 0;
    if (!looked || !S_ISREG(st.st_mode))
        return not_regular(fd, looked, st);
    int flags = fcntl(fd, F_GETFL);
    if (flags >= 0)
        fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

#if defined(O_PATH)
// "/proc/self/fd/" and the descriptor, written out by hand: printf's code
// is pages that nothing else of a redirected run needs.
static void proc_fd_path(char *out, int fd)
{
    static const char DIR[] = "/proc/self/fd/";
    memcpy(out, DIR, sizeof DIR - 1);
    out += sizeof DIR - 1;
    char digits[12];
    int n = 0;
    auto v = static_cast<unsigned>(fd);
    do {
        digits[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0);
    while (n > 0)
        *out++ = digits[--n];
    *out = '\0';
}
#endif

int plat_open_read(const char *path)
{
    // Only a regular file can be searched and copied by position. Anything
    // else is refused before it is opened for reading: that open acts on a
    // device (a terminal allocated, a tape rewound, a writer woken on a
    // FIFO).
#if defined(O_PATH)
    // The name is looked up once, into a descriptor that opens nothing;
    // the file it holds is checked, and only that very file is opened for
    // reading, through /proc, so no rename in between can swap it.
    int held = open(path, O_PATH | O_CLOEXEC);
    if (held < 0)
        return errno == EINVAL ? open_checked_twice(path) : -1;
    struct stat st;
    bool looked = fstat(held, &st) == 0;
    if (!looked || !S_ISREG(st.st_mode))
        return not_regular(held, looked, st);
    char again[32];
    proc_fd_path(again, held);
    int fd = open(again, O_RDONLY | O_NOCTTY | O_CLOEXEC);
    bool no_proc = fd < 0 && errno == ENOENT;
    struct stat opened;
    if (fd >= 0 && (fstat(fd, &opened) != 0 || opened.st_dev != st.st_dev ||
                    opened.st_ino != st.st_ino || !S_ISREG(opened.st_mode))) {
        close(fd);
        fd = -1;
    }
    close(held);
    return no_proc ? open_checked_twice(path) : fd;
#else
    return open_checked_twice(path);
#endif
}

// The output made without a name, and the name it is to get; unnamed_fd
// -1 once it has it or was dropped.
static int unnamed_fd = -1;
static char unnamed_path[512];

// The folder part of path, "." for a name without one.
static bool folder_of(const char *path, char *dir, size_t size)
{
    const char *own = plat_base_name(path);
    size_t len = static_cast<size_t>(own - path);
    if (len >= size)
        return false;
    if (len == 0) {
        strcpy(dir, ".");
        return true;
    }
    memcpy(dir, path, len);
    dir[len] = '\0';
    return true;
}

#if defined(__linux__) && defined(O_TMPFILE)
// In the name's folder, so that the link at the end stays on its file
// system; -1 where the file system has no such files (FUSE, network file
// systems, older kernels) or they could not be named through /proc.
static int create_unnamed(const char *path)
{
    char dir[sizeof unnamed_path];
    if (strlen(path) >= sizeof unnamed_path || !folder_of(path, dir, sizeof dir))
        return -1;
    // A name the folder cannot hold is refused at once, as by the creation
    // under it, not after the copy.
    long most = pathconf(dir, _PC_NAME_MAX);
    if (most > 0 && strlen(plat_base_name(path)) > static_cast<size_t>(most))
        return -1;
    int fd = copy_open_unnamed(dir);
    if (fd < 0)
        return -1;
    char self[32];
    proc_fd_path(self, fd);
    struct stat st;
    if (stat(self, &st) != 0) {
        close(fd);
        return -1;
    }
    strcpy(unnamed_path, path);
    unnamed_fd = fd;
    return fd;
}
#endif

// Under its name at once, as where nothing better is to be had; a stop
// signal then removes it (process.cpp).
static int create_named(const char *path)
{
    // Blocked, so that no stop signal falls between the creation and the
    // note of what to remove.
    sigset_t old;
    stops_block(&old);
    // The folder, held, so that the removal finds the name in it even
    // after the folder's own path changed.
    char dir_path[sizeof unnamed_path];
#if defined(O_PATH)
    const int dir_flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
    const int dir_flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif
    int dir = folder_of(path, dir_path, sizeof dir_path) ? open(dir_path, dir_flags) : -1;
    // O_EXCL also refuses a symlink under the name, dangling or not.
    int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666);
    struct stat st;
    if (fd >= 0 && fstat(fd, &st) == 0)
        stops_note_output(path, dir, st.st_dev, st.st_ino);
    else if (dir >= 0)
        close(dir);
    stops_restore(&old);
    return fd;
}

int plat_create_new(const char *path)
{
#if defined(__linux__) && defined(O_TMPFILE)
    // Refused as the creation under the name refuses it, so that the
    // output is never one that cannot be named.
    struct stat st;
    if (lstat(path, &st) == 0) {
        errno = EEXIST;
        return -1;
    }
    int fd = create_unnamed(path);
    if (fd >= 0) {
        // An output without a name goes with the process: a stop signal
        // is caught only for the line that a terminal shows of it.
        if (plat_stderr_is_terminal())
            stops_catch();
        return fd;
    }
#endif
    stops_catch();
    return create_named(path);
}

int plat_name_output(int fd)
{
    if (fd != unnamed_fd)
        return 1;
#if defined(O_PATH)
    char self[32];
    proc_fd_path(self, fd);
    int linked = copy_link(self, unnamed_path);
    if (linked != 0 && errno == EEXIST) {
        unnamed_fd = -1;
        return 0;
    }
    if (linked != 0)
        return -1;
#endif
    unnamed_fd = -1;
    return 1;
}

void files_name_kept_output()
{
    if (unnamed_fd >= 0)
        (void)plat_name_output(unnamed_fd);
}

bool plat_output_in_place(int fd, const char *path)
{
    struct stat named;
    struct stat open_file;
    return lstat(path, &named) == 0 && fstat(fd, &open_file) == 0 && S_ISREG(named.st_mode) &&
           named.st_dev == open_file.st_dev && named.st_ino == open_file.st_ino &&
           open_file.st_nlink > 0;
}

bool plat_exists(const char *path)
{
    struct stat st;
    return lstat(path, &st) == 0;
}

int plat_read(int fd, void *buf, int len)
{
    ssize_t n;
    do
        n = read(fd, buf, static_cast<size_t>(len));
    while (n < 0 && errno == EINTR);
    return n < 0 ? -1 : static_cast<int>(n);
}

int plat_write(int fd, const void *buf, int len)
{
    // A short write is followed by one for the rest, which either goes on
    // or tells why not (a full disk, the file-size limit).
    const char *p = static_cast<const char *>(buf);
    int done = 0;
    while (done < len) {
        ssize_t n = write(fd, p + done, static_cast<size_t>(len - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return -1;
        done += static_cast<int>(n);
    }
    return done;
}

bool plat_seek(int fd, int64_t pos)
{
    return lseek(fd, static_cast<off_t>(pos), SEEK_SET) >= 0;
}

int64_t plat_tell(int fd)
{
    return lseek(fd, 0, SEEK_CUR);
}

bool plat_stamp(int fd, FileStamp *stamp)
{
    struct stat st;
    if (fstat(fd, &st) != 0)
        return false;
    stamp->device = static_cast<uint64_t>(st.st_dev);
    stamp->file = static_cast<uint64_t>(st.st_ino);
    stamp->size = static_cast<int64_t>(st.st_size);
    stamp->modified_ns = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    stamp->changed_ns = static_cast<int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return true;
}

int64_t plat_file_size(int fd)
{
    struct stat st;
    return fstat(fd, &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
}

int64_t plat_block_size(int fd)
{
    struct stat st;
    return fstat(fd, &st) == 0 && st.st_blksize > 4096 ? static_cast<int64_t>(st.st_blksize) : 4096;
}

void plat_will_read_through(int fd)
{
    (void)posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
}

int plat_find_hole(int fd, int64_t pos, int64_t *start, int64_t *end)
{
#if defined(SEEK_HOLE) && defined(SEEK_DATA)
    int64_t size = plat_file_size(fd);
    off_t here = lseek(fd, 0, SEEK_CUR);
    if (size < 0 || here < 0 || pos >= size)
        return 0;
    // Every file ends in a hole of no length, at its size.
    off_t hole = lseek(fd, static_cast<off_t>(pos), SEEK_HOLE);
    off_t data = hole >= 0 && hole < size ? lseek(fd, hole, SEEK_DATA) : -1;
    // No data after the hole (ENXIO): it runs to the end.
    if (hole >= 0 && hole < size && data < 0 && errno == ENXIO)
        data = static_cast<off_t>(size);
    bool found = hole >= 0 && hole < size && data > hole;
    if (lseek(fd, here, SEEK_SET) != here)
        return -1;
    if (!found)
        return 0;
    *start = hole;
    *end = data;
    return 1;
#else
    (void)fd;
    (void)pos;
    (void)start;
    (void)end;
    return 0;
#endif
}

bool plat_close(int fd)
{
    return close(fd) == 0;
}

// SPDX-License-Identifier: MIT
// Files, to the operating system: the input, the output, and names.
#ifndef SFXTAIL_PLATFORM_FILES_H
#define SFXTAIL_PLATFORM_FILES_H

#include <cstdint>

// Room for the longest name the system's file calls take, as the core
// carries it, its NUL included: PATH_MAX on POSIX; on Windows the wide
// calls' 32767 UTF-16 units (in the \\?\ form), each at most three bytes
// of UTF-8. Past it the system takes no name.
#ifdef _WIN32
enum { PLAT_PATH_SIZE = 32767 * 3 + 1 };
#else
#include <climits>
enum { PLAT_PATH_SIZE = PATH_MAX };
#endif

// Where the file's own name starts in a path: after the last '/' (on
// Windows also '\\' or a drive's ':').
const char *plat_base_name(const char *path);

// Descriptors are -1 on failure. The input must be a regular file;
// anything else cannot be opened (and is not even opened where the system
// can tell beforehand). Creation never replaces any object.
int plat_open_read(const char *path);
// The file created is this run's output. Where the system can, it has no
// name until plat_name_output (Linux: O_TMPFILE in the name's folder), or
// is marked for deletion when the run ends (Windows): an interrupted run,
// however it ends, leaves nothing. Elsewhere it is made under its name, and
// an interruption (Ctrl-C, a terminating signal, the console closed)
// before plat_keep_output removes it, provided the name still holds that
// very file (see process.h).
int plat_create_new(const char *path);
// Gives the output the name it was created for, now that it is to stay:
// 1 once it has it (at once where it had it all along), 0 when the name
// was taken meanwhile (nothing is replaced, and the output is dropped), -1
// when it cannot be given.
int plat_name_output(int fd);
// Whether path still refers to the very file open as fd, which has a name:
// not removed, nor replaced by another file, since it was written.
bool plat_output_in_place(int fd, const char *path);
bool plat_exists(const char *path);
// Counts: bytes moved, 0 at the end of the input, -1 on error. A read may
// return fewer bytes than asked anywhere in the file (FUSE, network file
// systems, a signal), not only at its end.
int plat_read(int fd, void *buf, int len);
int plat_write(int fd, const void *buf, int len);
// Reads until len bytes have come or the input ends: fewer than len only
// at the end, -1 on error (what came before it is lost).
inline int plat_read_full(int fd, void *buf, int len)
{
    int done = 0;
    while (done < len) {
        int got = plat_read(fd, static_cast<char *>(buf) + done, len - done);
        if (got < 0)
            return -1;
        if (got == 0)
            break;
        done += got;
    }
    return done;
}
bool plat_seek(int fd, int64_t pos);
int64_t plat_tell(int fd);
// What shows that an open file is another one or changed: which file it is
// (the device or volume, and the file's number on it), its size, the time
// of its last modification, and the time its data or attributes last
// changed, which no program can set back (nanoseconds from some fixed
// point).
struct FileStamp {
    uint64_t device;
    uint64_t file;
    int64_t size;
    int64_t modified_ns;
    int64_t changed_ns;
};
inline bool same_stamp(const FileStamp &a, const FileStamp &b)
{
    return a.device == b.device && a.file == b.file && a.size == b.size &&
           a.modified_ns == b.modified_ns && a.changed_ns == b.changed_ns;
}
bool plat_stamp(int fd, FileStamp *stamp);
// Size of an open regular file; -1 if it cannot be told.
int64_t plat_file_size(int fd);
// The file system's block size for the file (reads that start at a
// multiple of it copy fastest), at least 4096.
int64_t plat_block_size(int fd);
// Tells the system that the file is to be read from its position to its
// end, in order, so that it reads further ahead (on Windows the open says
// so already).
void plat_will_read_through(int fd);
// The first hole (a range that reads as zeros and is not stored) at or
// after pos, as [*start, *end): 1 when there is one, 0 when there is none
// before the end of the file or the system cannot tell, -1 when the file
// position could not be kept (the file cannot be read on).
int plat_find_hole(int fd, int64_t pos, int64_t *start, int64_t *end);
// False when the system reports an error, which for a file written to may
// be a write it could not complete (NFS, a quota, a full disk).
bool plat_close(int fd);

#endif

// SPDX-License-Identifier: MIT
// The only interface to the operating system. Everything outside this
// folder is portable; posix.cpp and windows.cpp each implement it whole.
#ifndef SFXTAIL_PLATFORM_H
#define SFXTAIL_PLATFORM_H

#include <cstddef>
#include <cstdint>

// Process: called first from main, before anything is opened.
void plat_init();
// The argument vector as the core works on it: every name in the console's
// code page (Shift-JIS). Where the system passes names in another form the
// platform converts them; a name the code page cannot hold exactly stays
// unopenable rather than turning into some other name.
void plat_args(int *argc, char ***argv);
// Ends the process with the status; the caller has flushed the console.
[[noreturn]] void plat_exit(int code);

// Console: raw bytes to standard output. Line-end translation is done by
// the caller so that every build produces the same bytes. Errors (a closed
// stream, a reader that went away) are ignored: the run must go on.
void plat_write_stdout(const char *buf, size_t len);

// Terminal form of standard output. The answer is taken once, at the first
// call, which also prepares the conversion to the terminal's encoding.
bool plat_stdout_is_terminal();
// Queues one Shift-JIS character (one byte, or a lead and a trail byte) for
// the terminal, in the terminal's own encoding; one that does not convert
// shows as a replacement mark. False, with nothing queued, for a character
// that would reach the terminal as a C1 control: the caller shows it in its
// escaped form instead.
bool plat_tty_put(const char *ch, size_t len);
// Writes out what plat_tty_put queued. Queued text is only ever whole
// characters, so no write splits one.
void plat_tty_flush();

// Standard error, for the progress display only: whether it is a terminal
// (asked once), and raw bytes to it.
bool plat_stderr_is_terminal();
// Whether standard output and standard error are one and the same terminal.
bool plat_same_terminal();
void plat_write_stderr(const char *buf, size_t len);
// Milliseconds from some fixed point, never going back.
int64_t plat_clock_ms();

// Files. Descriptors are -1 on failure. The input must be a regular file;
// anything else cannot be opened (and is not even opened where the system
// can tell beforehand). Creation never replaces any object.
int plat_open_read(const char *path);
// The file created is this run's output: if the run is interrupted (Ctrl-C,
// a terminating signal, the console closed) before plat_keep_output, it is
// removed, provided the name still holds that very file.
int plat_create_new(const char *path);
// The output stays as it is from now on, whole or cut short by a failure.
void plat_keep_output();
bool plat_exists(const char *path);
// Counts: bytes moved, 0 at the end of the input, -1 on error.
int plat_read(int fd, void *buf, int len);
int plat_write(int fd, const void *buf, int len);
// Moves up to len bytes from in's position on to out, through buf where the
// system cannot move them itself. The count moved, 0 at the end of the
// input, -1 when the read failed, or the write failed or took fewer bytes
// (what it took stays written).
int plat_copy(int in, int out, void *buf, int len);
// The same through buf, a read and a write: what every layer does where the
// system cannot move the bytes itself.
inline int plat_copy_through(int in, int out, void *buf, int len)
{
    int got = plat_read(in, buf, len);
    if (got <= 0)
        return got;
    return plat_write(out, buf, got) == got ? got : -1;
}
bool plat_seek(int fd, int64_t pos);
int64_t plat_tell(int fd);
// Size of an open regular file; -1 if it cannot be told.
int64_t plat_file_size(int fd);
// The file system's block size for the file (reads that start at a
// multiple of it copy fastest), at least 4096.
int64_t plat_block_size(int fd);
// The first hole (a range that reads as zeros and is not stored) at or
// after pos, as [*start, *end): 1 when there is one, 0 when there is none
// before the end of the file or the system cannot tell, -1 when the file
// position could not be kept (the file cannot be read on).
int plat_find_hole(int fd, int64_t pos, int64_t *start, int64_t *end);
// False when the system reports an error, which for a file written to may
// be a write it could not complete (NFS, a quota, a full disk).
bool plat_close(int fd);

// Memory: zero-filled.
void *plat_alloc_zero(size_t len);
void plat_free(void *p);

#endif

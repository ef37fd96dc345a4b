// The only interface to the operating system. Everything outside this
// folder is portable; posix.cpp and windows.cpp each implement it whole.
#ifndef SFXTAIL_PLATFORM_H
#define SFXTAIL_PLATFORM_H

#include <cstddef>
#include <cstdint>

// Process: called first from main, before anything is opened.
void plat_init();
// Ends the process with the status; the caller has flushed the console.
[[noreturn]] void plat_exit(int code);

// Console: raw bytes to standard output. Line-end translation is done by
// the caller so that every build produces the same bytes. Errors (a closed
// stream, a reader that went away) are ignored: the run must go on.
void plat_write_stdout(const char *buf, size_t len);

// Files. Descriptors are -1 on failure. The input must be a regular file;
// anything else cannot be opened. Creation never replaces any object.
int plat_open_read(const char *path);
int plat_create_new(const char *path);
bool plat_exists(const char *path);
// Counts: bytes moved, 0 at the end of the input, -1 on error.
int plat_read(int fd, void *buf, int len);
int plat_write(int fd, const void *buf, int len);
bool plat_seek(int fd, int64_t pos);
int64_t plat_tell(int fd);
void plat_close(int fd);

// Memory: zero-filled.
void *plat_alloc_zero(size_t len);
void plat_free(void *p);

#endif

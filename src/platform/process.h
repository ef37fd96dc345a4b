// SPDX-License-Identifier: MIT
// The process, to the operating system: start, arguments, exit, memory,
// the clock, and an output that an interruption removes. posix/ and
// windows/ each implement every header of this folder.
#ifndef SFXTAIL_PLATFORM_PROCESS_H
#define SFXTAIL_PLATFORM_PROCESS_H

#include <cstddef>
#include <cstdint>

// Called first from main, before anything is opened.
void plat_init();
// The argument vector as the core works on it. Names are the system's own:
// on POSIX the bytes as they are (in the locale's encoding), on Windows
// UTF-8 made from the wide command line, so that every name Windows
// allows is carried whole; one that cannot be carried (a lone surrogate)
// stays unopenable rather than turning into some other name.
void plat_args(int *argc, char ***argv);
// Ends the process with the status; the caller has flushed the console.
[[noreturn]] void plat_exit(int code);

// Milliseconds from some fixed point, never going back.
int64_t plat_clock_ms();
// The output that plat_create_new made stays as it is from now on, whole
// or cut short by a failure: no interruption removes it any more.
void plat_keep_output();

// Memory: zero-filled; freed with the length it was taken with.
void *plat_alloc_zero(size_t len);
void plat_free(void *p, size_t len);

#endif

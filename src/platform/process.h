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

// Handles argv[index] in a process of its own, as if it were the only
// argument, and waits for it: handle(argv[index]) runs there and ends the
// process (on POSIX a fork; on Windows the program started again with that
// argument, where plat_started_apart then holds). False when no process
// could be made, else true with its exit status. The caller has flushed
// the console. A process ended by a signal ends the caller the same way.
bool plat_run_apart(int index, char **argv, void (*handle)(char *arg), int *status);
// True in a process that plat_run_apart started afresh: argv[1] is its one
// argument, and the banner has been printed.
bool plat_started_apart();
// The system's own way of asking for help beside --help and -h ("/?" on
// Windows), or null.
const char *plat_help_switch();

// Milliseconds from some fixed point, never going back.
int64_t plat_clock_ms();
// The output that plat_create_new made stays as it is from now on, whole
// or cut short by a failure: no interruption removes it any more.
void plat_keep_output();

// Memory: zero-filled; freed with the length it was taken with.
void *plat_alloc_zero(size_t len);
void plat_free(void *p, size_t len);

#endif

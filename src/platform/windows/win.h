// SPDX-License-Identifier: MIT
// Windows, within the platform layer: the system's headers as every file
// here takes them, and what the files share: names in their wide form, and
// the output that an interruption removes.
#ifndef SFXTAIL_WINDOWS_WIN_H
#define SFXTAIL_WINDOWS_WIN_H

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

// The wide form of a name the core holds; false for a name that has none
// or stands for an argument UTF-8 could not carry.
bool wide_name(const char *path, wchar_t *wide, int size);

// The run's output. Created under the console handler's lock, so that the
// handler sees either the new file or that none was made, and then none
// will be: INVALID_HANDLE_VALUE where it exists, cannot be made, or a stop
// is under way.
HANDLE output_create(const wchar_t *path);
// Its descriptor, whose close keeps it.
void output_descriptor(int fd);
// If fd is the output's, it is no longer deleted when the run ends: false
// if the system refused (it then goes at the end all the same).
bool output_kept(int fd);
// Not the run's output after all (a device, or no descriptor for it);
// removed where it was made as a file.
void output_dropped(HANDLE h, bool remove);
// Before the close of fd: if it is the output's, the output stays.
void output_closing(int fd);
// The console handler's work before it ends the process: what the
// fault-injecting build calls as a Ctrl-C whose handler has not yet ended
// the run.
void console_stop();

#endif

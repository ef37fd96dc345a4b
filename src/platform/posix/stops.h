// SPDX-License-Identifier: MIT
// POSIX, within the platform layer: the output that a stop signal
// (Ctrl-C, kill, a hang-up) removes, for the files layer that creates it.
#ifndef SFXTAIL_POSIX_STOPS_H
#define SFXTAIL_POSIX_STOPS_H

#include <csignal>
#include <sys/types.h>

// Catches the stop signals from now on: before a file's process is
// started or a named output created, and for the terminal's line about a
// stop. Short of these a stop leaves nothing to remove, pass on or show,
// and a run spares the hundred system calls.
void stops_catch();
// Blocks the stop signals around the creation and its note, so that none
// falls between them.
void stops_block(sigset_t *old);
void stops_restore(const sigset_t *old);
// The file created under path is this run's output until plat_keep_output;
// dir is its folder, held open (or -1).
void stops_note_output(const char *path, int dir, dev_t dev, ino_t ino);
// For plat_keep_output: an output made without a name gets it now, as
// plat_name_output gives it.
void files_name_kept_output();

#endif

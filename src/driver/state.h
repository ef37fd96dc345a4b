// SPDX-License-Identifier: MIT
// Process-wide state of one run.
#ifndef SFXTAIL_STATE_H
#define SFXTAIL_STATE_H

#include "../platform/files.h"

#include <cstdint>

// The Windows report's version window is WORK_SIZE bytes. The search reads
// in pieces of SEARCH_SIZE: reads of 1 MiB cost the system least per byte
// here (256 KiB took a quarter longer, 2 MiB no less and a megabyte more
// of memory). The copy moves pieces of COPY_SIZE: a gigabyte spliced in
// pieces of 256 KiB reached ext4 in 0.54-0.72 of the time that pieces of
// 1 MiB took. The buffer holds the largest. No output depends on where the
// pieces end, so a build may choose others: the fuzz target takes a few
// tens of bytes, so that its short inputs cross piece edges.
#ifndef SFXTAIL_SEARCH_SIZE
#define SFXTAIL_SEARCH_SIZE (1024 * 1024)
#endif
#ifndef SFXTAIL_COPY_SIZE
#define SFXTAIL_COPY_SIZE (256 * 1024)
#endif
enum {
    WORK_SIZE = 20480,
    SEARCH_SIZE = SFXTAIL_SEARCH_SIZE,
    COPY_SIZE = SFXTAIL_COPY_SIZE,
    BUF_SIZE = COPY_SIZE > SEARCH_SIZE ? (COPY_SIZE > WORK_SIZE ? COPY_SIZE : WORK_SIZE)
                                       : (SEARCH_SIZE > WORK_SIZE ? SEARCH_SIZE : WORK_SIZE),
    // Any name the system takes. The arrays cost the pages a name touches.
    NAME_SIZE = PLAT_PATH_SIZE,
    // Completing the output name writes '.', three letters and a NUL from
    // the extension point, which may stand at the last byte of the longest
    // argument, index NAME_SIZE - 2: the NUL then lands at NAME_SIZE + 2.
    OUT_NAME_SIZE = NAME_SIZE + 3,
};

extern char prog_name[NAME_SIZE];
extern char in_name[NAME_SIZE];
extern char out_name[OUT_NAME_SIZE];
extern int in_fd;
// The input as it was opened; in_stamped false when that could not be told.
// The archive is whole only if the input is so still when the copy ends.
extern FileStamp in_stamp;
extern bool in_stamped;
extern int out_fd;
extern uint8_t *work_buf;

#endif

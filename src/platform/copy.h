// SPDX-License-Identifier: MIT
// The copy of the archive, to the operating system.
#ifndef SFXTAIL_PLATFORM_COPY_H
#define SFXTAIL_PLATFORM_COPY_H

#include "files.h"

// A run's copy starts with nothing decided from an earlier one: the way the
// bytes go is found again for this input and output.
void plat_copy_start();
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

#endif

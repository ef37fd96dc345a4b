// SPDX-License-Identifier: MIT
#include "stub_read.h"

#include "../driver/messages.h"
#include "../driver/state.h"
#include "../platform/files.h"

// Seeks and reads in_fd through its one shared position, so a read starts where the last call left
// off.
void stub_seek(int64_t pos)
{
    if (!plat_seek(in_fd, pos))
        fail(ERR_NOT_SFX);
}

int stub_read(uint8_t *buf, int len)
{
    int got = plat_read_full(in_fd, buf, len);
    // A short count, even 0, passes: the input ended.
    if (got < 0)
        fail(ERR_NOT_SFX);
    return got;
}

int stub_read_at(int64_t pos, uint8_t *buf, int len)
{
    stub_seek(pos);
    return stub_read(buf, len);
}

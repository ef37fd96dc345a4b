// SPDX-License-Identifier: MIT
// Windows: the copy from the input to the output, through the buffer.
#include "../copy.h"

void plat_copy_start()
{
    // Nothing is kept from copy to copy.
}

int plat_copy(int in, int out, void *buf, int len)
{
    return plat_copy_through(in, out, buf, len);
}

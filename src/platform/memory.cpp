// SPDX-License-Identifier: MIT
// Memory, the same on every system: the C library's.
#include "process.h"

#include <cstdlib>

void *plat_alloc_zero(size_t len)
{
    return calloc(1, len);
}

void plat_free(void *p)
{
    free(p);
}

// SPDX-License-Identifier: MIT
// Windows: memory, from the C library.
#include "../process.h"

#include <cstdlib>

void *plat_alloc_zero(size_t len)
{
    return calloc(1, len);
}

void plat_free(void *p, size_t /*len*/)
{
    free(p);
}

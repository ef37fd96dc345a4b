// SPDX-License-Identifier: MIT
// POSIX: memory, straight from the system. A run makes one allocation;
// taking it with mmap spares every run the C library's allocator: its
// set-up calls and the pages of its code.
#ifndef _WIN32

#include "../process.h"

#include <sys/mman.h>

void *plat_alloc_zero(size_t len)
{
    // Anonymous pages come zero-filled.
    void *p = mmap(nullptr, len, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return p == MAP_FAILED ? nullptr : p;
}

void plat_free(void *p, size_t len)
{
    if (p != nullptr)
        (void)munmap(p, len);
}

#endif

// SPDX-License-Identifier: MIT
// POSIX: memory, straight from the system. A run makes one allocation;
// taking it with mmap spares every run the C library's allocator: its
// set-up calls and the pages of its code.
#include "../process.h"

#include <cstdlib>
#include <sys/mman.h>

// Under AddressSanitizer the allocator stays: its guard zones around the
// buffer catch any access past its end, which mapped pages would not.
#if defined(__SANITIZE_ADDRESS__)
#define KEEP_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KEEP_ALLOCATOR 1
#endif
#endif

void *plat_alloc_zero(size_t len)
{
#if defined(KEEP_ALLOCATOR)
    return calloc(1, len);
#else
    // Anonymous pages come zero-filled.
    void *p = mmap(nullptr, len, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return p == MAP_FAILED ? nullptr : p;
#endif
}

void plat_free(void *p, size_t len)
{
#if defined(KEEP_ALLOCATOR)
    (void)len;
    free(p);
#else
    if (p != nullptr)
        (void)munmap(p, len);
#endif
}

// SPDX-License-Identifier: MIT
// Preloaded into the tool: just before the tool opens the name in
// $SFXTAIL_SWAP for reading without blocking (the open that follows its
// look at the name where there is no /proc), renames $SFXTAIL_SWAP_IN over
// it, as another program could between the look and the open. Once.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>

static void swap_before(const char *path, int flags)
{
    static bool done;
    const char *name = getenv("SFXTAIL_SWAP");
    const char *in = getenv("SFXTAIL_SWAP_IN");
    if (done || name == nullptr || in == nullptr || strcmp(path, name) != 0 ||
        (flags & O_NONBLOCK) == 0)
        return;
    done = true;
    if (rename(in, name) != 0)
        perror("swap_open: rename");
}

using OpenFn = int (*)(const char *, int, ...);

static int forward(const char *sym, const char *path, int flags, mode_t mode)
{
    swap_before(path, flags);
    auto real = reinterpret_cast<OpenFn>(dlsym(RTLD_NEXT, sym));
    return real(path, flags, mode);
}

extern "C" int open(const char *path, int flags, ...)
{
    va_list ap;
    va_start(ap, flags);
    mode_t mode = (flags & O_CREAT) != 0 ? va_arg(ap, mode_t) : 0;
    va_end(ap);
    return forward("open", path, flags, mode);
}

extern "C" int open64(const char *path, int flags, ...)
{
    va_list ap;
    va_start(ap, flags);
    mode_t mode = (flags & O_CREAT) != 0 ? va_arg(ap, mode_t) : 0;
    va_end(ap);
    return forward("open64", path, flags, mode);
}

// What the checked C library calls make of open where they are on.
extern "C" int __open_2(const char *path, int flags)
{
    return forward("open", path, flags, 0);
}

extern "C" int __open64_2(const char *path, int flags)
{
    return forward("open64", path, flags, 0);
}

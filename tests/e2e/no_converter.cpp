// SPDX-License-Identifier: MIT
// Preloaded into the tool: a C library without any converter, as where the
// CP932 tables are not installed. Every iconv_open fails as it then does.
#include <cerrno>
#include <iconv.h>

extern "C" iconv_t iconv_open(const char * /*to*/, const char * /*from*/)
{
    errno = EINVAL;
    return reinterpret_cast<iconv_t>(-1); // NOLINT(performance-no-int-to-ptr)
}
